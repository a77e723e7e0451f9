#include "RowCursor.h"
#include "Backend.h"
#include "SessionError.h"
#include <QSqlError>
#include <QSqlQuery>

namespace recall::session {

namespace {

class QueryCursor : public RowCursor {
public:
    QueryCursor(const QSqlDatabase &db, const QString &text, const Bindings &bindings) : m_query(db)
    {
        m_query.setForwardOnly(true);
        if (!m_query.prepare(text))
            throw SessionError(errorLine(m_query.lastError()));
        for (const auto &[name, value] : bindings)
            if (text.contains(name, Qt::CaseInsensitive))
                m_query.bindValue(name, value);
        if (!m_query.exec())
            throw SessionError(errorLine(m_query.lastError()));
    }

    bool next() override
    {
        if (m_query.next())
            return true;
        if (m_query.lastError().type() != QSqlError::NoError)
            throw SessionError(errorLine(m_query.lastError()));
        return false;
    }
    bool isNull(int column) const override { return m_query.isNull(column); }
    qint64 integer(int column) const override { return m_query.value(column).toLongLong(); }
    double real(int column) const override { return m_query.value(column).toDouble(); }
    QDateTime dateTime(int column) const override { return Backend::toDateTime(m_query.value(column)); }
    QVariant value(int column) const override { return m_query.value(column); }

private:
    QSqlQuery m_query;
};

} // namespace

std::unique_ptr<RowCursor> openQueryCursor(const QSqlDatabase &db, const QString &text, const Bindings &bindings)
{
    return std::make_unique<QueryCursor>(db, text, bindings);
}

} // namespace recall::session
