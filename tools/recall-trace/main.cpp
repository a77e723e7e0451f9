// recall-trace: writes the trace of slaughter lots (the records behind the
// recall report's rows) without windows. Exit status: 0 done, 1 database or
// output error, 2 bad arguments.
#include "TraceRun.h"
#include "tools/common/ToolMain.h"

using namespace recall;

int main(int argc, char **argv)
{
    return tools::runToolMain<tools::RecallTraceArguments>(
        argc, argv,
        {"recall-trace", tools::parseRecallTraceArguments, tools::recallTraceUsage, tools::traceNeedsGui,
         tools::runRecallTrace});
}
