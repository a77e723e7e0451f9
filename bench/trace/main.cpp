// Recall trace benchmark: on the generated year-long plant (365 slaughter
// days, two companies, 1,200 heads a day) on SQLite and PostgreSQL, times
// the trace of one lot (the median over lots of different days, each traced
// under the week around its day) and of 50 lots at once (the first 50 lots
// of company 1 in one month, under that month), and prints the peak resident
// memory of the process after each.
//
//   bench_trace [--work DIR] [--pg-uri URI] [--runs N] [--no-sqlite]
//
// DIR (default ./bench-query-data, shared with the query benchmark) keeps
// the generated SQLite plant between runs; on PostgreSQL the plant is the
// database recall_bench_365 of the server of --pg-uri (default:
// $RECALL_BENCH_PG_URI, then $RECALL_TEST_PG_URI; none: SQLite only), a
// superuser URI. A plant that already holds slaughter rows is reused.
#include "bench/common/BenchPlant.h"
#include "reports/trace/RecallTraceBuilder.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <vector>

using namespace recall;
using session::SessionError;

namespace {

const QDate kEndDate = benchplant::endDate();
constexpr int kPlantDays = 365;
constexpr int kManyLots = 50;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Starts the process's high-water mark of resident memory again from what
// it holds now: the session's login (Argon2id) alone takes 64 MB, which the
// trace's figure must not carry.
void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The process's high-water mark of resident memory, in MB.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QString loadLine()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("carga (1, 5, 15 min): ") + QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(", "));
}

// The lots of company 1 slaughtered from `first` to `last`, in slaughter
// order, at most `limit` of them.
std::vector<qint64> lotsOf(session::GlobalLibrary &lib, const QDate &first, const QDate &last, int limit)
{
    const session::Backend &b = lib.backend();
    QSqlQuery q(lib.connection());
    q.setForwardOnly(true);
    const QString day =
        b.dialect() == session::Dialect::Postgres ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");
    q.prepare(QStringLiteral("SELECT r.id_lote_abate, MIN(r.id_registro_abate) AS primeiro "
                             "FROM tulmo_pec.registro_abate r "
                             "WHERE r.data_abate >= %1 AND r.data_abate <= %1 AND r.codigo_empresa = 1 "
                             "GROUP BY r.id_lote_abate ORDER BY primeiro")
                  .arg(day));
    q.addBindValue(b.bindDay(first));
    q.addBindValue(b.bindDay(last));
    if (!q.exec())
        throw SessionError(session::errorLine(q.lastError()));
    std::vector<qint64> lots;
    while (q.next() && int(lots.size()) < limit)
        lots.push_back(q.value(0).toLongLong());
    return lots;
}

reports::RecallParameters range(const QDate &first, const QDate &last)
{
    reports::RecallParameters p;
    p.dataInicial = first;
    p.dataFinal = last;
    p.dataBase = kEndDate;
    return p;
}

struct Timed {
    double seconds = 0;
    qint64 rows = 0; // rows of every section together
};

Timed traceOnce(session::GlobalLibrary &lib, const reports::RecallParameters &params, const std::vector<qint64> &lots)
{
    QElapsedTimer t;
    t.start();
    const trace::RecallTrace tr =
        trace::buildRecallTrace(lib.connection(), lib.backend(), params, reports::RecallHeaderTexts{}, lots);
    Timed r{t.nsecsElapsed() / 1e9, 0};
    for (const trace::TraceSection &s : tr.sections)
        r.rows += qint64(s.rows.size());
    return r;
}

