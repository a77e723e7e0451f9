/*
 * Runs one SQL statement on a SQLite connection and hands out its rows one by one. The constructor
 * prepares the text and binds the named values, next() steps the statement, and the column readers
 * look at the row it stands on, so they have meaning only after next() returned true. A failed
 * prepare, bind or step becomes a SessionError with the connection's message. The cursor holds the
 * bare connection handle, so the connection must outlive it.
 */
#include "SqliteRowCursor.h"
#include "SqliteHandles.h"
#include "session/Backend.h"
#include <cstring>

namespace recall::session {

namespace {

class SqliteCursor : public RowCursor {
public:
    SqliteCursor(sqlite3 *db, const QString &text, const Bindings &bindings)
        : m_db(db), m_statement(db, text.toUtf8().constData())
    {
        if (!m_statement.ok())
            throw SessionError(sqliteutil::errorText(db));
        sqlite3_stmt *s = m_statement.get();
        for (const auto &[name, value] : bindings) {
            // The lookup compares the whole parameter name, prefix character included, so a key
            // has to be written as in ":day", not "day".
            const int index = sqlite3_bind_parameter_index(s, name.toUtf8().constData());
            if (index == 0)
                continue; // not used by this statement
            int rc = SQLITE_OK;
            // Null is tested first because a null QVariant can still carry a type: a null Double
            // would otherwise be bound as 0.
            if (value.isNull())
                rc = sqlite3_bind_null(s, index);
            else if (value.metaType().id() == QMetaType::Double)
                rc = sqlite3_bind_double(s, index, value.toDouble());
            else if (value.metaType().id() == QMetaType::Int || value.metaType().id() == QMetaType::LongLong
                     || value.metaType().id() == QMetaType::Bool)
                rc = sqlite3_bind_int64(s, index, value.toLongLong());
            else {
                const QByteArray utf8 = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes the engine copy the bytes; `utf8` is gone at the end of
                // this block, long before the first step.
                rc = sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                throw SessionError(sqliteutil::errorText(db));
        }
    }

    bool next() override
    {
        const int rc = m_statement.step();
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // An interrupt or a progress handler that asks to stop also ends up here, as
        // SQLITE_INTERRUPT, not just engine errors.
        throw SessionError(sqliteutil::errorText(m_db));
    }
    bool isNull(int column) const override { return m_statement.isNull(column); }
    qint64 integer(int column) const override { return m_statement.int64(column); }
    double real(int column) const override { return sqlite3_column_double(m_statement.get(), column); }
    QDateTime dateTime(int column) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_statement.get(), column));
        if (!p)
            return {};
        // Asked after sqlite3_column_text, so the size is that of the UTF-8 text just produced.
        const int size = sqlite3_column_bytes(m_statement.get(), column);
        // The rows of a range come a day at a time: parse each text once.
        if (size != m_lastText.size() || std::memcmp(p, m_lastText.constData(), size_t(size)) != 0) {
            // A deep copy: the engine's pointer is good only until the next step or conversion.
            m_lastText = QByteArray(p, size);
            m_lastDateTime = Backend::parseDateText(QString::fromUtf8(m_lastText));
        }
        return m_lastDateTime;
    }
    QVariant value(int column) const override
    {
        sqlite3_stmt *s = m_statement.get();
        switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(s, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(s, column));
        case SQLITE_NULL:
            return {};
        default:
            // Text comes here, and so does a blob, which is read as text.
            return m_statement.text(column);
        }
    }

private:
    sqlite3 *m_db;
    sqliteutil::Statement m_statement;
    // One entry shared by all date columns: reading two columns with different texts in turn
    // parses at every call.
    mutable QByteArray m_lastText;
    mutable QDateTime m_lastDateTime;
};

} // namespace

std::unique_ptr<RowCursor> openSqliteCursor(sqlite3 *db, const QString &text, const Bindings &bindings)
{
    return std::make_unique<SqliteCursor>(db, text, bindings);
}

} // namespace recall::session
