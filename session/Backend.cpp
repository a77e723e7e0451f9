/*
 * Turns database date values into wall-clock date-times, finds out why a statement failed, and
 * loads SQL texts from compiled-in resources by dialect. Driver values enter through toDateTime(),
 * which hands anything not already a date to the fixed-position text parser. The failure functions
 * look up a connection's limit in one mutex-guarded map, so a limit has to be registered before
 * its stops can be told from ordinary errors. The named statement getters all end in
 * statementOf(), where dialect() picks the folder.
 */
#include "Backend.h"
#include "values/ValueText.h"
#include "postgres/PostgresBackend.h"
#include "sqlite/SqliteBackend.h"
#include "SessionError.h"
#include <QFile>
#include <QHash>
#include <mutex>

namespace recall::session {

QDateTime Backend::toDateTime(const QVariant &value)
{
    // Tested before the type, since a null QVariant can still carry a date type.
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return valuetext::wallClock(value.toDateTime());
    if (value.metaType().id() == QMetaType::QDate)
        return valuetext::wallClock(value.toDate());
    // Other types are read through their text, so a number such as 20240305 comes out invalid: its
    // text has 8 characters.
    return parseDateText(value.toString());
}

QDateTime Backend::toClockTime(const QVariant &value)
{
    const QDateTime wall = toDateTime(value);
    // Rebuilt from its fields rather than converted: 14:30 stays 14:30, now counted in this
    // machine's time zone.
    return wall.isValid() ? QDateTime(wall.date(), wall.time(), Qt::LocalTime) : QDateTime();
}

namespace {

// The decimal number of `count` ASCII digits at `from`; -1 when any is not
// a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    // Does no bounds check; the caller has to know the text reaches from + count.
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // For "2024", n goes 2, 20, 202, 2024.
        n = n * 10 + (c - u'0');
    }
    return n;
}

} // namespace

// SQLite keeps dates as 'YYYY-MM-DD HH:MM:SS' or 'YYYY-MM-DD'. Read by hand:
// a format-driven QDateTime::fromString costs some twenty microseconds a
// value, more than a report query spends on a whole row.
QDateTime Backend::parseDateText(QStringView text)
{
    // The length comes first because it makes the fixed positions below safe to index. Fractions
    // of a second or a zone suffix change the length and so give an invalid result.
    if ((text.size() != 10 && text.size() != 19) || text[4] != u'-' || text[7] != u'-')
        return {};
    const QDate day(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    if (!day.isValid())
        return {};
    if (text.size() == 10)
        return valuetext::wallClock(day);
    if (text[10] != u' ' || text[13] != u':' || text[16] != u':')
        return {};
    // A non-digit arrives here as -1, which QTime rejects in any of the three places.
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
    return time.isValid() ? valuetext::wallClock(day, time) : QDateTime();
}

QString Backend::dateDisplayText(const QDateTime &value)
{
    return value.time() == QTime(0, 0) ? value.toString(valuetext::shortDateFormat())
                                       : value.toString(valuetext::shortDateTimeFormat());
}

QString StatementLimit::timeLimitText(int seconds)
{
    return QStringLiteral("A consulta passou do tempo limite de %1 s e foi interrompida "
                          "(session/statement_timeout nas configurações do módulo).")
        .arg(seconds);
}

QString StatementLimit::cancelledText() { return QStringLiteral("A consulta foi cancelada."); }

namespace {

std::mutex g_limitsMutex;
// Pointers are borrowed: an owner must unregister its limit before destroying it.
QHash<QString, StatementLimit *> g_limits; // by connection name

} // namespace

void registerLimit(const QString &connectionName, StatementLimit *limit)
{
    const std::lock_guard<std::mutex> lock(g_limitsMutex);
    // A second limit under the same name replaces the first.
    g_limits.insert(connectionName, limit);
}

void unregisterLimit(const QString &connectionName)
{
    const std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits.remove(connectionName);
}

StatementEnd statementEnd(const QSqlDatabase &db, const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return StatementEnd::Done;
    // Held through endOf(), so another thread cannot unregister and destroy the limit meanwhile.
    // The mutex is not recursive: endOf() must not call back into these functions.
    const std::lock_guard<std::mutex> lock(g_limitsMutex);
    StatementLimit *limit = g_limits.value(db.connectionName());
    return limit ? limit->endOf(error) : StatementEnd::Failed;
}

QString failureLine(const QSqlDatabase &db, const QSqlError &error)
{
    {
        // The block frees the lock before errorLine(), which needs no limit.
        const std::lock_guard<std::mutex> lock(g_limitsMutex);
        if (StatementLimit *limit = g_limits.value(db.connectionName())) {
            const QString stopped = limit->stopText(error);
            if (!stopped.isEmpty())
                return stopped;
        }
    }
    return errorLine(error);
}

bool isPostgresServer(const QString &serverName)
{
    return serverName.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || serverName.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::unique_ptr<Backend> backendForServer(const QString &serverName)
{
    return isPostgresServer(serverName) ? makePostgresBackend() : makeSqliteBackend();
}

QString Backend::statement(QStringView name) const { return statementOf(u"session", name); }

QString Backend::setNlsStatement() const { return statement(u"set_nls"); }
QString Backend::setEmpresaStatement() const { return statement(u"set_empresa"); }
QString Backend::getEmpresaQuery() const { return statement(u"get_empresa"); }
QString Backend::serverDateTimeQuery() const { return statement(u"server_date_time"); }
QString Backend::logoQuery() const { return statement(u"logo"); }

QString Backend::filled(QStringView name, const StatementPieces &pieces, PieceUse use) const
{
    return fillStatement(statement(name), pieces, name.toString(), use);
}

QString Backend::statementOf(QStringView owner, QStringView name) const
{
    const QString folder = dialect() == Dialect::Postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite");
    // For example ":/session/sql/postgres/logo.sql".
    QFile file(QStringLiteral(":/%1/sql/%2/%3.sql").arg(owner, folder, name));
    if (!file.open(QIODevice::ReadOnly))
        throw SessionError(QStringLiteral("Instrução SQL desconhecida: %1 (%2)").arg(name, folder));
    // Leading "--" lines are notes for the reader of the file; they stay out
    // of the statement, as does the final line break.
    QString text = QString::fromUtf8(file.readAll());
    // Stops at the first line not starting with "--", even a blank one; later notes stay in the
    // statement. A file holding only notes yields an empty text, not an error.
    while (text.startsWith(QLatin1String("--"))) {
        const qsizetype eol = text.indexOf(QLatin1Char('\n'));
        text.remove(0, eol < 0 ? text.size() : eol + 1);
    }
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace recall::session
