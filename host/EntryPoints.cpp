// The module's exported entry points.
#include "ModuleExports.h"
#include "ModuleLife.h"
#include "ModuleWindows.h"
#include "session/ConnectionSettings.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QDateTime>
#include <QTimeZone>
#include <exception>
#include <string>

using namespace recall;

namespace {
std::string g_lastError;

// Runs one entry point's body; a failure becomes RecallLastError()'s text
// and the entry point answers `onFailure`.
template <typename R, typename F>
R guarded(R onFailure, F &&body)
{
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
    guarded(0, [&] {
        body();
        return 0;
    });
}

session::GlobalLibrary &library()
{
    if (!host::Global_Library)
        throw session::SessionError(QStringLiteral("O módulo já foi finalizado (LibExit)."));
    return *host::Global_Library;
}

// Day count since 30/12/1899, the fraction being the time of day.
double toDayCount(const QDateTime &dt)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const qint64 secs = epoch.secsTo(QDateTime(dt.date(), dt.time()));
    return double(secs) / 86400.0;
}
} // namespace

extern "C" {

void DBSyncXE(void *, void *, const char *settings)
{
    guarded([&] {
        if (host::state() == host::ModuleState::TornDown)
            host::startUp(); // reloaded after LibExit: the module stayed mapped
        host::ensureApplication();
        const auto parsed = session::ConnectionSettings::fromLocal8Bit(settings);
        session::GlobalLibrary &lib = library();
        lib.close();
        lib.setDatabase(parsed.serverName());
        lib.setUserName(parsed.userName());
        lib.setPassword(parsed.password());
        lib.setParam(QStringLiteral("DEFAULT COMPANY"), parsed.defaultCompany());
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
    return guarded(0.0, [] { return toDayCount(library().getDataHoraServidor()); });
}

const char *RecallLastError(void)
{
    return g_lastError.c_str();
}

void Ex_F_RRastreabilidadeRecallAbate(void *, int modal)
{
    guarded([&] { host::openRecallWindow((modal & 0xFF) != 0); });
}

void RecallRunEventLoop(void)
{
    guarded([] {
        host::runEventLoopUntilWindowsClosed();
        host::releaseOwnApplication();
    });
}

} // extern "C"
