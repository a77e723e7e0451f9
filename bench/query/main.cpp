// Recall query benchmark: generated plants of 31 and 365 slaughter days (two
// companies, 1,200 heads a day) on SQLite and PostgreSQL; prints medians of
// the 7-day and 90-day report, rows summed in the program and grouped by the
// aggregate statement, against the least work and the full read a report
// needs; compares both ways row by row on the 365-day plant for a handful of
// parameter sets; times a whole year (query alone, recall-report with PDF,
// and recall-report by slaughter sequence with CSV and PDF) and prints the
// peak memory of recall-report for the year.
//
//   bench_recall_query [--work DIR] [--pg-uri URI] [--runs N] [--no-sqlite]
//
// DIR (default ./bench-query-data) keeps the generated SQLite plants between
// runs; on PostgreSQL the plants are the databases recall_bench_31 and
// recall_bench_365 of the server of --pg-uri (default: $RECALL_BENCH_PG_URI,
// then $RECALL_TEST_PG_URI; none: SQLite only), a superuser URI. Plants that
// already hold slaughter rows are reused. Exits 3 when the two ways differ.
#include "bench/common/BenchPlant.h"
#include "reports/recall/RecallCsvWriter.h"
#include "reports/recall/RecallQuery.h"
#include "session/GlobalLibrary.h"
#include "values/ValueText.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SessionError.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <QThread>
#include <functional>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace recall;
using session::SessionError;

