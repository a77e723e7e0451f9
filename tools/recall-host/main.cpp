// The host program: loads the module, calls its entry
// points in the host's order and unloads it. Deliberately free of Qt, as the
// real host is: the module must bring up everything it needs itself.
#include "host/ModuleExports.h"
#include "session/CompanyCode.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "uso: recall-host --settings ARQUIVO [--empresa N] --check [--module BIBLIOTECA]\n"
                 "                 [--skip-libexit] [--cycles N]\n"
                 "     recall-host --settings ARQUIVO [--empresa N] --open modal|modeless [--module BIBLIOTECA]\n");
}

std::string exeDir()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/'));
}

// Day count since 30/12/1899 (fraction = time of day) as dd/mm/yyyy hh:nn:ss.
std::string formatDayCount(double days)
{
    const long long secs = std::llround(days * 86400.0);
    const long long day = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const long long sod = secs - day * 86400;
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm);
    // 30/12/1899 lies 25569 days before 1970-01-01.
    const long long zz = day - 25569 + 719468;
    const long long era = (zz >= 0 ? zz : zz - 146096) / 146097;
    const unsigned doe = unsigned(zz - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
    char out[64];
    std::snprintf(out, sizeof out, "%02u/%02u/%04lld %02lld:%02lld:%02lld", d, m, y, sod / 3600, (sod / 60) % 60,
                  sod % 60);
    return out;
}

// The settings file as the host would hand it over. Reads a little more than
// the module accepts (64 KB), so that the module refuses an oversized text
// itself; a FIFO or a device is refused here, before it can block or feed
// the read without end.
bool readSettings(const std::string &path, std::string &text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "recall-host: não foi possível ler o arquivo de configurações %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "recall-host: o arquivo de configurações %s não é um arquivo comum\n", path.c_str());
        close(fd);
        return false;
    }
    constexpr size_t kReadLimit = 64 * 1024 + 1;
    text.clear();
    char buffer[8192];
    while (text.size() < kReadLimit) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, kReadLimit - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "recall-host: não foi possível ler o arquivo de configurações %s: %s\n", path.c_str(),
                         std::strerror(errno));
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(fd);
    return true;
}

template <typename Fn>
Fn symbol(void *lib, const char *name)
{
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

} // namespace

int main(int argc, char **argv)
{
    std::string settingsPath, modulePath = exeDir() + "/" RECALL_MODULE_FROM_BIN;
    bool check = false, skipLibExit = false, haveEmpresa = false;
    double empresa = 0;
    int cycles = 1;
    std::string open; // "modal" or "modeless": open the report window instead of --check
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](const char *what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "recall-host: falta o valor de %s\n", what);
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--settings")
            settingsPath = next("--settings");
        else if (a == "--module")
            modulePath = next("--module");
        else if (a == "--empresa") {
            const std::string v = next("--empresa");
            const auto code = recall::session::parseCompanyArgument(v);
            if (!code) {
                std::fprintf(stderr, "recall-host: --empresa: código de empresa inválido \"%.80s\" (use %s)\n",
                             v.c_str(), recall::session::kCompanyCodeRule);
                return 2;
            }
            empresa = *code;
            haveEmpresa = true;
        } else if (a == "--check")
            check = true;
        else if (a == "--open") {
            open = next("--open");
            if (open != "modal" && open != "modeless") {
                std::fprintf(stderr, "recall-host: --open espera modal ou modeless: %s\n", open.c_str());
                return 2;
            }
        } else if (a == "--skip-libexit")
            skipLibExit = true;
        else if (a == "--cycles")
            cycles = std::atoi(next("--cycles").c_str());
        else {
            std::fprintf(stderr, "recall-host: argumento desconhecido: %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (settingsPath.empty() || check == !open.empty() || cycles < 1) {
        usage();
        return 2;
    }
    std::string settings;
    if (!readSettings(settingsPath, settings))
        return 1;
    // The module is handed the text, not the file: this names the file, so
    // that none of the module's outputs (export, print to file) replaces it.
    if (char *full = realpath(settingsPath.c_str(), nullptr)) {
        setenv("RECALL_CONNECTION_SETTINGS", full, 1);
        std::free(full);
    }

    int status = 0;
    for (int cycle = 0; cycle < cycles && status == 0; ++cycle) {
        void *lib = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "recall-host: não foi possível carregar o módulo: %s\n", dlerror());
            return 1;
        }
        auto dbSync = symbol<DBSyncXEFn>(lib, "DBSyncXE");
        auto setEmpresa = symbol<SetEmpresaFn>(lib, "SetEmpresa");
        auto libExit = symbol<LibExitFn>(lib, "LibExit");
        auto getEmpresa = symbol<GetEmpresaCorrenteFn>(lib, "GetEmpresaCorrente");
        auto getServidor = symbol<GetDataHoraServidorFn>(lib, "GetDataHoraServidor");
        auto lastError = symbol<RecallLastErrorFn>(lib, "RecallLastError");
        auto openWindow = symbol<Ex_F_RRastreabilidadeRecallAbateFn>(lib, "Ex_F_RRastreabilidadeRecallAbate");
        auto runEventLoop = symbol<RecallRunEventLoopFn>(lib, "RecallRunEventLoop");
        if (!dbSync || !setEmpresa || !libExit || !getEmpresa || !getServidor || !lastError || !openWindow
            || !runEventLoop) {
            std::fprintf(stderr, "recall-host: o módulo não exporta os pontos de entrada esperados\n");
            dlclose(lib);
            return 1;
        }
        auto failed = [&](const char *step) {
            const char *e = lastError();
            if (!e || !*e)
                return false;
            std::fprintf(stderr, "recall-host: %s: %s\n", step, e);
            return true;
        };

        dbSync(nullptr, nullptr, settings.c_str());
        if (failed("DBSyncXE")) {
            status = 1;
        } else {
            if (haveEmpresa) {
                setEmpresa(empresa);
                if (failed("SetEmpresa"))
                    status = 1;
            }
            if (status == 0 && !open.empty()) {
                // Modal: returns once the window is closed. Modeless: returns
                // at once, and the module's event loop runs until the window
                // is closed, as a host's own loop would.
                openWindow(nullptr, open == "modal" ? 1 : 0);
                if (failed("Ex_F_RRastreabilidadeRecallAbate"))
                    status = 1;
                else if (open == "modeless") {
                    runEventLoop();
                    if (failed("RecallRunEventLoop"))
                        status = 1;
                }
            } else if (status == 0) {
                const int e = getEmpresa();
                if (failed("GetEmpresaCorrente"))
                    status = 1;
                const double now = status == 0 ? getServidor() : 0;
                if (status == 0 && failed("GetDataHoraServidor"))
                    status = 1;
                if (status == 0) {
                    std::printf("empresa=%d\nservidor=%s\n", e, formatDayCount(now).c_str());
                    std::fflush(stdout);
                }
            }
        }
        if (!skipLibExit) {
            libExit();
            if (failed("LibExit"))
                status = 1;
        }
        dlclose(lib);
    }
    return status;
}
