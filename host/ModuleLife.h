#pragma once
#include <QString>
#include <memory>

class QApplication;
namespace recall::session {
class GlobalLibrary;
}
namespace recall::lookup {
class SessionDialogs;
}

namespace recall::host {

enum class ModuleState { Loaded, Connected, TornDown };

// One session of the module: the data module with its connection, and the
// lookup dialogs bound to that connection. The host's current one is the
// module's (`Global_Library`, F_PesquisaGlobal7); every report window keeps
// the one it was opened with, so a session lives until the host has moved on
// (LibExit, DBSyncXE) and the last window on it is closed.
class ModuleSession {
public:
    ModuleSession();
    ~ModuleSession(); // the dialogs, then the data module (closing its connections)
    ModuleSession(const ModuleSession &) = delete;
    ModuleSession &operator=(const ModuleSession &) = delete;

    session::GlobalLibrary &library() const { return *m_library; }
    // The session's lookup dialogs; null until an application object exists.
    lookup::SessionDialogs *dialogs() const { return m_dialogs.get(); }

    // Makes its dialogs the module-wide ones, creating them once an
    // application object exists.
    void publish();
    // Leaves the module-wide dialogs to the host's next session, if any.
    void withdraw();

private:
    std::unique_ptr<session::GlobalLibrary> m_library;
    std::unique_ptr<lookup::SessionDialogs> m_dialogs;
};

ModuleState state();
void setState(ModuleState s);

// The host's current session; null after LibExit.
std::shared_ptr<ModuleSession> currentSession();
// The same, for an entry point: throws session::SessionError after LibExit.
ModuleSession &requireSession();
// The host's session, ready for new settings: the current one, or a fresh
// one in its place when a window keeps the current one (the window goes on
// with it, untouched). Throws session::SessionError after LibExit.
session::GlobalLibrary &sessionForNewSettings();

// Load-time start-up: registry, session, dialogs when an application object
// exists, short date format. Runs again on a reload after LibExit, since the
// module stays mapped and its constructors run only once.
void startUp();
// Creates the module's application object when the host has none (leaving
// the host's environment as it was), and the lookup dialogs once an
// application object exists. Throws std::runtime_error when the host's
// application object cannot carry windows (a QCoreApplication).
void ensureApplication();
// LibExit: the host's session (dialogs, data module), then the application
// object we created. Open module windows keep their sessions, and the
// application object stays, until the last of them closes.
void tearDown();
// Deletes the application object the module created, once torn down and
// no module window is left (never from inside one of its events).
void releaseOwnApplication();

// Ex_F_RRastreabilidadeRecallAbate: a new recall report window on the host's
// current session, run modally (freed on return) or shown modelessly (freed
// when the user closes it). Throws session::SessionError (server clock, no
// session).
void openRecallWindow(bool modal);

} // namespace recall::host
