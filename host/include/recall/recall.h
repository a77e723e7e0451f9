/* The recall report module's C interface (librecall.so.1), for host programs.
 *
 * A host either links the module (pkg-config --cflags --libs recall, or
 * find_package(Recall) and the target Recall::recall) and calls the entry
 * points below, or opens it at run time (dlopen "librecall.so.1") and looks
 * them up by name into the function-pointer types at the end. Plain C types
 * only: the host need not know Qt or C++.
 *
 * Every entry point uses the platform's C calling convention. A C host
 * cannot catch C++ exceptions, so a failing entry point returns normally and
 * leaves its message in RecallLastError() (empty after a successful call).
 *
 * The order of a host's session: DBSyncXE (connect), optionally SetEmpresa,
 * then the report window or the server queries, and LibExit before the
 * module is unloaded.
 */
#ifndef RECALL_RECALL_H
#define RECALL_RECALL_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define RECALL_EXPORT __attribute__((visibility("default")))
#else
#define RECALL_EXPORT
#endif

/* Applies the connection settings text (lines NAME=VALUE: SERVER NAME,
 * USER NAME, PASSWORD, DEFAULT COMPANY; UTF-8 or the 8-bit Windows-1252 code
 * page; at most 64 KB) and opens the session. The first two arguments are
 * ignored. */
RECALL_EXPORT void DBSyncXE(void *ignored1, void *ignored2, const char *settings);
/* Makes `codigo_empresa` the session's current company (rounded half away
 * from zero; a code outside the 32-bit range, NaN or infinity is refused). */
RECALL_EXPORT void SetEmpresa(double codigo_empresa);
/* Tears the module down; must come before unloading. */
RECALL_EXPORT void LibExit(void);

/* Opens the recall report window. Only the low byte of `modal` counts:
 * nonzero runs the window modally and returns once it is closed (after
 * refusing, with a warning, when the local clock is more than three hours off
 * the server's); zero shows it and returns at once. */
RECALL_EXPORT void Ex_F_RRastreabilidadeRecallAbate(void *ignored, int modal);
/* For a host without an event loop of its own (such as a C host): runs the
 * module's event loop until the last window the module opened is closed;
 * returns at once when none is open. */
RECALL_EXPORT void RecallRunEventLoop(void);

/* Server queries for the host: the current company, and the server clock as
 * a day count since 30/12/1899 whose fraction is the time of day. */
RECALL_EXPORT int GetEmpresaCorrente(void);
RECALL_EXPORT double GetDataHoraServidor(void);

/* The last entry point's failure as UTF-8 text, or "" when it succeeded. The
 * text stays valid until the next call into the module. */
RECALL_EXPORT const char *RecallLastError(void);

/* The entry points' types, for a host that looks them up with dlsym. */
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

#endif /* RECALL_RECALL_H */
