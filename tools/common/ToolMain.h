#pragma once
// How a recall program starts (recall-report, recall-trace): the temporary
// files' cleanup before any thread, the arguments parsed (a usage error:
// its message and the usage, exit 2), --help, the application object its
// outputs need, then the run.
#include "ReportOptions.h"
#include "RunSession.h"
#include "files/StagedFile.h"
#include "process/GuiEnvironment.h"
#include <QByteArrayList>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <functional>
#include <memory>

namespace recall::tools {

template <typename Arguments>
struct ToolMain {
    const char *name; // as messages start
    std::function<Arguments(const QByteArrayList &)> parse; // throws RecallUsageError
    std::function<QString()> usage;
    std::function<bool(const Arguments &)> needsGui; // pages to lay out: fonts
    std::function<int(const Arguments &)> run;
    std::function<void(const Arguments &)> prepare = {}; // after the application object, before the run
};

template <typename Arguments>
int runToolMain(int argc, char **argv, const ToolMain<Arguments> &tool)
{
    files::installTempCleanup();
    QByteArrayList args;
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
    Arguments parsed;
    try {
        parsed = tool.parse(args);
    } catch (const RecallUsageError &e) {
        QTextStream(stderr) << tool.name << ": " << e.message() << "\n\n" << tool.usage();
        return ExitUsage;
    }
    if (parsed.help) {
        QTextStream(stdout) << tool.usage();
        return ExitOk;
    }
    std::unique_ptr<QCoreApplication> app;
    if (tool.needsGui(parsed)) {
        recall::process::prepareGuiEnvironment();
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (tool.prepare)
        tool.prepare(parsed);
    return tool.run(parsed);
}

} // namespace recall::tools
