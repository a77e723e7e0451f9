#include "ModuleLife.h"
#include "apimap/MapeamentoDadosParaJSON.h"
#include "lookup/ModuleDialogs.h"
#include "session/GlobalLibrary.h"
#include "ui/GuiEnvironment.h"
#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace recall::host {

session::GlobalLibrary *Global_Library = nullptr;

namespace {
ModuleState g_state = ModuleState::TornDown;
QApplication *g_ownApplication = nullptr;
QString g_shortDateFormat;

void createDialogs()
{
    if (Global_Library)
        lookup::createModuleDialogs(*Global_Library);
}

// Runs when the process loads the module.
__attribute__((constructor)) void onLoad()
{
    startUp();
}

// With the module kept mapped this runs at process exit: a host that never
// called LibExit is told so, and nothing Qt-owned is touched any more.
__attribute__((destructor)) void onUnload()
{
    if (g_state != ModuleState::TornDown)
        std::fputs("Need call dxFinalize before free library!\n", stderr);
    apimap::freeRegistry();
}
} // namespace

ModuleState state() { return g_state; }
void setState(ModuleState s) { g_state = s; }

void startUp()
{
    apimap::buildRegistry();
    Global_Library = new session::GlobalLibrary();
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        createDialogs();
    g_shortDateFormat = QStringLiteral("dd/MM/yyyy");
    g_state = ModuleState::Loaded;
}

void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        ui::prepareGuiEnvironment(); // a host without a display still gets working windows
        static int argc = 1;
        static char name[] = "recall";
        static char *argv[] = {name, nullptr};
        g_ownApplication = new QApplication(argc, argv);
        g_ownApplication->setQuitOnLastWindowClosed(false);
    }
    createDialogs();
}

void tearDown()
{
    lookup::destroyModuleDialogs();
    if (auto *g = Global_Library) {
        Global_Library = nullptr;
        delete g; // closes and removes DBXConnection
    }
    if (g_ownApplication) {
        delete g_ownApplication;
        g_ownApplication = nullptr;
    }
    g_state = ModuleState::TornDown;
}

QString shortDateFormat()
{
    return g_shortDateFormat;
}

} // namespace recall::host
