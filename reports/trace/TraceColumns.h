#pragma once
#include "RecallTrace.h"
#include "reports/recall/RecallColumns.h"
#include <span>

namespace recall::trace {

// An empty section with its columns: every view and output of the trace
// takes the headings, kinds and totals from here.
TraceSection emptySection(TraceSectionId id);

// The report's figures the Conferência sets beside the listed records'
// sums, in its column order: the printed counts and weights and the weight
// loss. A label ending in " kg" is a weight.
struct CheckedFigure {
    const char *label;
    reports::RecallColumn column;
};
std::span<const CheckedFigure> checkedFigures();

} // namespace recall::trace