namespace {

const QDate kEndDate = benchplant::endDate();

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

struct Plant {
    QString backend; // "sqlite" or "postgres"
    int days = 0;
    QString admin; // what PlantAdmin takes
    QString server; // SERVER NAME of the settings
    QString settingsFile;
};

// Creates and fills the plant unless it already holds slaughter rows, and
// writes its connection settings.
void ensurePlant(const Plant &p)
{
    benchplant::ensureDemoPlant(QStringLiteral(RECALL_DB_BIN), p.admin, p.days);
    QFile f(p.settingsFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw SessionError(QStringLiteral("não foi possível gravar %1").arg(p.settingsFile));
    f.write(QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=0\r\n")
                .arg(p.server, benchplant::user(), benchplant::password())
                .toUtf8());
}

reports::RecallParameters reportFor(int days)
{
    reports::RecallParameters p;
    p.dataFinal = kEndDate;
    p.dataInicial = kEndDate.addDays(-(days - 1));
    p.dataBase = kEndDate;
    return p;
}

using Source = reports::RecallQuery::Source;

// Wall-clock and CPU time of this process (the embedded database works in
// it; a server's work shows only in the wall clock).
struct Timing {
    double wall = 0, cpu = 0;
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Opens the report and reads every row, as a report run does.
Timing timeReport(session::GlobalLibrary &lib, const reports::RecallParameters &params, Source source,
                  int *rows = nullptr)
{
    reports::RecallQuery q;
    q.setSource(source);
    q.setParameters(params);
    const double cpu = cpuSeconds();
    QElapsedTimer t;
    t.start();
    q.open(lib);
    int n = 0;
    while (q.next()) {
        q.row();
        ++n;
    }
    q.close();
    if (rows)
        *rows = n;
    return {t.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
}

// The report's rows as the CSV writes them.
QList<QStringList> reportRows(session::GlobalLibrary &lib, const reports::RecallParameters &params, Source source)
{
    reports::RecallQuery q;
    q.setSource(source);
    q.setParameters(params);
    q.open(lib);
    QList<QStringList> rows;
    while (q.next())
        rows << reports::RecallCsvWriter::fields(q.row());
    return rows;
}

// Times one statement over the 7-day range (:di, :df), reading its rows.
double timeRangeStatement(session::GlobalLibrary &lib, const reports::RecallParameters &params, const QString &text)
{
    const session::Backend &b = lib.backend();
    QSqlQuery q(lib.connection());
    q.setForwardOnly(true);
    q.prepare(text);
    q.bindValue(QStringLiteral(":di"), b.bindDay(params.dataInicial));
    q.bindValue(QStringLiteral(":df"), b.bindDay(params.dataFinal));
    QElapsedTimer t;
    t.start();
    if (!q.exec())
        throw SessionError(session::errorLine(q.lastError()));
    while (q.next())
        q.value(0);
    return t.nsecsElapsed() / 1e9;
}

// Statement pieces driven by the 7-day range, per dialect.
struct RangeSql {
    bool pg;
    // A lookup of each outer row: lateral on PostgreSQL (as the report's, so
    // the plan follows the range), a plain join on SQLite.
    QString lookup(const char *table, const char *alias, const char *column, const char *outer) const
    {
        return (pg ? QStringLiteral("LEFT JOIN LATERAL (SELECT * FROM %1 x WHERE x.%3 = %4 OFFSET 0) %2 ON true ")
                   : QStringLiteral("LEFT JOIN %1 %2 ON %2.%3 = %4 "))
            .arg(QLatin1String(table), QLatin1String(alias), QLatin1String(column), QLatin1String(outer));
    }
    // `column` within the range's days.
    QString inRange(const char *column) const
    {
        const QString di = pg ? QStringLiteral("CAST(:di AS timestamp)") : QStringLiteral(":di");
        const QString df = pg ? QStringLiteral("CAST(:df AS timestamp)") : QStringLiteral(":df");
        return QStringLiteral("%1 >= %2 AND %1 <= %3").arg(QLatin1String(column), di, df);
    }
};

RangeSql rangeSql(session::GlobalLibrary &lib) { return {lib.backend().dialect() == session::Dialect::Postgres}; }

// The least any implementation must do for the report: one pass over the
// range's slaughter records, their carcass weighings and quarterings, through
// the same indexes as the report (date index of registro_abate, primary key
// of carcaca_pesagem, record index of quarteio; on PostgreSQL as the same
// lateral lookups, so both plans are driven by the range). It reads the
// quarterings' rows, as the report does, not just their index entries.
double timeLeastWork(session::GlobalLibrary &lib, const reports::RecallParameters &params)
{
    const RangeSql sql = rangeSql(lib);
    const QString text =
        QStringLiteral("SELECT count(*), sum(c.peso1), sum(c.peso2), sum(q.banda), count(q.data_estorno) "
                       "FROM tulmo_pec.registro_abate r ")
        + sql.lookup("tulmo_pec.carcaca_pesagem", "c", "id_carcaca_pesagem", "r.id_carcaca_pesagem")
        + sql.lookup("tulmo_pcp.quarteio", "q", "id_registro_abate", "r.id_registro_abate") + QStringLiteral("WHERE ")
        + sql.inRange("r.data_abate");
    return timeRangeStatement(lib, params, text);
}

// Every row the report reads for the range, each read once and only summed:
// the records with their carcass, lot, order, line and species; their
// quarterings with product, entry lot, sales-order item and deboning
// weighings; the label positions with their record. No grouping, no
// derived figures: what is left of the report's time beyond this is the
// query's own work. The tiny tables of lines, species and products are
// joined as they are.
double timeFullRead(session::GlobalLibrary &lib, const reports::RecallParameters &params)
{
    const RangeSql sql = rangeSql(lib);
    const QString text =
        QStringLiteral("SELECT (SELECT count(*) + sum(c.peso1) + sum(lo.numero_lote) + sum(o.codigo_empresa) "
                       "+ sum(l.codigo_empresa) + sum(length(e.descricao)) + sum(pr.sequencial_produto) "
                       "+ sum(v.peso) + sum(ipl.peso) + sum(pd.peso) "
                       "FROM tulmo_pec.registro_abate r ")
        + sql.lookup("tulmo_pec.carcaca_pesagem", "c", "id_carcaca_pesagem", "r.id_carcaca_pesagem")
        + sql.lookup("tulmo_pec.lote_abate", "lo", "id_lote_abate", "COALESCE(c.id_lote_abate, r.id_lote_abate)")
        + sql.lookup("tulmo_pec.ordem_compra_gado", "o", "id_ordem_compra_gado", "lo.id_ordem_compra_gado")
        + QStringLiteral(
            "LEFT JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao "
            "LEFT JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = COALESCE(c.id_especie_gado, r.id_especie) ")
        + sql.lookup("tulmo_pcp.quarteio", "q", "id_registro_abate", "r.id_registro_abate")
        + QStringLiteral("LEFT JOIN tulmo_ven.produto pr ON pr.sequencial_produto = q.sequencial_produto ")
        + sql.lookup("tulmo_pcp.lote_entrada", "v", "id_lote_entrada", "q.id_lote_entrada")
        + sql.lookup("tulmo_ven.item_pedido_lote", "ipl", "id_item_pedido_lote", "v.id_item_pedido_lote")
        + sql.lookup("tulmo_pec.pesagem_desossa", "pd", "id_lote_entrada", "v.id_lote_entrada")
        + QStringLiteral("WHERE %1), (SELECT count(*) + sum(v.peso) + sum(r.codigo_empresa) "
                         "FROM tulmo.v_posicao_etiqueta v ")
              .arg(sql.inRange("r.data_abate"))
        + sql.lookup("tulmo_pec.registro_abate", "r", "id_carcaca_pesagem", "v.id")
        + QStringLiteral("WHERE v.tipo = 'G' AND v.operacao = 'E' AND %1)").arg(sql.inRange("v.data_abate"));
    return timeRangeStatement(lib, params, text);
}

// The high-water mark of resident memory (kB) of a running process; 0 once
// it has ended.
long residentHighWaterKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct ReportRun {
    double seconds = 0, cpu = 0, peakMb = 0;
};

// One recall-report run writing its outputs (`outputs`: "--pdf", FILE,
// "--csv", FILE ...; "--agrupamento", "1" by slaughter sequence):
// its wall-clock and CPU time and peak resident memory (MB). The memory is read from
// the child's own high-water mark while it runs: the rusage figure of a
// forked child also counts the parent's memory it started from.
ReportRun runReport(const Plant &p, const reports::RecallParameters &params, const QList<QByteArray> &outputs)
{
    const QString fmt = recall::valuetext::shortDateFormat();
    QList<QByteArray> args{QByteArray(RECALL_REPORT_BIN),
                           "--settings",
                           QFile::encodeName(p.settingsFile),
                           "--empresa",
                           "0",
                           "--data-inicial",
                           params.dataInicial.toString(fmt).toUtf8(),
                           "--data-final",
                           params.dataFinal.toString(fmt).toUtf8(),
                           "--data-base",
                           params.dataBase.toString(fmt).toUtf8()};
    args << outputs;
    QElapsedTimer t;
    t.start();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The pipe closes on exec: until then the child is still a copy of this
    // process, whose memory must not count.
    int execed[2];
    if (pipe2(execed, O_CLOEXEC) != 0)
        throw SessionError(QStringLiteral("pipe falhou"));
    const pid_t pid = fork();
    if (pid < 0)
        throw SessionError(QStringLiteral("fork falhou"));
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(execed[1]);
    char byte;
    while (read(execed[0], &byte, 1) < 0 && errno == EINTR) { }
    close(execed[0]);
    int status = 0;
    long peakKb = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            throw SessionError(QStringLiteral("recall-report: waitpid falhou"));
        peakKb = std::max(peakKb, residentHighWaterKb(pid));
        usleep(2000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw SessionError(QStringLiteral("recall-report falhou (estado %1)").arg(status));
    const double cpu =
        double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {t.nsecsElapsed() / 1e9, cpu, peakKb / 1024.0};
}

// The planner settings the figures were taken with.
QString serverSettings(const Plant &p)
{
    const QString name = QStringLiteral("bench_settings");
    QStringList values;
    {
        QSqlDatabase db = session::openWritableConnection(p.admin, name);
        for (const char *setting : {"jit", "random_page_cost", "max_parallel_workers_per_gather", "work_mem"}) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SHOW %1").arg(QLatin1String(setting))) && q.next())
                values << QStringLiteral("%1=%2").arg(QLatin1String(setting), q.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values.join(QStringLiteral(", "));
}

// The machine's load, as uptime prints it: the timings are only as quiet as
// the machine.
QByteArray uptimeLine()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return "carga (1, 5, 15 min): " + f.readAll().split(' ').mid(0, 3).join(", ");
}

// The identifier of the plant's last slaughter record's lot: a lot of the
// last day.
double lastLot(session::GlobalLibrary &lib)
{
    QSqlQuery q(lib.connection());
    if (!q.exec(QStringLiteral("SELECT id_lote_abate FROM tulmo_pec.registro_abate WHERE id_registro_abate = "
                               "(SELECT MAX(id_registro_abate) FROM tulmo_pec.registro_abate)"))
        || !q.next())
        throw SessionError(session::errorLine(q.lastError()));
    return q.value(0).toDouble();
}

session::GlobalLibrary &openLibrary(session::GlobalLibrary &lib, const Plant &p)
{
    benchplant::openSession(lib, p.server);
    return lib;
}

// Rows summed in the program against the aggregate statement, field by
// field, for a handful of parameter sets on the 365-day plant. Returns
// false when any differs.
bool compareSources(const Plant &p365)
{
    session::GlobalLibrary lib;
    openLibrary(lib, p365);
    auto with = [](reports::RecallParameters p, auto change) {
        change(p);
        return p;
    };
    const reports::RecallParameters week = reportFor(7);
    const double lot = lastLot(lib);
    const QList<std::pair<QString, reports::RecallParameters>> sets{
        {QStringLiteral("7 dias"), week},
        {QStringLiteral("90 dias"), reportFor(90)},
        {QStringLiteral("7 dias por sequência"), with(week, [](auto &p) { p.quebraSequenciaAbate = 1; })},
        {QStringLiteral("7 dias, empresa 2"), with(week, [](auto &p) { p.codigoEmpresa = 2; })},
        {QStringLiteral("7 dias, um lote, por sequência"), with(week,
                                                                [&](auto &p) {
                                                                    p.numeroLote = lot;
                                                                    p.quebraSequenciaAbate = 1;
                                                                })},
        {QStringLiteral("7 dias, sequência 100"), with(week, [](auto &p) { p.sequenciaAbate = 100; })},
        {QStringLiteral("7 dias, base 4 dias antes do fim"),
         with(week, [](auto &p) { p.dataBase = kEndDate.addDays(-4); })},
        {QStringLiteral("30 dias de março, empresa 1, base em abril"),
         with(week,
              [](auto &p) {
                  p.dataInicial = QDate(kEndDate.year(), 3, 1);
                  p.dataFinal = QDate(kEndDate.year(), 3, 30);
                  p.dataBase = QDate(kEndDate.year(), 4, 2);
                  p.codigoEmpresa = 1;
              })},
    };
    bool same = true;
    for (const auto &[name, params] : sets) {
        const QList<QStringList> program = reportRows(lib, params, Source::Program);
        const QList<QStringList> statement = reportRows(lib, params, Source::Statement);
        QString verdict = QStringLiteral("idênticas");
        if (program != statement) {
            same = false;
            verdict = QStringLiteral("DIFERENTES (%1 / %2 linhas)").arg(program.size()).arg(statement.size());
            for (qsizetype r = 0; r < std::min(program.size(), statement.size()); ++r)
                if (program[r] != statement[r]) {
                    verdict += QStringLiteral("; linha %1:\n      programa:  %2\n      instrução: %3")
                                   .arg(r + 1)
                                   .arg(program[r].join(QLatin1Char(',')), statement[r].join(QLatin1Char(',')));
                    break;
                }
        }
        out() << "  " << name << ": " << program.size() << " linhas " << verdict << "\n";
    }
    out().flush();
    return same;
}

bool benchBackend(const QString &backend, const Plant &p31, const Plant &p365, int runs, const QString &work)
{
    ensurePlant(p31);
    ensurePlant(p365);
    const reports::RecallParameters week = reportFor(7);
    const reports::RecallParameters quarter = reportFor(90);
    const reports::RecallParameters year = reportFor(365);

    out() << "\n[" << backend << "] " << QString::fromLatin1(uptimeLine()) << "\n";
    out() << "  comparação das linhas somadas no programa com a instrução agregada (base de 365 dias):\n";
    const bool same = compareSources(p365);

    struct Figures {
        Timing program, statement;
        double least = 0, fullRead = 0;
        int rows = 0;
        qint64 rowsRead = 0;
    };
    // Medians of `runs` timings each, after one warm-up run (caches,
    // statement preparation); the two reading passes only when asked.
    auto measure = [&](const Plant &p, const reports::RecallParameters &params, bool reads, int n) {
        session::GlobalLibrary lib;
        openLibrary(lib, p);
        auto medianOf = [&](const std::function<Timing()> &timed) {
            timed();
            std::vector<double> wall, cpu;
            for (int i = 0; i < n; ++i) {
                const Timing t = timed();
                wall.push_back(t.wall);
                cpu.push_back(t.cpu);
            }
            return Timing{benchplant::median(wall), benchplant::median(cpu)};
        };
        Figures f;
        f.rowsRead = reports::RecallAggregation::run(lib.connection(), lib.backend(), params).rowsRead();
        f.program = medianOf([&] { return timeReport(lib, params, Source::Program, &f.rows); });
        f.statement = medianOf([&] { return timeReport(lib, params, Source::Statement); });
        if (reads) {
            f.least = medianOf([&] { return Timing{timeLeastWork(lib, params), 0}; }).wall;
            f.fullRead = medianOf([&] { return Timing{timeFullRead(lib, params), 0}; }).wall;
        }
        return f;
    };

    const Figures w31 = measure(p31, week, true, runs);
    const Figures w365 = measure(p365, week, true, runs);
    const Figures q365 = measure(p365, quarter, true, runs);
    // A year takes long: fewer runs, but never fewer than three, so that its
    // figure is a median and not one run's luck.
    const int yearRuns = std::max(3, runs / 3);
    const Figures y365 = measure(p365, year, false, yearRuns);
    auto file = [&](const char *name) { return QFile::encodeName(QDir(work).filePath(backend + QLatin1String(name))); };
    std::vector<ReportRun> pdfRuns, sequenceRuns;
    for (int i = 0; i < yearRuns; ++i)
        pdfRuns.push_back(runReport(p365, year, {"--pdf", file("-ano.pdf")}));
    // The longest report: the year by slaughter sequence (some 12,700
    // pages), its rows to CSV and its pages to PDF in one run.
    for (int i = 0; i < yearRuns; ++i)
        sequenceRuns.push_back(runReport(
            p365, year,
            {"--agrupamento", "1", "--csv", file("-ano-sequencia.csv"), "--pdf", file("-ano-sequencia.pdf")}));
    struct Medians {
        double seconds, cpu, peakMb;
    };
    auto medians = [](const std::vector<ReportRun> &measured) {
        std::vector<double> seconds, cpu, peaks;
        for (const ReportRun &r : measured) {
            seconds.push_back(r.seconds);
            cpu.push_back(r.cpu);
            peaks.push_back(r.peakMb);
        }
        return Medians{benchplant::median(seconds), benchplant::median(cpu), benchplant::median(peaks)};
    };
    const Medians pdf = medians(pdfRuns);
    const Medians sequence = medians(sequenceRuns);

    auto s = [](double v) { return QString::number(v, 'f', 3); };
    auto r = [](double a, double b) { return QString::number(a / b, 'f', 2); };
    auto line = [&](const QString &what, const Figures &f) {
        out() << "  " << what << ": programa " << s(f.program.wall) << " s (CPU " << s(f.program.cpu)
              << " s), instrução " << s(f.statement.wall) << " s (CPU " << s(f.statement.cpu) << " s); " << f.rows
              << " linhas de " << f.rowsRead << " lidas\n";
    };
    out() << "  medianas de " << runs << " execuções (ano: " << yearRuns << ")\n";
    if (backend == QLatin1String("postgres"))
        out() << "  servidor: " << serverSettings(p365) << "\n";
    else
        out() << "  programa: o período lido em " << QThread::idealThreadCount()
              << " partes de dias inteiros ao mesmo tempo (uma por processador)\n";
    line(QStringLiteral("relatório de 7 dias, base de 31 dias "), w31);
    line(QStringLiteral("relatório de 7 dias, base de 365 dias"), w365);
    line(QStringLiteral("relatório de 90 dias, base de 365 dias"), q365);
    line(QStringLiteral("relatório do ano, base de 365 dias"), y365);
    out() << "  razão 365/31, 7 dias:                 programa " << r(w365.program.wall, w31.program.wall)
          << ", instrução " << r(w365.statement.wall, w31.statement.wall) << " (meta <= 1,3)\n";
    out() << "  trabalho mínimo, 7 dias (365/31 dias): " << s(w365.least) << " s / " << s(w31.least) << " s\n";
    out() << "  leitura de todas as linhas do relatório (7 dias 365/31, 90 dias): " << s(w365.fullRead) << " / "
          << s(w31.fullRead) << " / " << s(q365.fullRead) << " s\n";
    out() << "  relatório / essa leitura, 7 dias (365/31) e 90 dias: programa " << r(w365.program.wall, w365.fullRead)
          << " / " << r(w31.program.wall, w31.fullRead) << " / " << r(q365.program.wall, q365.fullRead)
          << ", instrução " << r(w365.statement.wall, w365.fullRead) << " / " << r(w31.statement.wall, w31.fullRead)
          << " / " << r(q365.statement.wall, q365.fullRead) << " (meta <= 1,5)\n";
    out() << "  recall-report do ano por sequência de abate com CSV e PDF: " << s(sequence.seconds) << " s (CPU "
          << s(sequence.cpu) << " s), pico de memória " << QString::number(sequence.peakMb, 'f', 1)
          << " MB (meta < 300 MB)\n";
    out() << "  recall-report do ano com PDF: " << s(pdf.seconds) << " s (CPU " << s(pdf.cpu)
          << " s com a verificação Argon2id da entrada), pico de memória " << QString::number(pdf.peakMb, 'f', 1)
          << " MB (metas < " << (backend == QLatin1String("sqlite") ? "2" : "3") << " s, < 150 MB)\n";
    out() << "  " << QString::fromLatin1(uptimeLine()) << "\n";
    out().flush();
    return same;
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

    bool same = true;
    try {
        if (!parser.isSet(QStringLiteral("no-sqlite"))) {
            auto plant = [&](int days) {
                Plant p{
                    QStringLiteral("sqlite"), days, QDir(work).filePath(QStringLiteral("sqlite-%1").arg(days)), {}, {}};
                p.server = p.admin;
                p.settingsFile = QDir(work).filePath(QStringLiteral("sqlite-%1.txt").arg(days));
                return p;
            };
            same = benchBackend(QStringLiteral("sqlite"), plant(31), plant(365), runs, work) && same;
        }
        if (!pgUri.isEmpty()) {
            auto plant = [&](int days) {
                const benchplant::PgPlant pg = benchplant::pgPlant(pgUri, days);
                Plant p{QStringLiteral("postgres"), days, pg.admin, pg.server, {}};
                p.settingsFile = QDir(work).filePath(QStringLiteral("postgres-%1.txt").arg(days));
                return p;
            };
            same = benchBackend(QStringLiteral("postgres"), plant(31), plant(365), runs, work) && same;
        } else {
            out() << "\n[postgres] sem servidor: use --pg-uri ou RECALL_BENCH_PG_URI\n";
        }
    } catch (const SessionError &e) {
        QTextStream(stderr) << "bench_recall_query: " << e.message() << Qt::endl;
        return 1;
    }
    return same ? 0 : 3;
}
