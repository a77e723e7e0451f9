// recall-trace: writes the trace of slaughter lots (the records behind the
// recall report's rows) without windows. Exit status: 0 done, 1 database or
// output error, 2 bad arguments.
#include "TraceRun.h"
#include "files/StagedFile.h"
#include "ui/GuiEnvironment.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <memory>

using namespace recall;

int main(int argc, char **argv)
{
    // Before any thread starts.
    files::installTempCleanup();
    QByteArrayList args;
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
    QTextStream err(stderr);
    tools::RecallTraceArguments parsed;
    try {
        parsed = tools::parseRecallTraceArguments(args);
    } catch (const tools::RecallUsageError &e) {
        err << "recall-trace: " << e.message() << "\n\n" << tools::recallTraceUsage();
        return tools::ExitUsage;
    }
    if (parsed.help) {
        QTextStream(stdout) << tools::recallTraceUsage();
        return tools::ExitOk;
    }
    std::unique_ptr<QCoreApplication> app;
    if (tools::traceNeedsGui(parsed)) {
        ui::prepareGuiEnvironment();
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return tools::runRecallTrace(parsed);
}
