#pragma once
// The module's C entry points, as the host sees them. Plain C types only:
// the host need not know Qt or C++.
//
// Every export uses the platform's C calling convention. A C host
// cannot catch C++ exceptions, so a failing entry point returns normally and
// leaves its message in RecallLastError() (empty after a successful call).

#ifdef __cplusplus
extern "C" {
#endif

#define RECALL_EXPORT __attribute__((visibility("default")))

// Applies the connection settings text (8-bit, system code page) and opens
// the session. The first two arguments are ignored.
RECALL_EXPORT void DBSyncXE(void *ignored1, void *ignored2, const char *settings);
// Makes `codigo_empresa` the session's current company.
RECALL_EXPORT void SetEmpresa(double codigo_empresa);
// Tears the module down; must come before unloading.
RECALL_EXPORT void LibExit(void);

// Opens the recall report window. Only the low byte of `modal` counts:
// nonzero runs the window modally and returns once it is closed (after
// refusing, with a warning, when the local clock is more than three hours off
// the server's); zero shows it and returns at once.
RECALL_EXPORT void Ex_F_RRastreabilidadeRecallAbate(void *ignored, int modal);
// For a host without an event loop of its own (such as a C host): runs the
// module's event loop until the last window the module opened is closed;
// returns at once when none is open.
RECALL_EXPORT void RecallRunEventLoop(void);

// Server queries for the host: the current company, and the server clock as
// a day count since 30/12/1899 whose fraction is the time of day.
RECALL_EXPORT int GetEmpresaCorrente(void);
RECALL_EXPORT double GetDataHoraServidor(void);

// The last entry point's failure as UTF-8 text, or "" when it succeeded.
RECALL_EXPORT const char *RecallLastError(void);

typedef void (*DBSyncXEFn)(void *, void *, const char *);
typedef void (*SetEmpresaFn)(double);
typedef void (*LibExitFn)(void);
typedef int (*GetEmpresaCorrenteFn)(void);
typedef double (*GetDataHoraServidorFn)(void);
typedef const char *(*RecallLastErrorFn)(void);
typedef void (*Ex_F_RRastreabilidadeRecallAbateFn)(void *, int);
typedef void (*RecallRunEventLoopFn)(void);

#ifdef __cplusplus
}
#endif
