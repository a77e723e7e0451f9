// Opening the recall report window for the host.
#include "ModuleLife.h"
#include "ModuleWindows.h"
#include "lookup/SessionDialogs.h"
#include "lookup/TF_PesquisaGlobal7Report.h"
#include "lookup/TF_PesquisaGlobal7.h"
#include "reports/recallwindow/TF_RRastreabilidadeRecallAbate.h"
#include "session/SessionError.h"
#include <QApplication>
#include <memory>

namespace recall::host {

QPointer<reports::TF_RRastreabilidadeRecallAbate> F_RRastreabilidadeRecallAbate;

void openRecallWindow(bool modal)
{
    const std::shared_ptr<ModuleSession> current = currentSession();
    if (state() != ModuleState::Connected || !current)
        throw session::SessionError(QStringLiteral("Chame DBSyncXE antes de abrir o relatório."));
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw session::SessionError(QStringLiteral("O relatório precisa de uma aplicação gráfica (QApplication)."));
    // Top-level, kept by the application object. The window keeps the session
    // it opens on, whatever the host does with its own meanwhile.
    auto window = std::make_unique<reports::TF_RRastreabilidadeRecallAbate>(
        [current] { return &current->library(); },
        [current] { return current->dialogs() ? &current->dialogs()->singlePick() : nullptr; });
    window->setMultiPickLookup(
        [current] { return current->dialogs() ? &current->dialogs()->multiPick() : nullptr; });
    F_RRastreabilidadeRecallAbate = window.get();
    ModuleWindows::instance().adopt(window.get());
    if (modal) {
        window->Executa(true); // freed when it returns, also on a failure
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Executa(false);
    window.release(); // the module no longer holds it: closing it frees it
}

} // namespace recall::host
