#include "ModuleLife.h"
#include "apimap/MapeamentoDadosParaJSON.h"
#include "ModuleWindows.h"
#include "lookup/SessionDialogs.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "process/GuiEnvironment.h"
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace recall::host {

ModuleSession::ModuleSession() : m_library(std::make_unique<session::GlobalLibrary>()) { }

ModuleSession::~ModuleSession()
{
    m_dialogs.reset(); // they run their statements on the connection
    m_library.reset();
}

void ModuleSession::publish()
{
    if (!m_dialogs && qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_dialogs = std::make_unique<lookup::SessionDialogs>(*m_library);
    if (m_dialogs)
        m_dialogs->publish();
}

void ModuleSession::withdraw()
{
    if (m_dialogs)
        m_dialogs->withdraw();
}

namespace {
ModuleState g_state = ModuleState::TornDown;
QApplication *g_ownApplication = nullptr;

// The host's current session. Never destroyed at process exit: a host that
// skipped LibExit leaves it to the exit, when nothing Qt-owned may be touched.
std::shared_ptr<ModuleSession> &hostSession()
{
    static auto *session = new std::shared_ptr<ModuleSession>;
    return *session;
}

// Makes `next` the host's session. The one it replaces is freed here unless
// a window keeps it, and then with the last such window.
void replaceSession(std::shared_ptr<ModuleSession> next)
{
    const std::shared_ptr<ModuleSession> old = std::exchange(hostSession(), std::move(next));
    if (old)
        old->withdraw();
    if (hostSession())
        hostSession()->publish();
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

std::shared_ptr<ModuleSession> currentSession() { return hostSession(); }

ModuleSession &requireSession()
{
    if (!hostSession())
        throw session::SessionError(QStringLiteral("O módulo já foi finalizado (LibExit)."));
    return *hostSession();
}

session::GlobalLibrary &sessionForNewSettings()
{
    requireSession();
    // The host holds one reference; each more is a window on this session.
    if (hostSession().use_count() > 1)
        replaceSession(std::make_shared<ModuleSession>());
    return hostSession()->library();
}

void startUp()
{
    apimap::buildRegistry();
    replaceSession(std::make_shared<ModuleSession>());
    g_state = ModuleState::Loaded;
}

void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        const EnvironmentKeeper hostEnvironment;
        recall::process::prepareGuiEnvironment(); // a host without a display still gets working windows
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
    recall::process::installQtTranslations(); // Qt's own dialogs speak the module's language
    if (hostSession())
        hostSession()->publish();
}

void tearDown()
{
    g_state = ModuleState::TornDown;
    replaceSession(nullptr); // entry points after LibExit fail cleanly
    releaseOwnApplication();
}

void releaseOwnApplication()
{
    if (g_ownApplication && ModuleWindows::instance().count() == 0 && g_state == ModuleState::TornDown) {
        delete g_ownApplication;
        g_ownApplication = nullptr;
    }
}

} // namespace recall::host
