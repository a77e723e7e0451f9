#pragma once

namespace recall::session {
class GlobalLibrary;
}

namespace recall::lookup {

// Creates the module-wide lookup dialogs F_PesquisaGlobal7 and
// F_PesquisaGlobal7Report on `library`'s connection; does nothing when they
// exist or no QApplication exists yet. The module calls it at start-up; a
// test with its own GlobalLibrary may call it too.
void createModuleDialogs(session::GlobalLibrary &library);
// Frees both dialogs (teardown); safe to call when they do not exist.
void destroyModuleDialogs();

} // namespace recall::lookup
