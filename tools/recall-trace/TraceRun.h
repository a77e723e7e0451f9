#pragma once
#include "TraceArguments.h"
#include "tools/common/RunSession.h"

namespace recall::tools {

// Whether any output asked for draws text (and needs a QGuiApplication).
bool traceNeedsGui(const RecallTraceArguments &args);

// Traces the lots of parsed arguments: reads the settings file, refuses
// outputs that would replace one of the run's inputs or each other, opens the
// session, checks each lot as the report checks its lot, builds the trace,
// writes every output in full and only then puts them all in place.
// Messages go to standard error; progress too when it is a terminal.
// Returns the exit status.
int runRecallTrace(const RecallTraceArguments &args);

} // namespace recall::tools
