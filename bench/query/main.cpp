// Recall query benchmark: generated plants of 31 and 365 slaughter days (two
// companies, 1,200 heads a day) on SQLite and PostgreSQL; prints medians of
// the 7-day and 90-day report, the least work a 7-day report needs, and the
// peak memory of recall-report for the 90-day report.
//
//   bench_recall_query [--work DIR] [--pg-uri URI] [--runs N] [--no-sqlite]
//
// DIR (default ./bench-query-data) keeps the generated SQLite plants between
// runs; on PostgreSQL the plants are the databases recall_bench_31 and
// recall_bench_365 of the server of --pg-uri (default: $RECALL_BENCH_PG_URI,
// then $RECALL_TEST_PG_URI; none: SQLite only), a superuser URI. Plants that
// already hold slaughter rows are reused.
#include "../common/BenchPlant.h"
#include "reports/recall/RecallQuery.h"
#include "session/GlobalLibrary.h"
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
#include <QUrl>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <sys/wait.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace recall;
using session::SessionError;

namespace {

using benchtools::kEndDate;
using benchtools::kHeadsPerDay;
using benchtools::kPassword;
using benchtools::kRolePassword;
using benchtools::kUser;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

struct Plant {
    QString backend; // "sqlite" or "postgres"
    int days = 0;
    QString admin;   // what PlantAdmin takes
    QString server;  // SERVER NAME of the settings
    QString settingsFile;
};

void runTool(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0)
        throw SessionError(QStringLiteral("%1 %2 falhou (saída %3)")
                               .arg(QFileInfo(program).fileName(), args.value(0))
                               .arg(p.exitCode()));
}