void benchBackend(const QString &backend, const QString &admin, const QString &server, int runs)
{
    benchplant::ensureDemoPlant(QStringLiteral(RECALL_DB_BIN), admin, kPlantDays);
    session::GlobalLibrary lib;
    benchplant::openSession(lib, server);
    out() << "\n[" << backend << "] " << loadLine() << "\n";

    // One lot: the first lot of company 1 on days spread over the year, each
    // under the week around its day (a row of a week's report).
    const double openedMb = peakResidentMb();
    resetPeakResident();
    std::vector<double> single;
    qint64 singleRows = 0;
    int lotsTraced = 0;
    for (int i = 0; i < runs; ++i) {
        const QDate day = kEndDate.addDays(-(20 + i * (kPlantDays - 40) / std::max(1, runs - 1)));
        const std::vector<qint64> lot = lotsOf(lib, day, day, 1);
        if (lot.empty())
            continue;
        const reports::RecallParameters p = range(day.addDays(-3), day.addDays(3));
        if (i == 0)
            traceOnce(lib, p, lot); // warm-up: caches, statement preparation
        const Timed t = traceOnce(lib, p, lot);
        single.push_back(t.seconds);
        singleRows += t.rows;
        ++lotsTraced;
    }
    const double singlePeak = peakResidentMb();
    resetPeakResident();

    // Fifty lots: the first ones of company 1 in a month, under that month.
    const QDate first(kEndDate.year(), 6, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const std::vector<qint64> many = lotsOf(lib, first, last, kManyLots);
    const reports::RecallParameters month = range(first, last);
    std::vector<double> manySeconds;
    qint64 manyRows = 0;
    const int manyRuns = std::max(3, runs / 2);
    for (int i = 0; i < manyRuns; ++i) {
        const Timed t = traceOnce(lib, month, many);
        manySeconds.push_back(t.seconds);
        manyRows = t.rows;
    }
    const double manyPeak = peakResidentMb();

    auto s = [](double v) { return QString::number(v, 'f', 3); };
    const bool pg = backend == QLatin1String("postgres");
    out() << "  pico de memória com a sessão aberta: " << QString::number(openedMb, 'f', 1)
          << " MB; os picos abaixo contam a partir do que o processo tem antes de cada parte\n";
    out() << "  um lote (mediana de " << lotsTraced
          << " lotes de dias diferentes, semana em volta do dia): " << s(benchplant::median(single)) << " s (máx. "
          << s(*std::max_element(single.begin(), single.end())) << " s), " << (lotsTraced ? singleRows / lotsTraced : 0)
          << " linhas por traço (meta < " << (pg ? "0,5" : "0,2") << " s); pico de memória "
          << QString::number(singlePeak, 'f', 1) << " MB\n";
    out() << "  " << many.size() << " lotes da empresa 1 em " << first.toString(QStringLiteral("MM/yyyy"))
          << " (mediana de " << manyRuns << "): " << s(benchplant::median(manySeconds)) << " s, " << manyRows
          << " linhas" << (pg ? "" : " (meta < 2 s)") << "; pico de memória " << QString::number(manyPeak, 'f', 1)
          << " MB\n";
    out() << "  " << loadLine() << "\n";
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    benchplant::addCommonOptions(parser, QStringLiteral("bench-query-data"));
    parser.addOption({QStringLiteral("no-sqlite"), QStringLiteral("só PostgreSQL")});
    parser.process(app);

    const QString work = benchplant::workDir(parser);
    const int runs = benchplant::runs(parser);
    const QString pgUri = benchplant::pgUri(parser);
    benchplant::useBenchModuleSettings(work);
    try {
        if (!parser.isSet(QStringLiteral("no-sqlite"))) {
            const QString folder = QDir(work).filePath(QStringLiteral("sqlite-%1").arg(kPlantDays));
            benchBackend(QStringLiteral("sqlite"), folder, folder, runs);
        }
        if (!pgUri.isEmpty()) {
            const benchplant::PgPlant pg = benchplant::pgPlant(pgUri, kPlantDays);
            benchBackend(QStringLiteral("postgres"), pg.admin, pg.server, runs);
        } else {
            out() << "\n[postgres] sem servidor: use --pg-uri ou RECALL_BENCH_PG_URI\n";
        }
    } catch (const SessionError &e) {
        QTextStream(stderr) << "bench_trace: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
