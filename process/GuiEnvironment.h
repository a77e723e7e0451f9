#pragma once

namespace recall::process {

// Prepares the process for a Qt GUI application object: without a display
// the windows and painters run on the offscreen platform, and without
// XDG_RUNTIME_DIR a private runtime folder is taken quietly (Qt would take
// the same folder, with a warning on standard error). Call before the
// application object is created.
void prepareGuiEnvironment();

// Qt's own dialogs and buttons (the file dialog, the standard buttons) in
// Brazilian Portuguese, as every text of the module: Qt's translations of
// its base module, installed on the application object once. False when
// there is no application object or the translations are not installed
// (Debian package qt6-translations-l10n).
bool installQtTranslations();

} // namespace recall::process
