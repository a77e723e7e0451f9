/*
 * Gives the query one forward-only way to read rows, whether they come from a live statement or
 * are already held in memory. Each factory function wraps its source in a RecallRowSource that
 * starts before the first row, so next() has to succeed before value() is asked. A live statement
 * can fail while rows are fetched and normalizes its values on reading; held rows do neither.
 */
#include "RecallRowSource.h"
#include "RecallQuery.h"
#include "session/Backend.h"

namespace recall::reports {

namespace {

class StatementRows final : public RecallRowSource {
public:
    StatementRows(QSqlQuery query, const QSqlDatabase &db) : m_query(std::move(query)), m_db(db) { }
    // Ends the active result set, so the statement gives up its cursor even if the rows were not
    // read to the end.
    ~StatementRows() override { m_query.finish(); }

    bool next(QSqlError &error) override
    {
        if (m_query.next())
            return true;
        // next() returns false both at the end and on a failure; only the error type tells them
        // apart.
        const QSqlError e = m_query.lastError();
        if (e.type() == QSqlError::NoError)
            return false;
        // Set before the throw, because the exception carries texts and the reason for the end but
        // not the driver's QSqlError.
        error = e;
        throw RecallQuery::failure(QStringLiteral("Falha ao ler as linhas do relatório"), session::statementEnd(m_db, e),
                                   session::failureLine(m_db, e));
    }
    QVariant value(int column) const override
    {
        if (column < 0 || column >= kRecallColumnCount)
            return {};
        return RecallQuery::normalizedValue(column, m_query.value(column));
    }
    QSqlQuery *cursor() override { return &m_query; }

private:
    QSqlQuery m_query;
    QSqlDatabase m_db;
};

// Rows held whole, read by index.
template <typename Rows, typename Count, typename Value>
class HeldRows final : public RecallRowSource {
public:
    HeldRows(Rows rows, Count count, Value value) : m_rows(std::move(rows)), m_count(count), m_value(value) { }

    bool next(QSqlError &) override
    {
        // With two rows the index goes from -1 to 0, 1 and then 2, where it stays: further calls
        // keep returning false and value() returns null. An empty source stops at 0.
        const int count = m_count(m_rows);
        if (m_current < count)
            ++m_current;
        return m_current < count;
    }
    QVariant value(int column) const override
    {
        // Covers reading before the first next() and after the last row, as well as a column out
        // of range.
        if (m_current < 0 || m_current >= m_count(m_rows) || column < 0 || column >= kRecallColumnCount)
            return {};
        return m_value(m_rows, m_current, column);
    }

private:
    Rows m_rows;
    Count m_count;
    Value m_value;
    int m_current = -1;
};

// Deduces the template arguments, since the types of the lambdas passed in cannot be written out.
template <typename Rows, typename Count, typename Value>
std::unique_ptr<RecallRowSource> held(Rows rows, Count count, Value value)
{
    return std::make_unique<HeldRows<Rows, Count, Value>>(std::move(rows), count, value);
}

} // namespace

std::unique_ptr<RecallRowSource> statementRows(QSqlQuery query, const QSqlDatabase &db)
{
    return std::make_unique<StatementRows>(std::move(query), db);
}

std::unique_ptr<RecallRowSource> partRows(std::vector<QVariantList> rows)
{
    // Values are returned as stored, so the rows must come in already normalized. The column is
    // checked only against kRecallColumnCount, so each list must hold that many values.
    return held(
        std::move(rows), [](const std::vector<QVariantList> &r) { return int(r.size()); },
        [](const std::vector<QVariantList> &r, int row, int column) { return r[size_t(row)][column]; });
}

std::unique_ptr<RecallRowSource> programRows(RecallAggregation rows)
{
    // The aggregation is moved in and asked cell by cell, without first being copied into row
    // lists.
    return held(
        std::move(rows), [](const RecallAggregation &r) { return r.rowCount(); },
        [](const RecallAggregation &r, int row, int column) { return r.value(row, column); });
}

} // namespace recall::reports
