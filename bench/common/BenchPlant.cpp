/*
 * Prepares what a benchmark needs before it measures: options, module settings, a filled plant and
 * an open session. A benchmark parses its options, calls useBenchModuleSettings(), then
 * ensureDemoPlant() with the administrator's address, and last openSession() with the module's
 * address. For SQLite both addresses are the same folder; for PostgreSQL pgPlant() derives the two
 * from one URI. Plants are made by the external recall-db tool and kept between runs.
 */
#include "bench/common/BenchPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/ConnectionSettings.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QUrl>
#include <algorithm>

namespace benchplant {

using recall::session::SessionError;

// Rewrites the file on each call. The variables change this process's own environment, which
// ensureDemoPlant() copies for recall-db.
void useBenchModuleSettings(const QString &work)
{
    const QString moduleIni = QDir(work).filePath(QStringLiteral("module.ini"));
    QFile f(moduleIni);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QStringLiteral("[role]\nname=TULMO_USER\npassword=%1\n").arg(rolePassword()).toUtf8());
    qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(moduleIni));
    qputenv("RECALL_ROLE_PASSWORD", rolePassword().toUtf8());
}

void addCommonOptions(QCommandLineParser &parser, const QString &defaultWork)
{
    parser.addHelpOption();
    parser.addOption({QStringLiteral("work"), QStringLiteral("pasta das plantas SQLite geradas"), QStringLiteral("DIR"),
                      defaultWork});
    parser.addOption({QStringLiteral("pg-uri"), QStringLiteral("URI de superusuário do servidor PostgreSQL"),
                      QStringLiteral("URI")});
    parser.addOption(
        {QStringLiteral("runs"), QStringLiteral("execuções por medida"), QStringLiteral("N"), QStringLiteral("5")});
}

QString workDir(const QCommandLineParser &parser)
{
    // Made absolute so that later paths do not depend on the current directory.
    const QString work = QDir(parser.value(QStringLiteral("work"))).absolutePath();
    QDir().mkpath(work);
    return work;
}

// Text that is not a number converts to 0 and so becomes 1, which keeps the sample lists given to
// median() from being empty.
int runs(const QCommandLineParser &parser) { return std::max(1, parser.value(QStringLiteral("runs")).toInt()); }

QString pgUri(const QCommandLineParser &parser)
{
    const QString option = parser.value(QStringLiteral("pg-uri"));
    if (!option.isEmpty())
        return option;
    // A variable that is set but empty counts as unset and falls through to the next one.
    const QString bench = qEnvironmentVariable("RECALL_BENCH_PG_URI");
    return bench.isEmpty() ? qEnvironmentVariable("RECALL_TEST_PG_URI") : bench;
}

// Sorts its own copy, so the caller's order is kept. Needs at least one value. {3, 1, 2} gives 2;
// {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

PgPlant pgPlant(const QString &superUri, int days)
{
    QUrl url(superUri);
    // Replaces whatever database the URI named: 365 days gives /recall_bench_365.
    url.setPath(QStringLiteral("/recall_bench_%1").arg(days));
    PgPlant p;
    // Must be read before the credentials are cleared below, as both addresses come from the same
    // url object.
    p.admin = url.toString();
    url.setUserName({});
    url.setPassword({});
    p.server = url.toString();
    return p;
}

// All three values go into a single arg() call, so a percent escape such as %20 in the server
// address is not taken for a place marker. The settings must be in place before open().
void openSession(recall::session::GlobalLibrary &lib, const QString &server)
{
    // The settings text a host would hand over.
    recall::session::configureSession(
        lib, recall::session::ConnectionSettings::parse(
                 QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=0\r\n")
                     .arg(server, user(), password())));
    lib.open();
}

// Blocks without a time limit, because filling a large plant can outlast QProcess's default of 30
// seconds. The tool's error output goes straight to the console. The exception names only the
// program and its subcommand, leaving out the other arguments.
void runRecallDb(const QString &recallDb, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setProcessEnvironment(env);
    p.start(recallDb, args);
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw SessionError(QStringLiteral("%1 %2 falhou (saída %3)")
                               .arg(QFileInfo(recallDb).fileName(), args.value(0))
                               .arg(p.exitCode()));
}

// Any slaughter rows make a plant count as filled, whatever number of days it was made for, so
// callers put the days in the folder or database name. A SQLite folder without tulmo_pec.db is
// deleted with all its contents, so it must be used for nothing else.
void ensureDemoPlant(const QString &recallDb, const QString &admin, int days)
{
    bool filled = false;
    try {
        filled = recall::session::plantHasSlaughterRows(admin);
    } catch (const SessionError &) {
        filled = false; // not there yet
    }
    if (filled)
        return;
    const bool pg = recall::session::isPostgresServer(admin);
    QTextStream(stdout) << "  gerando " << (pg ? "postgres" : "sqlite") << " " << days << " dias (" << headsPerDay
                        << " cabeças/dia)..." << Qt::endl;
    // Passwords reach recall-db through its environment, never its arguments.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RECALL_DB_PASSWORD"), password());
    env.insert(QStringLiteral("RECALL_ROLE_PASSWORD"), rolePassword());
    QString address = admin;
    if (pg) {
        // libpq reads PGPASSWORD by itself, so the address on the command line can go without the
        // password.
        const auto split = recall::session::splitServerPassword(admin);
        address = split.address;
        env.insert(QStringLiteral("PGPASSWORD"), split.password);
    } else if (!QFileInfo::exists(QDir(admin).filePath(QStringLiteral("tulmo_pec.db")))) {
        // Only a folder that holds no plant is made anew: a plant that could
        // not be read (locked, or being filled by another benchmark) stays.
        QDir(admin).removeRecursively();
    }
    // A PostgreSQL address follows --server, while a SQLite folder is a plain argument.
    const QStringList where = pg ? QStringList{QStringLiteral("--server"), address} : QStringList{address};
    try {
        runRecallDb(recallDb, QStringList{QStringLiteral("init")} << where << QStringLiteral("--user") << user(), env);
    } catch (const SessionError &) {
        // An initialised but empty plant (an interrupted earlier run) is
        // filled as it is.
    }
    // Not caught here, so a failure to fill reaches the caller even though one from init does not.
    // The fixed end date keeps plants alike whenever they are made: 365 days passes --days 365
    // --heads-per-day 1200 --end-date 2026-11-30.
    runRecallDb(recallDb,
                QStringList{QStringLiteral("demo")} << where << QStringLiteral("--days") << QString::number(days)
                                                    << QStringLiteral("--heads-per-day") << QString::number(headsPerDay)
                                                    << QStringLiteral("--end-date") << endDate().toString(Qt::ISODate)
                                                    << QStringLiteral("--companies") << QStringLiteral("2"),
                env);
}

} // namespace benchplant
