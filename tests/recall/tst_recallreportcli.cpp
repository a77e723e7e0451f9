// recall-report: its command line, and the CSV it writes for one hand-made
// plant on both backends, compared byte for byte with the expected file.
#include "tests/common/TestPlant.h"
#include "tests/common/ToolOutput.h"
#include "RecallRequestCases.h"
#include "tools/recall-report/RecallReportArguments.h"
#include "session/SessionError.h"
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace recall;
using session::SessionError;
using testplant::at;
using tools::parseRecallReportArguments;
using tools::RecallUsageError;

namespace {

const QVariant null;

// Two companies, one species whose name needs quoting, a weighed carcass
// with a label, a quartering into a shipped entry lot, and two unweighed
// records (one at 10:30), slaughtered on `first` (05/03/2024 unless told).
void fill(testplant::Plant &f, const QDate &first = QDate(2024, 3, 5))
{
    const QByteArray day = first.toString(Qt::ISODate).toLatin1();
    const QByteArray next = first.addDays(1).toString(Qt::ISODate).toLatin1();
    auto when = [](const QByteArray &text) { return at(text.constData()); };
    f.clear();
    for (int c = 1; c <= 2; ++c) {
        f.insert("tulmo_fis.empresa", {{"codigo_empresa", c}, {"razao_social", QStringLiteral("Empresa %1").arg(c)}});
        f.insert("tulmo_pcp.linha_producao", {{"id_linha_producao", 10 * c}, {"codigo_empresa", c}});
        f.insert("tulmo_pec.ordem_compra_gado", {{"id_ordem_compra_gado", 100 * c},
                                                 {"id_linha_producao", 10 * c},
                                                 {"codigo_empresa", c},
                                                 {"nome_pecuarista", QStringLiteral("JOÃO %1").arg(c)},
                                                 {"propriedade_rural", QStringLiteral("FAZENDA %1").arg(c)}});
        f.insert("tulmo_pec.lote_abate",
                 {{"id_lote_abate", 1000 * c}, {"numero_lote", 6 + c}, {"id_ordem_compra_gado", 100 * c}});
    }
    f.insert("tulmo_pec.especie_gado", {{"id_especie_gado", 1},
                                        {"descricao", QStringLiteral("BOI \"GORDO\", CAPÃO")},
                                        {"pesagem", "B"},
                                        {"etiqueta_quarteio", null}});
    f.insert(
        "tulmo_pec.especie_gado",
        {{"id_especie_gado", 2}, {"descricao", QStringLiteral("SUÍNO")}, {"pesagem", "U"}, {"etiqueta_quarteio", "U"}});
    f.insert("tulmo_ven.produto", {{"sequencial_produto", 50}, {"descricao", "QUARTO"}, {"tipo_classificacao", "CCO"}});

    f.insert("tulmo_pec.carcaca_pesagem", {{"id_carcaca_pesagem", 501},
                                           {"id_lote_abate", 1000},
                                           {"id_especie_gado", 1},
                                           {"peso1", 120.5},
                                           {"peso2", 121.25}});
    auto record = [&](int id, const QByteArray &slaughtered, int seq, QVariant carcass, int species, int lot, int company) {
        f.insert("tulmo_pec.registro_abate", {{"id_registro_abate", id},
                                              {"data_abate", when(slaughtered)},
                                              {"sequencia_abate", seq},
                                              {"id_carcaca_pesagem", carcass},
                                              {"id_especie", species},
                                              {"id_lote_abate", lot},
                                              {"codigo_empresa", company},
                                              {"motivo_desclassificacao", null}});
    };
    record(1, day, 1, 501, 1, 1000, 1);
    record(2, day + " 10:30:00", 2, null, 2, 1000, 1);
    record(3, day, 3, null, 1, 2000, 2);
    f.insert("tulmo.posicao_etiqueta", {{"id_posicao_etiqueta", 1},
                                        {"tipo", "G"},
                                        {"operacao", "E"},
                                        {"id", 501},
                                        {"data_abate", when(day)},
                                        {"id_especie_gado", 1},
                                        {"id_linha_producao", 10},
                                        {"id_lote_abate", 1000},
                                        {"numero_lote", 7},
                                        {"peso", 241.75},
                                        {"quantidade", 2}});
    f.insert("tulmo_ven.item_pedido_lote", {{"id_item_pedido_lote", 1}, {"peso", 118.1}});
    f.insert("tulmo_pcp.lote_entrada",
             {{"id_lote_entrada", 1}, {"id_item_pedido_lote", 1}, {"peso", 119.5}, {"quantidade", 1}, {"expedido", 1}});
    f.insert("tulmo_pcp.quarteio", {{"id_quarteio", 1},
                                    {"id_lote_entrada", 1},
                                    {"id_registro_abate", 1},
                                    {"id_carcaca_pesagem", 501},
                                    {"banda", 1},
                                    {"sequencial_produto", 50},
                                    {"data_movimentacao", when(next + " 08:00:00")},
                                    {"data_estorno", null}});
}

// What recall-report must write for fill() from its first day to the next,
// base the day after, all companies, by lot.
QByteArray expectedCsv(const QString &user, const QDate &first = QDate(2024, 3, 5))
{
    const QString text = QStringLiteral(
        "DATA_ABATE,ID_ESPECIE_GADO,DESCRICAO_ESPECIE,PESO_ABATE,QTDE_ABATE,QTDE_CABECAS,PESO_PRODUCAO,"
        "QTDE_PRODUCAO,QTDE_EXPEDIDO,PESO_EXPEDIDO,PESO_DESOSSA,QTDE_DESOSSA,PESO_QUEBRA,SALDO_QTDE_QUARTOS,"
        "SALDO_PESO_QUARTOS,P_DATA_BASE,P_DATA_INICIAL,P_DATA_FINAL,USUARIO,PESO_ABATE_QUARTEADO,"
        "QTDE_ABATE_QUARTEADO,DESC_PESO_ABATE_QUARTEADO,SIF,CODIGO_EMPRESA,QUANTIDADE_NAO_QUARTEADO,"
        "PESO_NAO_QUARTEADO,NUMERO_LOTE,DESCRICAO_LOTE,SEQUENCIA_ABATE,SALDO_PESO_ABATE,SALDO_QTDE_ABATE,"
        "SALDO_PESO_ABATE_GERAL,SALDO_QTDE_ABATE_GERAL,CORTE_PESO_ABATE,CORTE_QTDE_ABATE\r\n"
        "2024-03-05,1,\"BOI \"\"GORDO\"\", CAPÃO\",241.75,2,1,119.5,1,1,118.1,0,0,-1.4,0,1,"
        "2024-03-07,2024-03-05,2024-03-06,%1,120.5,1,120.5,05032024ØØØØ,1,1,121.25,7,7,,"
        "121.25,1,122.25,1,119.5,1\r\n"
        "2024-03-05 10:30:00,2,SUÍNO,0,0,1,0,0,0,0,0,0,0,0,0,"
        "2024-03-07,2024-03-05,2024-03-06,%1,0,0,0,05032024ØØØØ,1,0,0,7,7,,"
        "0,0,0,0,0,0\r\n"
        "2024-03-05,1,\"BOI \"\"GORDO\"\", CAPÃO\",0,0,1,0,0,0,0,0,0,0,0,0,"
        "2024-03-07,2024-03-05,2024-03-06,%1,0,0,0,05032024ØØØØ,2,0,0,8,8,,"
        "0,0,0,0,0,0\r\n");
    QString shifted = text.arg(user);
    for (int d = 0; d < 3; ++d) {
        const QDate from = QDate(2024, 3, 5).addDays(d), to = first.addDays(d);
        shifted.replace(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
            .replace(from.toString(u"ddMMyyyy"), to.toString(u"ddMMyyyy"));
    }
    return shifted.toUtf8();
}

struct Run {
    int exitCode = -1;
    QString err;
};

// `timeZone`: the program's TZ, the test's own when empty.
Run runReport(const QStringList &args, const QString &timeZone = {})
{
    QProcess p;
    // The Brazilian regional settings, as at the plant.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    if (!timeZone.isEmpty())
        env.insert(QStringLiteral("TZ"), timeZone);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RECALL_REPORT_BIN), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The staged files a run writes beside its targets.
QStringList temporaries(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".recall-report-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// A shell script run with recall-report as $RR, in the plant's regional
// settings: for paths that are not text and for file systems of its own.
using Shell = testtools::ShellRun;

Shell runShell(const QString &script, const QStringList &args = {})
{
    return testtools::runShell(QStringLiteral("RR"), QStringLiteral(RECALL_REPORT_BIN), script, args);
}

} // namespace

class TstRecallReportCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

    QString path(const QString &name) const { return m_tmp.filePath(name); }

    // The report window's plant (RecallRequestCases.h) on `backend`, made
    // once; its settings file (DEFAULT COMPANY 1), or empty with the test
    // failed.
    std::map<QString, std::unique_ptr<testplant::Plant>> m_windowPlants;
    QString windowPlantSettings(const QString &backend)
    {
        const QString settings = path(backend + "-window-plant.txt");
        if (m_windowPlants.count(backend))
            return settings;
        try {
            auto plant = testplant::create(backend);
            recalltest::fillPlant(*plant);
            writeFile(settings, plant->settingsText(QStringLiteral("1")).toUtf8());
            m_windowPlants[backend] = std::move(plant);
            return settings;
        } catch (const SessionError &e) {
            QTest::qFail(qPrintable(e.message()), __FILE__, __LINE__);
            return {};
        }
    }

    // fill() on a fresh SQLite plant; null, with the test failed, when it
    // cannot be made.
    std::unique_ptr<testplant::Plant> filledPlant()
    {
        try {
            auto plant = testplant::create(QStringLiteral("sqlite"));
            fill(*plant);
            return plant;
        } catch (const SessionError &e) {
            QTest::qFail(qPrintable(e.message()), __FILE__, __LINE__);
            return nullptr;
        }
    }

    QStringList reportArgs(const QString &settings, const QString &out) const
    {
        return {"--settings", settings,      "--data-inicial", "05/03/2024", "--data-final",
                "06/03/2024", "--data-base", "07/03/2024",     "--csv",      out};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        testplant::useTestModuleSettings();
    }

    void parsesArguments()
    {
        const auto a =
            parseRecallReportArguments({"--settings", "c.txt", "--data-inicial", "01/03/2024", "--data-final",
                                        "05/03/2024", "--data-base=06/03/2024", "--csv", "out.csv"});
        QCOMPARE(a.settingsFile, QByteArray("c.txt"));
        QVERIFY(!a.empresa.has_value());
        QCOMPARE(a.outputs, (QList<tools::ReportOutput>{{tools::OutputKind::Csv, "out.csv"}}));
        // Defaults: all lots, all sequences, by lot; no --empresa: the
        // session's company.
        const auto p = a.ask(4);
        QCOMPARE(p.empresa, std::optional<qint64>(4));
        QCOMPARE(p.dataInicial, QStringLiteral("01/03/2024"));
        QCOMPARE(p.dataFinal, QStringLiteral("05/03/2024"));
        QCOMPARE(p.dataBase, QStringLiteral("06/03/2024"));
        QCOMPARE(p.lote, 0.0);
        QCOMPARE(p.sequencia, 0.0);
        QCOMPARE(p.agrupamento, 0);

        const auto b = parseRecallReportArguments({"--settings=c.txt", "--empresa=0", "--data-inicial", "01/03/2024",
                                                   "--data-final", "01/03/2024", "--data-base", "01/03/2024", "--lote",
                                                   "1000", "--sequencia=3", "--agrupamento", "1", "--csv", "o.csv"});
        const auto q = b.ask(4);
        QCOMPARE(q.empresa, std::optional<qint64>(0));
        QCOMPARE(q.lote, 1000.0);
        QCOMPARE(q.sequencia, 3.0);
        QCOMPARE(q.agrupamento, 1);
    }

    void rejectsBadArguments_data()
    {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QString>("named");
        const QByteArrayList base{"--settings", "c.txt",       "--data-inicial", "01/03/2024", "--data-final",
                                  "05/03/2024", "--data-base", "06/03/2024",     "--csv",      "o.csv"};
        auto replaced = [&](const QByteArray &option, const QByteArray &value) {
            QByteArrayList a = base;
            a[a.indexOf(option) + 1] = value;
            return a;
        };
        QTest::newRow("impossible date") << replaced("--data-inicial", "31/02/2024") << "--data-inicial";
        QTest::newRow("ISO date") << replaced("--data-base", "2024-03-06") << "--data-base";
        // Pointed at the start date, as the window's focus is.
        QTest::newRow("end before start") << replaced("--data-final", "29/02/2024") << "--data-inicial";
        QTest::newRow("lot past 15 digits") << base + QByteArrayList{"--lote", "1e15"} << "--lote";
        QTest::newRow("lot with a fraction") << base + QByteArrayList{"--lote", "1000.5"} << "--lote";
        QTest::newRow("lot not a number") << base + QByteArrayList{"--lote", "abc"} << "--lote";
        QTest::newRow("company with comma") << base + QByteArrayList{"--empresa", "1,5"} << "--empresa";
        // Company codes are read as recall-host reads them: whole, decimal, 32-bit.
        QTest::newRow("company hexadecimal") << base + QByteArrayList{"--empresa", "0x10"} << "--empresa";
        QTest::newRow("company past 32 bits") << base + QByteArrayList{"--empresa", "4294967296"} << "--empresa";
        // The rule is said in the user's own letters, not as UTF-8 read byte by byte.
        QTest::newRow("company past 31 bits")
            << base + QByteArrayList{"--empresa", "2147483648"} << QStringLiteral("um número inteiro");
        QTest::newRow("company fraction") << base + QByteArrayList{"--empresa", "12.5"} << "--empresa";
        QTest::newRow("sequence infinite") << base + QByteArrayList{"--sequencia", "inf"} << "--sequencia";
        QTest::newRow("grouping 2") << base + QByteArrayList{"--agrupamento", "2"} << "--agrupamento";
        QTest::newRow("missing base date") << base.mid(0, 6) + base.mid(8) << "--data-base";
        QTest::newRow("missing value") << base + QByteArrayList{"--lote"} << "--lote";
        QTest::newRow("value is an option") << base + QByteArrayList{"--lote", "--sequencia", "1"} << "--lote";
        QTest::newRow("unknown option") << base + QByteArrayList{"--formato", "x"} << "--formato";
        QTest::newRow("repeated") << base + QByteArrayList{"--lote", "1", "--lote", "2"} << "--lote";
        QTest::newRow("no output") << base.mid(0, 8) << "--csv";
        QTest::newRow("stray argument") << base + QByteArrayList{"extra"} << "extra";
    }

    void rejectsBadArguments()
    {
        QFETCH(QByteArrayList, args);
        QFETCH(QString, named);
        try {
            parseRecallReportArguments(args);
            QFAIL("accepted");
        } catch (const RecallUsageError &e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
    }

    // Bad arguments: status 2, the argument named, no file written.
    void usageErrorExitsTwo()
    {
        const QString out = path("usage.csv");
        const Run r = runReport({"--settings", path("none.txt"), "--data-inicial", "31/02/2024", "--data-final",
                                 "05/03/2024", "--data-base", "06/03/2024", "--csv", out});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--data-inicial") && r.err.contains("Uso:"), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
        const Run help = runReport({"--help"});
        QCOMPARE(help.exitCode, 0);
    }

    // The CSV as expected on both backends, which agree byte for byte;
    // without --empresa the session's company (DEFAULT COMPANY) counts.
    void writesCsvExactly_data() { testplant::addBackendRows(); }

    void writesCsvExactly()
    {
        QFETCH(QString, backend);
        try {
            auto plant = testplant::create(backend);
            fill(*plant);
            const QString settings = path(backend + ".txt");
            writeFile(settings, plant->settingsText(QStringLiteral("2")).toUtf8());

            const QString out = path(backend + ".csv");
            const Run r = runReport(reportArgs(settings, out) + QStringList{"--empresa", "0"});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(readAll(out), expectedCsv(plant->user));
            QCOMPARE(temporaries(m_tmp.path()), QStringList());

            // DEFAULT COMPANY=2 is the session's company: only company 2's row.
            const QString own = path(backend + "-own.csv");
            const Run s = runReport(reportArgs(settings, own));
            QVERIFY2(s.exitCode == 0, qPrintable(s.err));
            const QList<QByteArray> lines = readAll(own).split('\n');
            QCOMPARE(lines.size(), 3); // header, one row, the empty rest
            QVERIFY(lines[1].contains(",8,8,,"));
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // In São Paulo time, 04/11/2018 had no midnight (daylight saving began
    // at 00:00). Its records keep their date, and a range starting or
    // ending that day finds them, on both backends.
    void daysWithoutLocalMidnight_data() { testplant::addBackendRows(); }

    void daysWithoutLocalMidnight()
    {
        QFETCH(QString, backend);
        try {
            const QDate gap(2018, 11, 4);
            auto plant = testplant::create(backend);
            fill(*plant, gap);
            const QString settings = path(backend + "-gap.txt");
            writeFile(settings, plant->settingsText(QStringLiteral("2")).toUtf8());
            const QString zone = QStringLiteral("America/Sao_Paulo");

            const QString out = path(backend + "-gap.csv");
            const Run r = runReport({"--settings", settings, "--empresa", "0", "--data-inicial", "04/11/2018",
                                     "--data-final", "05/11/2018", "--data-base", "06/11/2018", "--csv", out},
                                    zone);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(readAll(out), expectedCsv(plant->user, gap));

            // Ending that day: as in a zone without daylight saving.
            QByteArray ending[2];
            for (int z = 0; z < 2; ++z) {
                const QString file = path(backend + QStringLiteral("-gap-end%1.csv").arg(z));
                const Run e = runReport({"--settings", settings, "--empresa", "0", "--data-inicial", "03/11/2018",
                                         "--data-final", "04/11/2018", "--data-base", "06/11/2018", "--csv", file},
                                        z == 0 ? zone : QStringLiteral("UTC"));
                QVERIFY2(e.exitCode == 0, qPrintable(e.err));
                ending[z] = readAll(file);
            }
            QVERIFY(ending[0].contains("\r\n2018-11-04,1,"));
            QCOMPARE(ending[0], ending[1]);
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // The laid-out report: PDF and archive beside the CSV, with the page
    // header the report window would write, lot totals when grouping by
    // sequence, and nothing written when a parameter is refused.
    void writesPdfAndArchive()
    {
        try {
            auto plant = testplant::create(QStringLiteral("sqlite"));
            fill(*plant);
            const QString settings = path("pdf.txt");
            writeFile(settings, plant->settingsText(QStringLiteral("1")).toUtf8());
            const QStringList base{"--settings", settings,      "--data-inicial", "05/03/2024", "--data-final",
                                   "06/03/2024", "--data-base", "07/03/2024",     "--empresa",  "1"};

            const QString pdf = path("r.pdf"), raf = path("r.raf"), csv = path("r.csv"), xlsx = path("r.xlsx");
            Run r = runReport(base
                              + QStringList{"--lote", "1000", "--sequencia", "1", "--agrupamento", "1", "--pdf", pdf,
                                            "--archive", raf, "--csv", csv, "--xlsx", xlsx});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QVERIFY(QFileInfo(raf).size() > 0);
            QVERIFY(QFileInfo(csv).size() > 0);
            // The workbook: the report as printed, the rows, and the parameters
            // as the page header states them.
            const QString printedSheet = testtools::toolOutput("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
            QVERIFY2(printedSheet.contains(QStringLiteral("Produzidos")) && printedSheet.contains("<v>241.75</v>")
                         && printedSheet.contains(QStringLiteral("1000 - JOÃO 1 - FAZENDA 1")),
                     qPrintable(printedSheet.left(2000)));
            const QString rowsSheet = testtools::toolOutput("unzip", {"-p", xlsx, "xl/worksheets/sheet2.xml"});
            QVERIFY2(rowsSheet.contains("DATA_ABATE") && rowsSheet.contains("<v>241.75</v>"),
                     qPrintable(rowsSheet.left(2000)));
            const QString paramSheet = testtools::toolOutput("unzip", {"-p", xlsx, "xl/worksheets/sheet3.xml"});
            QVERIFY2(paramSheet.contains(QStringLiteral("1000 - JOÃO 1 - FAZENDA 1")), qPrintable(paramSheet));

            QProcess info;
            info.start("pdfinfo", {pdf});
            QVERIFY(info.waitForFinished());
            const QString meta = QString::fromUtf8(info.readAllStandardOutput());
            QVERIFY2(meta.contains(QRegularExpression("Creator:\\s+VALDRIMO Software\\n")), qPrintable(meta));
            QVERIFY2(meta.contains(QRegularExpression("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts \\(A4\\)")),
                     qPrintable(meta));

            QProcess text;
            text.start("pdftotext", {"-layout", pdf, "-"});
            QVERIFY(text.waitForFinished());
            const QString page = QString::fromUtf8(text.readAllStandardOutput());
            for (const QString &expected :
                 {QStringLiteral("Relatório Recall"), QStringLiteral("R210"),
                  QStringLiteral("Empresa: 1 - ( 01) Empresa 1"), QStringLiteral("Lote: 1000 - JOÃO 1 - FAZENDA 1"),
                  QStringLiteral("Sequência: 1 - 05/03/2024"), QStringLiteral("Data Abate: 05/03/2024"),
                  QStringLiteral("Data Base Produção: 07/03/2024"), QStringLiteral("Rastreabilidade: 05032024ØØØØ"),
                  QStringLiteral("VALDRIMO Software")})
                QVERIFY2(page.contains(expected), qPrintable(expected + "\n" + page));
            // Detail line, lot total and day total of the one carcass.
            QCOMPARE(page.count(QStringLiteral("241,75")), 3);

            // A lot that does not exist: refused, and no file is written.
            const QString none = path("none.pdf");
            r = runReport(base + QStringList{"--lote", "999", "--pdf", none});
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.contains(QStringLiteral("Lote não encontrado")), qPrintable(r.err));
            QVERIFY(!QFile::exists(none));

            // An unwritable destination fails before the database is read.
            r = runReport(base + QStringList{"--pdf", path("missing-folder/r.pdf")});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(QStringLiteral("missing-folder")), qPrintable(r.err));
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Outputs refused before any work, each naming what it would have
    // replaced; nothing is written and every file stays as it was.
    void refusesOutputs()
    {
        const auto plant = filledPlant();
        if (!plant)
            return;
        const QString dir = path("refuse");
        QVERIFY(QDir().mkpath(dir));
        const QString settings = dir + "/conn.txt";
        const QByteArray settingsText = plant->settingsText(QStringLiteral("1")).toUtf8();
        writeFile(settings, settingsText);
        const QString module = qEnvironmentVariable("RECALL_MODULE_SETTINGS");
        writeFile(module, "[role]\nname=TULMO_USER\n");
        const QString link = dir + "/hard-link.txt";
        QCOMPARE(::link(QFile::encodeName(settings).constData(), QFile::encodeName(link).constData()), 0);
        const QString fifo = dir + "/fifo";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString old = dir + "/old.csv";
        writeFile(old, "old\n");
        const QString plantDir = plant->adminServer;
        const QString fresh = dir + "/fresh.csv";
        const QString readOnly = dir + "/read-only.csv";
        writeFile(readOnly, "ro\n");
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The user's PostgreSQL password file, though this plant is embedded.
        const QByteArray savedHome = qgetenv("HOME"), savedPassFile = qgetenv("PGPASSFILE");
        const bool hadPassFile = qEnvironmentVariableIsSet("PGPASSFILE");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            hadPassFile ? qputenv("PGPASSFILE", savedPassFile) : qunsetenv("PGPASSFILE");
        });
        qputenv("HOME", QFile::encodeName(dir));
        qunsetenv("PGPASSFILE");
        const QString pgpass = dir + "/.pgpass";
        writeFile(pgpass, "*:*:*:ana:senha\n");

        struct Case {
            const char *tag;
            QStringList args;
            int exit;
            QStringList says;
        };
        const QList<Case> cases{
            // The run's own inputs: the passwords and the plant would be lost.
            {"settings file", {"--csv", settings}, 2, {"--csv", settings, "--settings"}},
            {"module settings file", {"--pdf", module}, 2, {"--pdf", module, "configurações do módulo"}},
            {"hard link to the settings", {"--csv", link}, 2, {link, settings}},
            {"plant file", {"--archive", plantDir + "/tulmo.db"}, 2, {"tulmo.db", plantDir}},
            {"password file", {"--csv", pgpass}, 2, {pgpass, "senhas do PostgreSQL"}},
            {"new file in the plant folder", {"--csv", plantDir + "/new.csv"}, 2, {"new.csv", plantDir}},
            // Two outputs on one file: one would silently replace the other.
            {"same path twice", {"--csv", fresh, "--pdf", fresh}, 2, {"--csv", "--pdf", "mesmo arquivo"}},
            {"workbook over the settings", {"--xlsx", settings}, 2, {"--xlsx", settings, "--settings"}},
            {"same file, two spellings", {"--csv", old, "--archive", dir + "/./old.csv"}, 2, {"mesmo arquivo"}},
            {"new file, two spellings", {"--csv", fresh, "--pdf", dir + "/../refuse/fresh.csv"}, 2, {"mesmo arquivo"}},
            // Not regular files: a device node or a FIFO is never replaced.
            {"device", {"--csv", "/dev/full"}, 2, {"/dev/full", "não é um arquivo comum"}},
            {"fifo", {"--pdf", fifo}, 2, {fifo, "não é um arquivo comum"}},
            {"folder", {"--csv", dir}, 2, {"é uma pasta"}},
            // A name ending in a slash names no file, whether or not it exists.
            {"missing name ending in a slash", {"--csv", dir + "/x.csv/"}, 2, {"x.csv/", "termina em \"/\""}},
            // Its owner made it read-only: kept so even by root, who could write it.
            {"read-only file", {"--xlsx", readOnly}, 2, {readOnly, "somente leitura"}},
        };
        const QStringList base{"--settings",   settings,     "--data-inicial", "05/03/2024",
                               "--data-final", "06/03/2024", "--data-base",    "07/03/2024"};
        for (const Case &c : cases) {
            const Run r = runReport(base + c.args);
            QVERIFY2(r.exitCode == c.exit,
                     qPrintable(QStringLiteral("%1: exit %2, %3").arg(c.tag).arg(r.exitCode).arg(r.err)));
            for (const QString &text : c.says)
                QVERIFY2(r.err.contains(text),
                         qPrintable(QStringLiteral("%1: no \"%2\" in %3").arg(c.tag, text, r.err)));
            QVERIFY2(readAll(settings) == settingsText, c.tag);
            QVERIFY2(readAll(module) == "[role]\nname=TULMO_USER\n", c.tag);
            QVERIFY2(readAll(old) == "old\n", c.tag);
            QVERIFY2(readAll(pgpass) == "*:*:*:ana:senha\n", c.tag);
            QVERIFY2(readAll(readOnly) == "ro\n", c.tag);
            QVERIFY2(!QFile::exists(fresh) && !QFile::exists(plantDir + "/new.csv"), c.tag);
            QVERIFY2(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo), c.tag);
            QVERIFY2(temporaries(dir).isEmpty() && temporaries(plantDir).isEmpty(), c.tag);
        }
        struct stat st;
        QVERIFY(::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));
        QFile::resize(module, 0); // the fixture's empty file again
    }

    // Another user's file is refused before anything is written, also in a
    // folder anyone may write to (renaming over it there would fail after
    // the run's other outputs were already in place), and so is the user's
    // own read-only file; root replacing another user's file gives it back
    // its owner. The runs act as "nobody" on a copy of the plant it may use.
    void refusesOtherUsersFiles()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        const auto plant = filledPlant();
        if (!plant)
            return;
        QTemporaryDir shared;
        QVERIFY(shared.isValid());
        const QString dir = shared.path();
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QString plantCopy = dir + "/plant", settings = dir + "/conn.txt";
        const QString own = dir + "/own", sticky = dir + "/sticky";
        const QString keep = own + "/keep.csv", rootFile = own + "/root.pdf", readOnly = own + "/ro.csv";
        const QString foreign = sticky + "/F.xlsx";
        writeFile(settings, plant->settingsText(QStringLiteral("1")).replace(plant->adminServer, plantCopy).toUtf8());
        const Shell setup = runShell(
            "set -e; D=$1; cp -a \"$2\" \"$D/plant\"; mkdir \"$D/own\" \"$D/sticky\"; chmod 1777 \"$D/sticky\"; "
            "echo old > \"$D/own/keep.csv\"; echo ro > \"$D/own/ro.csv\"; chmod 444 \"$D/own/ro.csv\"; "
            "chown -R 65534:65534 \"$D/plant\" \"$D/own\"; "
            "echo root > \"$D/own/root.pdf\"; echo root > \"$D/sticky/F.xlsx\"; chmod 644 \"$D/conn.txt\"",
            {dir, plant->adminServer});
        QVERIFY2(setup.exitCode == 0, qPrintable(setup.err));

        const QStringList base{"--settings",   settings,     "--data-inicial", "05/03/2024",
                               "--data-final", "06/03/2024", "--data-base",    "07/03/2024"};
        struct Case {
            const char *tag;
            QStringList args;
            QStringList says;
        };
        const QList<Case> cases{
            {"another user's file in a sticky folder, after one that may be replaced",
             {"--csv", keep, "--xlsx", foreign},
             {"--xlsx", foreign, "pertence a outro usuário (root)"}},
            {"root's file in the user's folder", {"--pdf", rootFile}, {rootFile, "pertence a outro usuário (root)"}},
            {"the user's own read-only file", {"--csv", readOnly}, {readOnly, "somente leitura"}},
        };
        auto owner = [](const QString &file) {
            struct stat st;
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? qint64(st.st_uid) : -1;
        };
        for (const Case &c : cases) {
            const Shell r =
                runShell("exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$RR\" \"$@\"", base + c.args);
            QVERIFY2(r.exitCode == 2,
                     qPrintable(QStringLiteral("%1: exit %2, %3").arg(c.tag).arg(r.exitCode).arg(r.err)));
            for (const QString &text : c.says)
                QVERIFY2(r.err.contains(text),
                         qPrintable(QStringLiteral("%1: no \"%2\" in %3").arg(c.tag, text, r.err)));
            QVERIFY2(readAll(keep) == "old\n" && readAll(readOnly) == "ro\n", c.tag);
            QVERIFY2(readAll(rootFile) == "root\n" && readAll(foreign) == "root\n", c.tag);
            QVERIFY2(owner(rootFile) == 0 && owner(foreign) == 0, c.tag);
            QVERIFY2(temporaries(own).isEmpty() && temporaries(sticky).isEmpty(), c.tag);
        }

        // Root replaces nobody's file: still nobody's, with its own mode.
        const Run r = runReport(base + QStringList{"--csv", keep});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(readAll(keep).startsWith("DATA_ABATE,"));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(keep).constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
        QCOMPARE(st.st_mode & 07777, 0644u);
    }

    // A parameter that names nothing is refused the same way whatever the
    // outputs, on both backends, and nothing is written.
    void refusesMissingLotForEveryOutput_data() { testplant::addBackendRows(); }

    void refusesMissingLotForEveryOutput()
    {
        QFETCH(QString, backend);
        try {
            auto plant = testplant::create(backend);
            fill(*plant);
            const QString settings = path(backend + "-nolot.txt");
            writeFile(settings, plant->settingsText(QStringLiteral("1")).toUtf8());
            const QStringList base{"--settings",   settings,     "--data-inicial", "05/03/2024",
                                   "--data-final", "06/03/2024", "--data-base",    "07/03/2024"};
            const QList<std::pair<QStringList, QString>> refusals{
                {{"--lote", "999"}, QStringLiteral("Lote não encontrado!")},
                {{"--empresa", "77"}, QStringLiteral("--empresa: ATENÇÃO! A empresa 77 não existe")},
            };
            for (const auto &[parameter, says] : refusals)
                for (const char *option : {"--csv", "--pdf", "--archive", "--xlsx"}) {
                    const QString out = path(backend + "-nolot.out");
                    const Run r = runReport(base + parameter + QStringList{option, out});
                    const QString tag = parameter.join(' ') + ' ' + option;
                    QVERIFY2(r.exitCode == 2 && r.err.contains(says), qPrintable(tag + ": " + r.err));
                    QVERIFY2(!QFile::exists(out), qPrintable(tag));
                }
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Written whole, kept as the file system's bytes, with the permissions a
    // new file gets (or the old file had), through a symbolic link; a full
    // disk says so, and leaves every old output as it was.
    void writesOutputsInPlace()
    {
        const auto plant = filledPlant();
        if (!plant)
            return;
        const QString dir = path("place");
        QVERIFY(QDir().mkpath(dir));
        const QString settings = dir + "/conn.txt";
        writeFile(settings, plant->settingsText(QStringLiteral("1")).toUtf8());
        const QString args = QStringLiteral("--settings \"$S\" --data-inicial 05/03/2024 --data-final 06/03/2024 "
                                            "--data-base 07/03/2024");

        // A name that is not UTF-8 (Latin-1 "relatório") under a UTF-8 locale.
        Shell r = runShell("S=$1; cd \"$2\"; umask 027; \"$RR\" " + args
                               + " --csv \"$(printf 'relat\\363rio.csv')\" && ls -l \"$(printf 'relat\\363rio.csv')\"",
                           {settings, dir});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Listed under its own bytes, with 0666 less the umask.
        QVERIFY2(r.out.startsWith("-rw-r----- "), qPrintable(r.out));
        runShell("rm \"$1/$(printf 'relat\\363rio.csv')\"", {dir}); // Qt could not spell it to remove it
        QCOMPARE(temporaries(dir), QStringList());

        // An existing file keeps its mode; a link is written through and stays a link.
        const QString target = dir + "/target.csv", link = dir + "/link.csv";
        writeFile(target, "old\n");
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::link(target, link));
        r = runShell("S=$1; \"$RR\" " + args + " --csv \"$2\"", {settings, link});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(readAll(target).startsWith("DATA_ABATE,"));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, 0600u);
        QCOMPARE(temporaries(dir), QStringList());

        // A disk with room for the CSV but not the PDF: both old files stay.
        if (runShell("unshare -rm true").exitCode != 0)
            QSKIP("no user namespaces here to mount a small file system");
        const QString full = dir + "/full";
        QVERIFY(QDir().mkpath(full));
        r = runShell("exec unshare -rm /bin/sh -c 'S=$1; D=$2; mount -t tmpfs -o size=16k tmpfs \"$D\" || exit 99; "
                     "echo old-csv > \"$D/r.csv\"; echo old-pdf > \"$D/r.pdf\"; "
                     "\"$RR\" "
                         + args
                         + " --csv \"$D/r.csv\" --pdf \"$D/r.pdf\"; echo \"exit=$?\"; "
                           "cat \"$D/r.csv\" \"$D/r.pdf\"; ls -A \"$D\"; "
                           "head -c 4096 /dev/zero > \"$D/filler\"; \"$RR\" "
                         + args + " --xlsx \"$D/r.xlsx\"; echo \"exit=$?\"; ls -A \"$D\"' sh \"$@\"",
                     {settings, full});
        QVERIFY2(!r.out.isEmpty(), qPrintable(r.err));
        const QString expected =
            QStringLiteral("exit=1\nold-csv\nold-pdf\nr.csv\nr.pdf\nexit=1\nfiller\nr.csv\nr.pdf\n");
        QVERIFY2(r.out == expected, qPrintable(r.out + r.err));
        for (const char *name : {"r.pdf", "r.xlsx"})
            QVERIFY2(r.err.contains(QStringLiteral("disco cheio ao gravar \"%1/%2\"").arg(full, QLatin1String(name))),
                     qPrintable(r.err));
    }

    // A signal at any moment leaves the old outputs or the new ones, never
    // one of each, and no temporary file.
    void signalLeavesOldOrNewOutputs()
    {
        const auto plant = filledPlant();
        if (!plant)
            return;
        const QString dir = path("signal");
        QVERIFY(QDir().mkpath(dir));
        const QString settings = dir + "/conn.txt", csv = dir + "/r.csv", pdf = dir + "/r.pdf";
        writeFile(settings, plant->settingsText(QStringLiteral("1")).toUtf8());
        for (const int delayMs : {30, 120, 250, 400, 700}) {
            writeFile(csv, "old\n");
            writeFile(pdf, "old\n");
            QProcess p;
            p.start(QStringLiteral(RECALL_REPORT_BIN),
                    {"--settings", settings, "--data-inicial", "05/03/2024", "--data-final", "06/03/2024",
                     "--data-base", "07/03/2024", "--csv", csv, "--pdf", pdf});
            QVERIFY(p.waitForStarted());
            QThread::msleep(delayMs);
            p.terminate();
            QVERIFY(p.waitForFinished(60000));
            const bool csvOld = readAll(csv) == "old\n", pdfOld = readAll(pdf) == "old\n";
            QVERIFY2(csvOld == pdfOld, qPrintable(QStringLiteral("after %1 ms: csv %2, pdf %3")
                                                      .arg(delayMs)
                                                      .arg(csvOld ? "old" : "new", pdfOld ? "old" : "new")));
            QVERIFY2(temporaries(dir).isEmpty(), qPrintable(temporaries(dir).join(' ')));
        }
    }

    // The requests the report window refuses (RecallRequestCases.h), on the
    // window's plant: status 2, the option named, the window's words, no
    // file.
    void refusedRequests_data() { recalltest::addRefusedRequestRows(); }
    void refusedRequests()
    {
        QFETCH(QString, backend);
        QFETCH(qint64, empresa);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, base);
        QFETCH(QString, lot);
        QFETCH(QString, sequence);
        QFETCH(QString, says);
        QFETCH(reports::RecallField, field);
        const QString settings = windowPlantSettings(backend);
        QVERIFY(!settings.isEmpty());
        const QString out = path(backend + "-refused.csv");
        const Run r = runReport({"--settings", settings, "--empresa", QString::number(empresa), "--data-inicial", from,
                                 "--data-final", to, "--data-base", base, "--lote", lot, "--sequencia", sequence,
                                 "--csv", out});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(tools::optionOf(field) + QStringLiteral(": ") + says), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }

    // No record in the range: the header-only CSV, status 0, and standard
    // error says no record matched.
    void emptyResultSaysSo_data() { testplant::addBackendRows(); }
    void emptyResultSaysSo()
    {
        QFETCH(QString, backend);
        const QString settings = windowPlantSettings(backend);
        QVERIFY(!settings.isEmpty());
        const QString out = path(backend + "-empty.csv");
        const Run r = runReport({"--settings", settings, "--data-inicial", "06/01/2025", "--data-final", "06/01/2025",
                                 "--data-base", "06/01/2025", "--csv", out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(reports::noRecordsText()), qPrintable(r.err));
        QCOMPARE(readAll(out).count('\n'), 1);
    }

    // A refused login: status 1 with the reason; an existing file at OUT is
    // left as it was and no temporary file remains.
    void databaseErrorExitsOne()
    {
        const QString settings = path("wrong.txt");
        writeFile(
            settings,
            QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ninguem\r\nPASSWORD=x\r\n").arg(path("no-plant")).toUtf8());
        const QString out = path("kept.csv");
        writeFile(out, "old contents\n");
        const Run r = runReport(reportArgs(settings, out));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("no-plant")), qPrintable(r.err));
        QCOMPARE(readAll(out), QByteArray("old contents\n"));
        QCOMPARE(temporaries(m_tmp.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstRecallReportCli)
#include "tst_recallreportcli.moc"
