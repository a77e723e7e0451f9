// recall-report: writes the recall report for the given parameters without
// windows. Exit status: 0 done, 1 database or output error, 2 bad arguments.
#include "ReportRun.h"
#include "files/StagedFile.h"
#include "process/GuiEnvironment.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include "process/HeapTuning.h"
#include <cstdio>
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
    tools::RecallReportArguments parsed;
    try {
        parsed = tools::parseRecallReportArguments(args);
    } catch (const tools::RecallUsageError &e) {
        err << "recall-report: " << e.message() << "\n\n" << tools::recallReportUsage();
        return tools::ExitUsage;
    }
    if (parsed.help) {
        QTextStream(stdout) << tools::recallReportUsage();
        return tools::ExitOk;
    }
    std::unique_ptr<QCoreApplication> app;
    if (tools::needsGui(parsed)) {
        recall::process::prepareGuiEnvironment();
        app = std::make_unique<QGuiApplication>(argc, argv);
        recall::process::keepFreedHeapForStreaming(); // this process is ours to tune
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return tools::runRecallReport(parsed);
}
