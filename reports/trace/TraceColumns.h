#pragma once
#include "RecallTrace.h"

namespace recall::trace {

// An empty section with its columns: every view and output of the trace
// takes the headings, kinds and totals from here.
TraceSection emptySection(TraceSectionId id);

} // namespace recall::trace
