// A host of the module for tst_host: loads it, calls DBSyncXE with the
// settings file of argv[2] and prints how the module left the variables it
// may set for its own windows.
#include "host/ModuleExports.h"
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::ifstream in(argv[2], std::ios::binary);
    const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto dbSync = reinterpret_cast<DBSyncXEFn>(dlsym(module, "DBSyncXE"));
    auto lastError = reinterpret_cast<RecallLastErrorFn>(dlsym(module, "RecallLastError"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(module, "LibExit"));
    dbSync(nullptr, nullptr, settings.c_str());
    std::printf("DBSyncXE %s\n", *lastError() ? lastError() : "ok");
    for (const char *name : {"QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
        const char *value = std::getenv(name);
        std::printf("%s %s\n", name, value ? value : "unset");
    }
    libExit();
    dlclose(module);
    return 0;
}
