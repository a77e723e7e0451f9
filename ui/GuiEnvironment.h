#pragma once

namespace recall::ui {

// Prepares the process for a Qt GUI application object: without a display
// the windows and painters run on the offscreen platform, and without
// XDG_RUNTIME_DIR a private runtime folder is taken quietly (Qt would take
// the same folder, with a warning on standard error). Call before the
// application object is created.
void prepareGuiEnvironment();

} // namespace recall::ui
