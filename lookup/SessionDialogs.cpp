/*
 * Owns a single-pick and a multi-pick dialog and makes them reachable through two module-wide
 * pointers. The pointers own nothing: publish() overwrites them and withdraw() clears them. A pair
 * made by createModuleDialogs() lives in g_created until destroyModuleDialogs().
 */
#include "SessionDialogs.h"
#include "TF_PesquisaGlobal7Report.h"
#include "TF_PesquisaGlobal7.h"
#include <QApplication>

namespace recall::lookup {

TF_PesquisaGlobal7 *F_PesquisaGlobal7 = nullptr;
TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report = nullptr;

SessionDialogs::SessionDialogs(session::GlobalLibrary &library)
    : m_single(std::make_unique<TF_PesquisaGlobal7>(library)),
      m_multi(std::make_unique<TF_PesquisaGlobal7Report>(library))
{
}

SessionDialogs::~SessionDialogs()
{
    // Withdrawn before deleting, so nothing reaches a dialog being destroyed.
    withdraw();
    m_single.reset();
    m_multi.reset();
}

void SessionDialogs::publish()
{
    F_PesquisaGlobal7 = m_single.get();
    F_PesquisaGlobal7Report = m_multi.get();
}

void SessionDialogs::withdraw()
{
    // Compared first, so a pair published later by another object stays in place.
    if (F_PesquisaGlobal7 == m_single.get())
        F_PesquisaGlobal7 = nullptr;
    if (F_PesquisaGlobal7Report == m_multi.get())
        F_PesquisaGlobal7Report = nullptr;
}

namespace {
std::unique_ptr<SessionDialogs> g_created;
}

void createModuleDialogs(session::GlobalLibrary &library)
{
    // The cast also gives null for a QCoreApplication without widgets.
    if (F_PesquisaGlobal7 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    g_created = std::make_unique<SessionDialogs>(library);
    g_created->publish();
}

void destroyModuleDialogs() { g_created.reset(); }

} // namespace recall::lookup