// Creates and fills the plant unless it already holds slaughter rows.
void ensurePlant(const Plant &p)
{
    bool filled = false;
    try {
        filled = session::plantHasSlaughterRows(p.admin);
    } catch (const SessionError &) {
        filled = false; // not there yet
    }
    if (!filled) {
        out() << "  gerando " << p.backend << " " << p.days << " dias (" << kHeadsPerDay << " cabeças/dia)..."
              << Qt::endl;
        QStringList init{QStringLiteral("init")};
        QStringList demo{QStringLiteral("demo")};
        // Passwords reach recall-db through its environment, never its arguments.
        const auto admin = session::splitServerPassword(p.admin);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RECALL_DB_PASSWORD"), kPassword);
        if (p.backend == QLatin1String("sqlite")) {
            QDir(p.admin).removeRecursively();
            init << p.admin;
            demo << p.admin;
        } else {
            init << QStringLiteral("--server") << admin.address;
            demo << QStringLiteral("--server") << admin.address;
            env.insert(QStringLiteral("PGPASSWORD"), admin.password);
        }
        init << QStringLiteral("--user") << kUser;
        demo << QStringLiteral("--days") << QString::number(p.days) << QStringLiteral("--heads-per-day")
             << QString::number(kHeadsPerDay) << QStringLiteral("--companies") << QStringLiteral("2");
        try {
            runTool(QStringLiteral(RECALL_DB_BIN), init, env);
        } catch (const SessionError &) {
            // An initialised but empty plant (an interrupted earlier run) is
            // filled as it is.
        }
        runTool(QStringLiteral(RECALL_DB_BIN), demo, env);
    }
    QFile f(p.settingsFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw SessionError(QStringLiteral("não foi possível gravar %1").arg(p.settingsFile));
    f.write(QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=0\r\n")
                .arg(p.server, kUser, kPassword)
                .toUtf8());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

reports::RecallParameters reportFor(int days)
{
    reports::RecallParameters p;
    p.dataFinal = kEndDate;
    p.dataInicial = kEndDate.addDays(-(days - 1));
    p.dataBase = kEndDate;
    return p;
}

// Opens the report and reads every row, as a report run does.
double timeReport(session::GlobalLibrary &lib, const reports::RecallParameters &params, int *rows)
{
    reports::RecallQuery q;
    q.setParameters(params);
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
    return t.nsecsElapsed() / 1e9;
}

// Times one statement over the 7-day range (:di, :df), reading its rows.
double timeRangeStatement(session::GlobalLibrary &lib, const reports::RecallParameters &params, const QString &text)
{
    const session::Backend &b = lib.backend();
    QSqlQuery q(lib.connection());
    q.setForwardOnly(true);
    q.prepare(text);
    q.bindValue(QStringLiteral(":di"), b.bindDateTime(params.dataInicial.startOfDay()));
    q.bindValue(QStringLiteral(":df"), b.bindDateTime(params.dataFinal.startOfDay()));
    QElapsedTimer t;
    t.start();
    if (!q.exec())
        throw SessionError(q.lastError().text());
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

RangeSql rangeSql(session::GlobalLibrary &lib)
{
    return {lib.backend().dialect() == session::Dialect::Postgres};
}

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
        + sql.lookup("tulmo_pcp.quarteio", "q", "id_registro_abate", "r.id_registro_abate")
        + QStringLiteral("WHERE ") + sql.inRange("r.data_abate");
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

// Peak resident memory (MB) of one recall-report run. Read from the child's
// own high-water mark while it runs: the rusage figure of a forked child
// also counts the parent's memory it started from.
double peakMemoryOfReport(const Plant &p, const reports::RecallParameters &params, const QString &csv)
{
    const QString fmt = QStringLiteral("dd/MM/yyyy");
    QList<QByteArray> args{QByteArray(RECALL_REPORT_BIN),
                           "--settings", QFile::encodeName(p.settingsFile),
                           "--empresa", "0",
                           "--data-inicial", params.dataInicial.toString(fmt).toUtf8(),
                           "--data-final", params.dataFinal.toString(fmt).toUtf8(),
                           "--data-base", params.dataBase.toString(fmt).toUtf8(),
                           "--csv", QFile::encodeName(csv)};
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
    while (read(execed[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(execed[0]);
    int status = 0;
    long peakKb = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            throw SessionError(QStringLiteral("recall-report: waitpid falhou"));
        peakKb = std::max(peakKb, residentHighWaterKb(pid));
        usleep(2000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw SessionError(QStringLiteral("recall-report falhou (estado %1)").arg(status));
    return peakKb / 1024.0;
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

void benchBackend(const QString &backend, const Plant &p31, const Plant &p365, int runs, const QString &work)
{
    ensurePlant(p31);
    ensurePlant(p365);
    const reports::RecallParameters week = reportFor(7);
    const reports::RecallParameters quarter = reportFor(90);

    struct Figures {
        double report = 0, least = 0, fullRead = 0;
        int rows = 0;
    };
    // Medians of `runs` timings each, after one warm-up run (caches,
    // statement preparation); the two reading passes only when asked.
    auto measure = [&](const Plant &p, const reports::RecallParameters &params, bool reads) {
        session::GlobalLibrary lib;
        lib.setDatabase(p.server);
        lib.setUserName(kUser);
        lib.setPassword(kPassword);
        lib.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("0"));
        lib.open();
        auto medianOf = [&](const std::function<double()> &timed) {
            timed();
            std::vector<double> times;
            for (int i = 0; i < runs; ++i)
                times.push_back(timed());
            return median(times);
        };
        Figures f;
        timeReport(lib, params, &f.rows);
        f.report = medianOf([&] { return timeReport(lib, params, nullptr); });
        if (reads) {
            f.least = medianOf([&] { return timeLeastWork(lib, params); });
            f.fullRead = medianOf([&] { return timeFullRead(lib, params); });
        }
        return f;
    };

    const Figures w31 = measure(p31, week, true);
    const Figures w365 = measure(p365, week, true);
    const Figures q365 = measure(p365, quarter, false);
    const double peak = peakMemoryOfReport(p365, quarter, QDir(work).filePath(backend + QStringLiteral("-90d.csv")));

    auto s = [](double v) { return QString::number(v, 'f', 3); };
    auto r = [](double a, double b) { return QString::number(a / b, 'f', 2); };
    out() << "\n[" << backend << "] medianas de " << runs << " execuções\n";
    if (backend == QLatin1String("postgres"))
        out() << "  servidor: " << serverSettings(p365) << "\n";
    out() << "  relatório de 7 dias, base de 31 dias:   " << s(w31.report) << " s (" << w31.rows << " linhas)\n";
    out() << "  relatório de 7 dias, base de 365 dias:  " << s(w365.report) << " s (" << w365.rows
          << " linhas; meta < 0,5 s)\n";
    out() << "  razão 365/31:                           " << r(w365.report, w31.report) << " (meta <= 1,3)\n";
    out() << "  trabalho mínimo, 7 dias (365/31 dias):  " << s(w365.least) << " s / " << s(w31.least) << " s\n";
    out() << "  razão relatório/trabalho mínimo:        " << r(w365.report, w365.least)
          << " (365 dias; meta <= 4)  " << r(w31.report, w31.least) << " (31 dias)\n";
    out() << "  leitura de todas as linhas do relatório, 7 dias (365/31 dias): " << s(w365.fullRead) << " s / "
          << s(w31.fullRead) << " s\n";
    out() << "    = " << r(w365.fullRead, w365.least) << " / " << r(w31.fullRead, w31.least)
          << " x trabalho mínimo; relatório = " << r(w365.report, w365.fullRead) << " / "
          << r(w31.report, w31.fullRead) << " x essa leitura\n";
    out() << "  relatório de 90 dias, base de 365 dias: " << s(q365.report) << " s (" << q365.rows << " linhas)\n";
    out() << "  pico de memória do recall-report, 90 dias: " << QString::number(peak, 'f', 1)
          << " MB (meta < 150 MB)\n";
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("work"), QStringLiteral("pasta das plantas SQLite geradas"), QStringLiteral("DIR"),
                      QStringLiteral("bench-query-data")});
    parser.addOption({QStringLiteral("pg-uri"), QStringLiteral("URI de superusuário do servidor PostgreSQL"),
                      QStringLiteral("URI")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("execuções por medida"), QStringLiteral("N"),
                      QStringLiteral("5")});
    parser.addOption({QStringLiteral("no-sqlite"), QStringLiteral("só PostgreSQL")});
    parser.process(app);

    const QString work = QDir(parser.value(QStringLiteral("work"))).absolutePath();
    QDir().mkpath(work);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    QString pgUri = parser.value(QStringLiteral("pg-uri"));
    if (pgUri.isEmpty())
        pgUri = qEnvironmentVariable("RECALL_BENCH_PG_URI");
    if (pgUri.isEmpty())
        pgUri = qEnvironmentVariable("RECALL_TEST_PG_URI");

    // The role's password is a module setting; the bench keeps its own.
    const QString moduleIni = QDir(work).filePath(QStringLiteral("module.ini"));
    {
        QFile f(moduleIni);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QStringLiteral("[role]\nname=TULMO_USER\npassword=%1\n").arg(kRolePassword).toUtf8());
    }
    qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(moduleIni));
    qputenv("RECALL_ROLE_PASSWORD", kRolePassword.toUtf8());

    try {
        if (!parser.isSet(QStringLiteral("no-sqlite"))) {
            auto plant = [&](int days) {
                Plant p{QStringLiteral("sqlite"), days, QDir(work).filePath(QStringLiteral("sqlite-%1").arg(days)), {}, {}};
                p.server = p.admin;
                p.settingsFile = QDir(work).filePath(QStringLiteral("sqlite-%1.txt").arg(days));
                return p;
            };
            benchBackend(QStringLiteral("sqlite"), plant(31), plant(365), runs, work);
        }
        if (!pgUri.isEmpty()) {
            auto plant = [&](int days) {
                QUrl url(pgUri);
                url.setPath(QStringLiteral("/recall_bench_%1").arg(days));
                Plant p{QStringLiteral("postgres"), days, url.toString(), {}, {}};
                url.setUserName({});
                url.setPassword({});
                p.server = url.toString();
                p.settingsFile = QDir(work).filePath(QStringLiteral("postgres-%1.txt").arg(days));
                return p;
            };
            benchBackend(QStringLiteral("postgres"), plant(31), plant(365), runs, work);
        } else {
            out() << "\n[postgres] sem servidor: use --pg-uri ou RECALL_BENCH_PG_URI\n";
        }
    } catch (const SessionError &e) {
        QTextStream(stderr) << "bench_recall_query: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
