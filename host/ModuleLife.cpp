#include "ModuleLife.h"
#include "apimap/MapeamentoDadosParaJSON.h"
#include "ModuleWindows.h"
#include "lookup/ModuleDialogs.h"
#include "session/GlobalLibrary.h"
#include "ui/GuiEnvironment.h"
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace recall::host {

session::GlobalLibrary *Global_Library = nullptr;

namespace {
ModuleState g_state = ModuleState::TornDown;
QApplication *g_ownApplication = nullptr;
QString g_shortDateFormat;
// LibExit while module windows are open: they keep the session they were
// opened with until the last of them closes.
session::GlobalLibrary *g_retiredLibrary = nullptr;
bool g_teardownPending = false;

void finishTeardown()
{
    g_teardownPending = false;
    lookup::destroyModuleDialogs();
    if (auto *g = g_retiredLibrary) {
        g_retiredLibrary = nullptr;
        delete g; // closes and removes DBXConnection
    }
}

void watchWindows()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QObject::connect(&ModuleWindows::instance(), &ModuleWindows::allClosed, [] {
        if (g_teardownPending)
            finishTeardown();
    });
}

void createDialogs()
{
    ui::installQtTranslations(); // Qt's own dialogs speak the module's language
    if (Global_Library)
        lookup::createModuleDialogs(*Global_Library);
}

// Variables the module sets for its own application object only; the host's
// environment, which its later children inherit, is put back afterwards.
class EnvironmentKeeper {
public:
    EnvironmentKeeper()
    {
        for (Saved &s : m_saved)
            if ((s.set = qEnvironmentVariableIsSet(s.name)))
                s.value = qgetenv(s.name);
    }
    ~EnvironmentKeeper()
    {
        for (const Saved &s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char *name;
        bool set = false;
        QByteArray value;
    };
    Saved m_saved[2] = {{"QT_QPA_PLATFORM", false, {}}, {"XDG_RUNTIME_DIR", false, {}}};
};

// Runs when the process loads the module.
__attribute__((constructor)) void onLoad() { startUp(); }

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
    if (g_teardownPending)
        finishTeardown(); // reloaded while windows of the last load were open
    watchWindows();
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
        const EnvironmentKeeper hostEnvironment;
        ui::prepareGuiEnvironment(); // a host without a display still gets working windows
        static int argc = 1;
        static char name[] = "recall";
        static char *argv[] = {name, nullptr};
        g_ownApplication = new QApplication(argc, argv);
        g_ownApplication->setQuitOnLastWindowClosed(false);
    } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        throw std::runtime_error(
            "O aplicativo hospedeiro criou um QCoreApplication, sem interface gráfica: as janelas do módulo "
            "precisam de um QApplication (ou de nenhum, e o módulo cria o seu).");
    }
    createDialogs();
}

void tearDown()
{
    g_state = ModuleState::TornDown;
    g_retiredLibrary = Global_Library;
    Global_Library = nullptr; // entry points after LibExit fail cleanly
    if (ModuleWindows::instance().count() > 0) {
        // Open report windows are owned by the application object and use
        // the session: both stay until the last window closes.
        g_teardownPending = true;
        return;
    }
    finishTeardown();
    releaseOwnApplication();
}

void releaseOwnApplication()
{
    if (g_ownApplication && ModuleWindows::instance().count() == 0 && g_state == ModuleState::TornDown) {
        delete g_ownApplication;
        g_ownApplication = nullptr;
    }
}

session::GlobalLibrary *currentLibrary() { return Global_Library ? Global_Library : g_retiredLibrary; }

QString shortDateFormat() { return g_shortDateFormat; }

} // namespace recall::host
