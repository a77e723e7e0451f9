#pragma once
#include "RecallAggregation.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

namespace recall::reports {

// Where an open recall query's rows come from: the aggregate statement's
// cursor, the statement read in parts, or the program's sums. RecallQuery
// chooses one per run; the rest of the module reads rows alike from any.
class RecallRowSource {
public:
    virtual ~RecallRowSource() = default;
    // Advances to the next row; false at the end. Throws
    // session::SessionError (with the driver's error in `error` when it has one).
    virtual bool next(QSqlError &error) = 0;
    // The current row's value as RecallQuery::value() hands it out; null
    // before the first row, after the last, or for no such column.
    virtual QVariant value(int column) const = 0;
    // The statement's cursor, for the statement's own source only.
    virtual QSqlQuery *cursor() { return nullptr; }
};

// The aggregate statement, executed: its rows as the driver fetches them.
std::unique_ptr<RecallRowSource> statementRows(QSqlQuery query, const QSqlDatabase &db);
// Rows already read whole: the statement's parts, merged in order.
std::unique_ptr<RecallRowSource> partRows(std::vector<QVariantList> rows);
// Rows summed in the program.
std::unique_ptr<RecallRowSource> programRows(RecallAggregation rows);

} // namespace recall::reports
