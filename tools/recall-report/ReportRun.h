#pragma once
#include "RecallReportArguments.h"
#include "tools/common/RunSession.h"

namespace recall::tools {

// Whether any output asked for draws text (and needs a QGuiApplication).
bool needsGui(const RecallReportArguments &args);

// Runs the report for parsed arguments: reads the settings file, refuses
// outputs that would replace one of the run's inputs or each other, opens the
// session, checks the parameters, runs the query, writes every output in full
// and only then puts them all in place. Messages go to standard error;
// progress too when it is a terminal. Returns the exit status.
int runRecallReport(const RecallReportArguments &args);

} // namespace recall::tools
