#pragma once
#include <QString>

class QApplication;
namespace recall::session { class GlobalLibrary; }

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
// Creates the module's application object when the host has none, and the
// lookup dialogs once an application object exists.
void ensureApplication();
// LibExit: dialogs, data module, then the application object we created.
void tearDown();

// The module short date format: every date shown as text uses it.
QString shortDateFormat();

} // namespace recall::host
