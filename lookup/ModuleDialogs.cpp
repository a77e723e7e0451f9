/*
 * Manages the lifetime of the two module-wide lookup dialogs: one call creates both on the given
 * library, another frees them and resets their global pointers.
 */
#include "ModuleDialogs.h"
#include "MultiPickLookupDialog.h"
#include "SinglePickLookupDialog.h"
#include <QApplication>

namespace recall::lookup {

TF_PesquisaGlobal7 *F_PesquisaGlobal7 = nullptr;
TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report = nullptr;

void createModuleDialogs(session::GlobalLibrary &library)
{
    // Widgets need a QApplication, so a process with only a QCoreApplication gets no dialogs.
    if (F_PesquisaGlobal7 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    F_PesquisaGlobal7 = new TF_PesquisaGlobal7(library);
    F_PesquisaGlobal7Report = new TF_PesquisaGlobal7Report(library);
}

void destroyModuleDialogs()
{
    // Cleared before deleting, so nothing reaches a dialog being destroyed.
    if (auto *d = F_PesquisaGlobal7) {
        F_PesquisaGlobal7 = nullptr;
        delete d;
    }
    if (auto *d = F_PesquisaGlobal7Report) {
        F_PesquisaGlobal7Report = nullptr;
        delete d;
    }
}

} // namespace recall::lookup
