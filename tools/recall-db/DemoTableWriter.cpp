/*
 * Batches rows into multi-row INSERT statements and supplies the typed nulls and timestamps that
 * go into them. add appends a row's values to one flat list and calls flush when a batch is full;
 * flush prepares or reuses a statement, binds the list and executes it. Nothing is flushed on
 * destruction, so the owner must call flush for the last partial batch. A failed statement throws
 * through fail.
 */
#include "DemoTableWriter_p.h"
#include "session/SessionError.h"

#include <QDate>
#include <QSqlError>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace recall::tools::demo {

// toStdString gives UTF-8, which fillDemoPlant reads back with fromStdString, so accents survive
// the trip.
void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

TableWriter::TableWriter(const QSqlDatabase &db, QString table, std::initializer_list<const char *> columns,
                         int rowsPerStatement)
    : m_db(db), m_table(std::move(table))
{
    for (const char *c : columns)
        m_columns << QString::fromLatin1(c);
    const int cols = int(m_columns.size());
    // QPSQL pays a round trip per statement, so large statements (single
    // rows would take hours). QSQLITE looks every bound parameter up by
    // position at a cost that grows with the statement's parameter
    // count, so small ones.
    const int budget = db.driverName() == QLatin1String("QPSQL") ? 4000 : 120;
    // An 8-column table gets 4000 / 8 = 500, capped at 400 rows, on QPSQL and 120 / 8 = 15
    // elsewhere. The lower bound keeps one row per statement however many columns there are.
    m_rowsPerStatement = rowsPerStatement > 0 ? rowsPerStatement : std::clamp(budget / cols, 1, 400);
    m_pending.reserve(m_rowsPerStatement * cols);
}

void TableWriter::add(std::initializer_list<QVariant> values)
{
    Q_ASSERT(int(values.size()) == int(m_columns.size()));
    m_pending.append(values);
    if (++m_pendingRows == m_rowsPerStatement)
        flush();
}

void TableWriter::flush()
{
    if (m_pendingRows == 0)
        return;
    QSqlQuery *query;
    // Declared out here because query points into it until exec has run. The full-size statement
    // is prepared once and kept in m_full, while a partial batch gets one fitted to its row count.
    std::optional<QSqlQuery> partial;
    if (m_pendingRows == m_rowsPerStatement) {
        if (!m_full)
            m_full = prepare(m_rowsPerStatement);
        query = &*m_full;
    } else {
        partial = prepare(m_pendingRows);
        query = &*partial;
    }
    // Placeholders run row by row from 0: with 3 columns, the third value of the second row is at
    // position 5.
    for (int i = 0; i < m_pending.size(); ++i)
        query->bindValue(i, m_pending.at(i));
    if (!query->exec())
        fail(QStringLiteral("Falha ao gravar em %1: %2").arg(m_table, session::errorLine(query->lastError())));
    m_written += m_pendingRows;
    m_pendingRows = 0;
    m_pending.clear();
}

QSqlQuery TableWriter::prepare(int rows) const
{
    QString one = QStringLiteral("(?");
    for (int i = 1; i < m_columns.size(); ++i)
        one += QStringLiteral(", ?");
    one += QLatin1Char(')');
    QStringList tuples;
    tuples.reserve(rows);
    for (int r = 0; r < rows; ++r)
        tuples << one;
    QSqlQuery q(m_db);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(m_table, m_columns.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
    if (!q.prepare(sql))
        fail(QStringLiteral("Falha ao preparar a gravação em %1: %2").arg(m_table, session::errorLine(q.lastError())));
    return q;
}

const QVariant nullInt = QVariant(QMetaType::fromType<qint64>());
const QVariant nullReal = QVariant(QMetaType::fromType<double>());
const QVariant nullText = QVariant(QMetaType::fromType<QString>());

QVariant idOrNull(qint64 id) { return id > 0 ? QVariant(id) : nullInt; }
QVariant textOrNull(const char *text) { return text ? QVariant(QString::fromUtf8(text)) : nullText; }
QVariant realOrNull(double v) { return std::isnan(v) ? nullReal : QVariant(v); }

Stamp dayStart(const QDate &d) { return d.toJulianDay() * kDay; }

// Whole days give the date and the remainder the time of day: a remainder of 34200 is 09:30:00.
// The stamp must not be negative.
QString stampText(Stamp s)
{
    const QDate d = QDate::fromJulianDay(s / kDay);
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(s % kDay) * 1000);
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace recall::tools::demo
