#pragma once
#include "reports/recall/RecallReportArguments.h"
#include "reports/recall/RecallRowSink.h"
#include <QString>
#include <memory>

namespace recall::tools {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1; // database or output error
constexpr int ExitUsage = 2;

// One kind of output the command line can ask for (--csv OUT, ...).
struct OutputKind {
    const char *name;   // the option without dashes
    bool needsGui;      // drawing outputs need a QGuiApplication
    std::unique_ptr<reports::RecallRowSink> (*make)(const QString &path);
};

const OutputKind *outputKind(const QString &name);
bool needsGui(const reports::RecallReportArguments &args);

// Runs the report for parsed arguments: opens the session from the settings
// file, runs the query and feeds every row to every output. Messages go to
// standard error; progress too when it is a terminal. Returns the exit status.
int runRecallReport(const reports::RecallReportArguments &args);

} // namespace recall::tools
