#pragma once
// What the benchmarks share: the generated demo plants they measure on and
// the module settings they run with.
#include <QDate>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <vector>

class QCommandLineParser;

namespace recall::session {
class GlobalLibrary;
}

namespace benchplant {

inline QString user() { return QStringLiteral("bench"); }
inline QString password() { return QStringLiteral("bench-senha"); }
inline QString rolePassword() { return QStringLiteral("bench-papel"); }
constexpr int headsPerDay = 1200;
inline QDate endDate() { return QDate(2026, 11, 30); } // the plants' last slaughter day

// The options every benchmark takes: --work DIR (the generated SQLite
// plants; default `defaultWork`), --pg-uri URI and --runs N (default 5).
void addCommonOptions(QCommandLineParser &parser, const QString &defaultWork);
// --work as an absolute path, created when missing.
QString workDir(const QCommandLineParser &parser);
// --runs, at least 1.
int runs(const QCommandLineParser &parser);

// Writes WORK/module.ini with the benchmarks' application role and points
// the module at it (the role's password is a module setting).
void useBenchModuleSettings(const QString &work);

// The PostgreSQL superuser URI: --pg-uri when given, else
// $RECALL_BENCH_PG_URI, else $RECALL_TEST_PG_URI; empty for none.
QString pgUri(const QCommandLineParser &parser);

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> values);

// The PostgreSQL plant of `days` days on the server of `superUri`: its
// administrator's address (the superuser's, on database recall_bench_DAYS)
// and the module's (without credentials).
struct PgPlant {
    QString admin, server;
};
PgPlant pgPlant(const QString &superUri, int days);

// Opens `lib` on `server` as the benchmarks' user, with every company.
void openSession(recall::session::GlobalLibrary &lib, const QString &server);

// Runs the recall-db tool with `env`; throws SessionError naming the
// subcommand.
void runRecallDb(const QString &recallDb, const QStringList &args, const QProcessEnvironment &env);

// Creates and fills a demo plant of `days` days (two companies,
// headsPerDay heads a day) at `admin` (a folder, or a superuser URI on
// PostgreSQL) unless it already holds slaughter rows.
void ensureDemoPlant(const QString &recallDb, const QString &admin, int days);

} // namespace benchplant
