/* A host built from the installed developer's kit alone: links the module,
 * opens a session with the settings file given, prints the current company
 * and where the module was loaded from, and tears the module down. */
#include <recall/recall.h>
#include <stdio.h>
#include <string.h>

/* The file the module was mapped from, as the process's map lists it. */
static int printModulePath(void)
{
    char line[4096];
    FILE *maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return 0;
    while (fgets(line, sizeof line, maps)) {
        const char *path = strchr(line, '/');
        if (path && strstr(path, "/librecall.so")) {
            printf("modulo=%s", path);
            fclose(maps);
            return 1;
        }
    }
    fclose(maps);
    return 0;
}

static int failed(const char *what)
{
    fprintf(stderr, "kit_host: %s: %s\n", what, RecallLastError());
    return 1;
}

int main(int argc, char **argv)
{
    /* The header's types match its declarations. */
    DBSyncXEFn sync = DBSyncXE;
    GetEmpresaCorrenteFn empresa = GetEmpresaCorrente;
    LibExitFn libExit = LibExit;
    static char settings[65536];
    FILE *f;
    size_t n;
    int codigo;

    if (argc != 2) {
        fprintf(stderr, "uso: kit_host CONFIGURACOES\n");
        return 2;
    }
    f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    n = fread(settings, 1, sizeof settings - 1, f);
    fclose(f);
    settings[n] = '\0';

    sync(NULL, NULL, settings);
    if (RecallLastError()[0])
        return failed("DBSyncXE");
    codigo = empresa();
    if (RecallLastError()[0])
        return failed("GetEmpresaCorrente");
    printf("empresa=%d\n", codigo);
    if (!printModulePath()) {
        fprintf(stderr, "kit_host: the module is not in /proc/self/maps\n");
        return 1;
    }
    libExit();
    if (RecallLastError()[0])
        return failed("LibExit");
    return 0;
}
