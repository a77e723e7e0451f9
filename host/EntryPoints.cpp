// The module's exported entry points.
#include "ModuleExports.h"
#include "ModuleLife.h"
#include "ModuleWindows.h"
#include "session/ConnectionSettings.h"
#include "session/DayCount.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <exception>
#include <string>

using namespace recall;

namespace {
// One text for the whole module: each guarded call clears or replaces it, and the pointer
// RecallLastError() gives out points into it.
std::string g_lastError;

// Runs one entry point's body; a failure becomes RecallLastError()'s text
// and the entry point answers `onFailure`.
template <typename R, typename F>
R guarded(R onFailure, F &&body)
{
    // Cleared before the body runs, so a failure left by an earlier call never passes for this
    // one's.
    g_lastError.clear();
    try {
        return body();
    } catch (const session::SessionError &e) {
        g_lastError = e.message().toStdString();
    } catch (const std::exception &e) {
        g_lastError = e.what();
    } catch (...) {
        g_lastError = "erro desconhecido";
    }
    return onFailure;
}

template <typename F>
void guarded(F &&body)
{
    // A body without a result borrows the form above through a dummy 0.
    guarded(0, [&] {
        body();
        return 0;
    });
}

session::GlobalLibrary &library() { return host::requireSession().library(); }
} // namespace

extern "C" {

void DBSyncXE(void *, void *, const char *settings)
{
    guarded([&] {
        // Parsed first: if this throws, the current session and its connection are still as they
        // were.
        const auto parsed = session::ConnectionSettings::fromHostText(settings);
        if (host::state() == host::ModuleState::TornDown)
            host::startUp(); // reloaded after LibExit: the module stayed mapped
        host::ensureApplication();
        // A window holding the current session makes this a fresh one, so the close() below cannot
        // cut that window off.
        session::GlobalLibrary &lib = host::sessionForNewSettings();
        lib.close();
        session::configureSession(lib, parsed);
        lib.open();
        host::setState(host::ModuleState::Connected);
    });
}

void SetEmpresa(double codigo_empresa)
{
    guarded([&] { library().setEmpresa(codigo_empresa); });
}

void LibExit(void)
{
    guarded([] { host::tearDown(); });
}

int GetEmpresaCorrente(void)
{
    return guarded(0, [] { return library().getEmpresaCorrente(); });
}

double GetDataHoraServidor(void)
{
    return guarded(0.0, [] { return session::dayCountSince1899(library().getDataHoraServidor()); });
}

const char *RecallLastError(void) { return g_lastError.c_str(); }

void Ex_F_RRastreabilidadeRecallAbate(void *, int modal)
{
    // Only the low byte decides: 0x0100 opens modeless, 0x0101 modal.
    guarded([&] { host::openRecallWindow((modal & 0xFF) != 0); });
}

void RecallRunEventLoop(void)
{
    // The release waits until the loop has returned, so the application object is not deleted
    // inside one of its own events.
    guarded([] {
        host::runEventLoopUntilWindowsClosed();
        host::releaseOwnApplication();
    });
}

} // extern "C"
