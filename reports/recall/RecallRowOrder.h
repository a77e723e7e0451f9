#pragma once
#include <QDateTime>
#include <QVariantList>
#include <optional>

namespace recall::reports {

// What orders the report's rows: company, slaughter day, lot number,
// sequence and species.
struct RecallRowKey {
    std::optional<double> empresa;
    QDateTime day; // invalid: missing
    std::optional<double> lote, sequencia, especie;

    // A result row's key (values as RecallQuery::value() hands them out).
    static RecallRowKey of(const QVariantList &row);
};

// The report's row order, as the statement's ORDER BY writes it: by the
// key's values in turn, a missing value after every other one.
bool recallRowBefore(const RecallRowKey &a, const RecallRowKey &b);

} // namespace recall::reports
