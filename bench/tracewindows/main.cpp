// Trace windows' memory: on the generated year-long plant (365 slaughter
// days, two companies, 1,200 heads a day; the plants of bench_recall_query)
// opens trace windows one after another as the report's preview opens them
// from its rows (the trace of one lot on one day, built on the window's
// worker thread and shown), and prints the process's resident memory with
// the session open, after each of the first windows and every fifth, with
// every window still open, and once they are all closed.
//
//   bench_trace_windows [--work DIR] [--pg-uri URI] [--windows N] [--at-once] [--no-sqlite]
//
// --at-once opens them all before the first has ended, as a user clicking
// row after row does: their builds run side by side.
//
// DIR (default ./bench-query-data) keeps the generated SQLite plant; on
// PostgreSQL the plant is the database recall_bench_365 of the server of
// --pg-uri (default: $RECALL_BENCH_PG_URI, then $RECALL_TEST_PG_URI), a
// superuser URI. Run it with QT_QPA_PLATFORM=offscreen where there is no
// display.
#include "bench/common/BenchPlant.h"
#include "bench/common/ProcessMemory.h"
#include "reports/tracewindow/RecallTraceWindow.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <vector>

using namespace recall;
using session::SessionError;

namespace {

constexpr int kPlantDays = 365;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// The first lot of company 1 on each of `count` days ending a month before
// the plant's last day, as a preview row names it: day and lot.
std::vector<std::pair<QDate, qint64>> dayLots(session::GlobalLibrary &lib, int count)
{
    const session::Backend &b = lib.backend();
    const QString day =
        b.dialect() == session::Dialect::Postgres ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");
    std::vector<std::pair<QDate, qint64>> lots;
    const QDate last = benchplant::endDate().addMonths(-1);
    for (int i = 0; i < count; ++i) {
        const QDate d = last.addDays(-i);
        QSqlQuery q(lib.connection());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT r.id_lote_abate FROM tulmo_pec.registro_abate r "
                                 "WHERE r.data_abate >= %1 AND r.data_abate <= %1 AND r.codigo_empresa = 1 "
                                 "ORDER BY r.id_registro_abate")
                      .arg(day));
        q.addBindValue(b.bindDay(d));
        q.addBindValue(b.bindDay(d));
        if (!q.exec())
            throw SessionError(session::errorLine(q.lastError()));
        if (q.next())
            lots.emplace_back(d, q.value(0).toLongLong());
    }
    return lots;
}

void benchBackend(const QString &backend, const QString &admin, const QString &server, int windows, bool atOnce)
{
    benchplant::ensureDemoPlant(QStringLiteral(RECALL_DB_BIN), admin, kPlantDays);
    session::GlobalLibrary lib;
    benchplant::openSession(lib, server);
    const std::vector<std::pair<QDate, qint64>> lots = dayLots(lib, windows);
    QApplication::processEvents();
    const double opened = benchtools::currentRssMb();
    out() << "\n[" << backend << "] memória residente com a sessão aberta: " << QString::number(opened, 'f', 1)
          << " MB\n";

    std::vector<QPointer<trace::RecallTraceWindow>> open;
    size_t rows = 0;
    for (size_t i = 0; i < lots.size(); ++i) {
        trace::TraceRequest request;
        request.parameters.codigoEmpresa = 1;
        request.parameters.dataInicial = request.parameters.dataFinal = lots[i].first;
        request.parameters.dataBase = benchplant::endDate();
        request.lots = {lots[i].second};
        auto *w = trace::RecallTraceWindow::open([&lib] { return &lib; }, std::move(request), nullptr);
        open.push_back(w);
        if (atOnce && i + 1 < lots.size())
            continue;
        // Until every build has ended.
        for (const QPointer<trace::RecallTraceWindow> &each : open) {
            QEventLoop wait;
            QObject::connect(each, &trace::RecallTraceWindow::buildEnded, &wait, &QEventLoop::quit);
            if (each && each->building())
                wait.exec();
        }
        QApplication::processEvents();
        if (!w || !w->trace()) {
            out() << "  a janela " << i + 1 << " não mostrou o rastreamento\n";
            return;
        }
        rows = 0;
        for (const QPointer<trace::RecallTraceWindow> &each : open)
            for (const trace::TraceSection &s : each->trace()->sections)
                rows += s.rows.size();
        const size_t n = i + 1;
        if (atOnce || n <= 3 || n % 5 == 0 || n == lots.size()) {
            const double now = benchtools::currentRssMb();
            out() << "  " << n << " janela(s) abertas: " << QString::number(now, 'f', 1) << " MB (+"
                  << QString::number((now - opened) / double(n), 'f', 1) << " MB por janela; " << rows
                  << " linhas mostradas ao todo)\n";
            out().flush();
        }
    }
    for (const QPointer<trace::RecallTraceWindow> &w : open)
        if (w)
            w->close();
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    out() << "  todas fechadas: " << QString::number(benchtools::currentRssMb(), 'f', 1) << " MB; pico do processo "
          << QString::number(benchtools::peakRssMb(), 'f', 1) << " MB\n";
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    benchplant::addCommonOptions(parser, QStringLiteral("bench-query-data"));
    parser.addOption({QStringLiteral("windows"), QStringLiteral("janelas a abrir (padrão 20)"), QStringLiteral("N"),
                      QStringLiteral("20")});
    parser.addOption({QStringLiteral("at-once"),
                      QStringLiteral("abre todas as janelas de uma vez, sem esperar cada rastreamento")});
    parser.addOption({QStringLiteral("no-sqlite"), QStringLiteral("só PostgreSQL")});
    parser.process(app);

    const QString work = benchplant::workDir(parser);
    const int windows = std::max(1, parser.value(QStringLiteral("windows")).toInt());
    const QString pgUri = benchplant::pgUri(parser);
    const bool atOnce = parser.isSet(QStringLiteral("at-once"));
    benchplant::useBenchModuleSettings(work);
    try {
        if (!parser.isSet(QStringLiteral("no-sqlite"))) {
            const QString folder = QDir(work).filePath(QStringLiteral("sqlite-%1").arg(kPlantDays));
            benchBackend(QStringLiteral("sqlite"), folder, folder, windows, atOnce);
        }
        if (!pgUri.isEmpty()) {
            const benchplant::PgPlant pg = benchplant::pgPlant(pgUri, kPlantDays);
            benchBackend(QStringLiteral("postgres"), pg.admin, pg.server, windows, atOnce);
        } else {
            out() << "\n[postgres] sem servidor: use --pg-uri ou RECALL_BENCH_PG_URI\n";
        }
    } catch (const SessionError &e) {
        QTextStream(stderr) << "bench_trace_windows: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
