#pragma once
#include <QString>

class QApplication;
namespace recall::session {
class GlobalLibrary;
}

namespace recall::host {

enum class ModuleState { Loaded, Connected, TornDown };

// Module-wide objects; they live from start-up to LibExit. The lookup
// dialogs are lookup::F_PesquisaGlobal7 and lookup::F_PesquisaGlobal7Report.
extern session::GlobalLibrary *Global_Library;

ModuleState state();
void setState(ModuleState s);

// Load-time start-up: registry, data module, dialogs when an application
// object exists, short date format. Runs again on a reload after LibExit,
// since the module stays mapped and its constructors run only once.
void startUp();
// Creates the module's application object when the host has none (leaving
// the host's environment as it was), and the lookup dialogs once an
// application object exists. Throws std::runtime_error when the host's
// application object cannot carry windows (a QCoreApplication).
void ensureApplication();
// LibExit: dialogs, data module, then the application object we created.
// While module windows are open, the dialogs, the data module and the
// application object stay until the last of them closes.
void tearDown();
// Deletes the application object the module created, once torn down and
// no module window is left (never from inside one of its events).
void releaseOwnApplication();
// The session the module's windows use: the data module, or after a
// LibExit with windows open, the one they were opened with; null when none.
session::GlobalLibrary *currentLibrary();

// Ex_F_RRastreabilidadeRecallAbate: a new recall report window, run modally
// (freed on return) or shown modelessly (freed when the user closes it).
// Throws session::SessionError (server clock, no session).
void openRecallWindow(bool modal);

// The module short date format: every date shown as text uses it.
QString shortDateFormat();

} // namespace recall::host
