// How the trace's outputs show its values and parameters: one rule for the
// workbook and the pages. Private to this folder.
#pragma once
#include "reports/trace/RecallTrace.h"
#include <QString>
#include <QVariant>
#include <vector>

namespace recall::trace::detail {

// A number column shows two decimals when it holds weights or any of its
// values has a fraction (heads may hold halves), none when all are whole
// counts: one form per column, its total included.
bool showsDecimals(const TraceSection &section, int column);

// The engine's display pattern of a column: "#,0.00;-#,0.00" or "#,0;-#,0"
// for numbers, "0" for identifiers, "dd/mm/yyyy" and "dd/mm/yyyy hh:nn:ss"
// for days and moments; empty for texts.
QString displayPattern(TraceValueKind kind, bool decimals);

// The same as a spreadsheet's number format.
QString spreadsheetFormat(TraceValueKind kind, bool decimals);

// "Por Lote" or "Por Sequência de Abate", as the report window offers them.
QString groupingText(int quebraSequenciaAbate);

// The run's parameters as label and value (dates as QDate), in the order the
// workbook's first sheet gives them, then whether the check balances and how
// many inconsistencies are listed.
struct TraceParameter {
    QString label;
    QVariant value;
};
std::vector<TraceParameter> traceParameters(const RecallTrace &trace);

// The traced lots' identifiers, in order, separated by ", ".
QString lotsText(const RecallTrace &trace);

} // namespace recall::trace::detail
