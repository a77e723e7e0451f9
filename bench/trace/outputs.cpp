// The trace's outputs as the month grows: on the generated year-long plant
// (365 slaughter days, two companies, 1,200 heads a day; the plants of
// bench_recall_query), `recall-trace` traces the first 50, 100, 200, 500
// and then every lot of June (about 1,100, those the lot lookup lists for
// every company) under that month, to XLSX, CSV and PDF, one output a run,
// and prints each run's wall-clock time, the time per 100 lots, its
// processor time (user and system, every thread: what a busy machine does
// not stretch), peak memory (the process's high-water mark of resident
// memory) and file size, and whether the month's run stays under 30 s and
// 500 MB.
//
//   bench_trace_outputs [--work DIR] [--pg-uri URI] [--counts 50,100,...] [--no-sqlite]
//
// DIR (default ./bench-query-data) keeps the generated SQLite plant and the
// outputs; on PostgreSQL the plant is the database recall_bench_365 of the
// server of --pg-uri (default: $RECALL_BENCH_PG_URI, then
// $RECALL_TEST_PG_URI; none: SQLite only), a superuser URI.
#include "bench/common/BenchPlant.h"
#include "reports/recall/RecallTraceLots.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace recall;
using session::SessionError;

namespace {

constexpr int kPlantDays = 365;
constexpr double kGoalSeconds = 30;
constexpr double kGoalMb = 500;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

const QDate kFirst(benchplant::endDate().year(), 6, 1);
const QDate kLast = kFirst.addMonths(1).addDays(-1);

// The month's lots as the lookup of lots to trace lists them for every
// company, in slaughter order.
std::vector<qint64> monthLots(session::GlobalLibrary &lib)
{
    QSqlQuery q(lib.connection());
    q.setForwardOnly(true);
    if (!q.exec(reports::traceLotPickStatement(lib.backend(), {0, kFirst, kLast, benchplant::endDate()})))
        throw SessionError(session::errorLine(q.lastError()));
    std::vector<qint64> lots;
    while (q.next())
        lots.push_back(q.value(1).toLongLong());
    return lots;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0; // user and system, every thread
    double peakMb = 0;
    int status = -1;
    qint64 bytes = 0;
};

// Runs `program` with `args`, waiting for it; its time and high-water mark.
Run runProgram(const QString &program, const QStringList &args)
{
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    Run r;
    QElapsedTimer clock;
    clock.start();
    // Its one line on the records it could not reconcile is no figure.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.peakMb = usage.ru_maxrss / 1024.0;
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    r.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

void benchBackend(const QString &backend, const QString &admin, const QString &server, const QString &work,
                  const std::vector<int> &counts)
{
    benchplant::ensureDemoPlant(QStringLiteral(RECALL_DB_BIN), admin, kPlantDays);
    std::vector<qint64> lots;
    {
        session::GlobalLibrary lib;
        benchplant::openSession(lib, server);
        lots = monthLots(lib);
    }
    // The settings text a host would hand over, private to its owner.
    const QString settings = QDir(work).filePath(QStringLiteral("trace-%1.txt").arg(backend));
    {
        QFile f(settings);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw SessionError(QStringLiteral("%1: %2").arg(settings, f.errorString()));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\n")
                    .arg(server, benchplant::user(), benchplant::password())
                    .toUtf8());
    }
    out() << "\n[" << backend << "] " << lots.size() << " lotes de " << kFirst.toString(QStringLiteral("MM/yyyy"))
          << " (todas as empresas), rastreados sob o mês\n";
    out() << "  lotes  saída   tempo (s)  s/100 lotes  CPU (s)  pico (MB)  arquivo (MB)\n";
    out().flush();
    const struct {
        const char *option, *suffix;
    } kinds[] = {{"--xlsx", "xlsx"}, {"--csv", "csv"}, {"--pdf", "pdf"}};
    bool month = true;
    for (int wanted : counts) {
        const int n = wanted <= 0 ? int(lots.size()) : std::min(wanted, int(lots.size()));
        QStringList args{QStringLiteral("--settings"), settings, QStringLiteral("--empresa"), QStringLiteral("0"),
                         QStringLiteral("--data-inicial"), kFirst.toString(QStringLiteral("dd/MM/yyyy")),
                         QStringLiteral("--data-final"), kLast.toString(QStringLiteral("dd/MM/yyyy")),
                         QStringLiteral("--data-base"), benchplant::endDate().toString(QStringLiteral("dd/MM/yyyy"))};
        for (int i = 0; i < n; ++i)
            args << QStringLiteral("--lote") << QString::number(lots[size_t(i)]);
        const bool whole = n == int(lots.size());
        for (const auto &kind : kinds) {
            const QString file = QDir(work).filePath(QStringLiteral("trace-%1-%2.%3").arg(backend).arg(n).arg(
                QLatin1String(kind.suffix)));
            Run r = runProgram(QStringLiteral(RECALL_TRACE_BIN), QStringList(args)
                                                                    << QLatin1String(kind.option) << file);
            r.bytes = QFileInfo(file).size();
            QFile::remove(file);
            out() << "  " << QString::number(n).rightJustified(5) << "  " << QString::fromLatin1(kind.suffix).leftJustified(5)
                  << QString::number(r.seconds, 'f', 2).rightJustified(11)
                  << QString::number(r.seconds * 100.0 / n, 'f', 2).rightJustified(13)
                  << QString::number(r.cpuSeconds, 'f', 1).rightJustified(9)
                  << QString::number(r.peakMb, 'f', 1).rightJustified(11)
                  << QString::number(r.bytes / 1048576.0, 'f', 1).rightJustified(14);
            if (r.status != 0)
                out() << "  (saída " << r.status << ")";
            out() << "\n";
            out().flush();
            if (whole && (r.status != 0 || r.seconds >= kGoalSeconds || r.peakMb >= kGoalMb))
                month = false;
        }
        if (whole)
            break;
    }
    out() << "  o mês inteiro, cada saída: < " << kGoalSeconds << " s e < " << kGoalMb << " MB: "
          << (month ? "sim" : "NÃO") << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    benchplant::addCommonOptions(parser, QStringLiteral("bench-query-data"));
    parser.addOption({QStringLiteral("counts"), QStringLiteral("quantidades de lotes (0: todos do mês)"),
                      QStringLiteral("N,N,..."), QStringLiteral("50,100,200,500,0")});
    parser.addOption({QStringLiteral("no-sqlite"), QStringLiteral("só PostgreSQL")});
    parser.process(app);

    const QString work = benchplant::workDir(parser);
    const QString pgUri = benchplant::pgUri(parser);
    std::vector<int> counts;
    for (const QString &c : parser.value(QStringLiteral("counts")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        counts.push_back(c.toInt());
    benchplant::useBenchModuleSettings(work);
    // The PDF is drawn with Qt's painter: no display needed.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        if (!parser.isSet(QStringLiteral("no-sqlite"))) {
            const QString folder = QDir(work).filePath(QStringLiteral("sqlite-%1").arg(kPlantDays));
            benchBackend(QStringLiteral("sqlite"), folder, folder, work, counts);
        }
        if (!pgUri.isEmpty()) {
            const benchplant::PgPlant pg = benchplant::pgPlant(pgUri, kPlantDays);
            benchBackend(QStringLiteral("postgres"), pg.admin, pg.server, work, counts);
        } else {
            out() << "\n[postgres] sem servidor: use --pg-uri ou RECALL_BENCH_PG_URI\n";
        }
    } catch (const SessionError &e) {
        QTextStream(stderr) << "bench_trace_outputs: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
