// recall-report: writes the recall report for the given parameters without
// windows. Exit status: 0 done, 1 database or output error, 2 bad arguments.
#include "ReportRun.h"
#include "process/HeapTuning.h"
#include "tools/common/ToolMain.h"

using namespace recall;

int main(int argc, char **argv)
{
    return tools::runToolMain<tools::RecallReportArguments>(
        argc, argv,
        {"recall-report", tools::parseRecallReportArguments, tools::recallReportUsage, tools::needsGui,
         tools::runRecallReport, [](const tools::RecallReportArguments &parsed) {
             if (tools::needsGui(parsed))
                 recall::process::keepFreedHeapForStreaming(); // this process is ours to tune
         }});
}
