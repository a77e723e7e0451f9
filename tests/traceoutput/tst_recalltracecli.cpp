// recall-trace: its command line, its refusals (those of the report window
// for each lot), its outputs written all or none, and a run on both backends.
#include "../recall/RecallRequestCases.h"
#include "tests/common/TestPlant.h"
#include "tests/common/ToolOutput.h"
#include "tests/common/WorkbookReader.h"
#include "tools/recall-trace/TraceArguments.h"
#include "session/SessionError.h"
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>

using namespace recall;
using session::SessionError;
using tools::parseRecallTraceArguments;
using tools::RecallUsageError;
using trace::TraceOutputKind;

namespace {

using Run = testtools::ShellRun;

// A script run with recall-trace as $RT, in the plant's regional settings.
Run runShell(const QString &script, const QStringList &args = {})
{
    return testtools::runShell(QStringLiteral("RT"), QStringLiteral(RECALL_TRACE_BIN), script, args);
}

// exec replaces the shell with the tool, so the exit code the tests compare is the tool's own.
// "$@" in quotes hands the arguments on unsplit: " FAZENDA 1 " arrives as one argument with its
// blanks.
Run runTrace(const QStringList &args) { return runShell(QStringLiteral("exec \"$RT\" \"$@\""), args); }

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty, the same as an empty file. Where a test has to
    // know that a file is absent it asks QFile::exists instead.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY in a helper returns from the helper alone: the test is marked failed, but the caller
    // runs on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Names, not paths, of the temporary files left directly in `dir`. They begin with a dot, so
// without QDir::Hidden the list would come back empty and the checks for leftovers would pass
// whatever was there.
QStringList temporaries(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".recall-report-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The order matters: rejectsBadArguments() takes the first six entries, three options with their
// values, to get a command line without --data-base. The tool is not run with these, only the
// parser, so c.txt need not exist.
const QByteArrayList kBase{"--settings", "c.txt", "--data-inicial", "10/03/2026", "--data-final", "11/03/2026",
                           "--data-base", "11/03/2026"};

// A parameter's whole text in "Parâmetros": a long one goes on in the
// rows below its label, cut after a list's separator.
QString parameterText(const QJsonObject &sheet, int row)
{
    QStringList pieces{testtools::workbookCell(sheet, QStringLiteral("B%1").arg(row), "v")};
    // An empty column A marks a continuation row. For row 5, a B6 beside an empty A6 is added, and
    // a label in A7 ends the loop.
    for (int r = row + 1; testtools::workbookCell(sheet, QStringLiteral("A%1").arg(r), "v").isEmpty(); ++r) {
        const QString piece = testtools::workbookCell(sheet, QStringLiteral("B%1").arg(r), "v");
        // Below the last parameter column A is empty too, so the label test alone would not end
        // the loop there; an empty B does.
        if (piece.isEmpty())
            break;
        pieces << piece;
    }
    // The cut falls after a separator, so one blank restores the text: "1000 - ...;" and "1001 -
    // ..." join to "1000 - ...; 1001 - ...".
    return pieces.join(u' ');
}

} // namespace

// Qt Test runs the private slots in the order they are declared, a slot with a _data twin once for
// each of its rows. The plants are shared between them, and tracesByOrigin(), which adds a lot to
// them, comes last.
class TstRecallTraceCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Backend name to its filled plant. An entry also tells plantSettings() that the settings file
    // of that backend has been dealt with, so it has to be added there and nowhere else.
    std::map<QString, std::unique_ptr<testplant::Plant>> m_plants;
    QMap<QString, QByteArray> m_csv; // each backend's CSV of tracesLots()

    QString path(const QString &name) const { return m_tmp.filePath(name); }

    // The report window's plant (RecallRequestCases.h) on `backend`, made
    // once; its settings file (DEFAULT COMPANY 1), or empty with the test
    // failed.
    QString plantSettings(const QString &backend)
    {
        const QString settings = path(backend + "-plant.txt");
        // The path depends on the backend name alone, so a later call gives back the same file
        // without filling a second plant.
        if (m_plants.count(backend))
            return settings;
        try {
            auto plant = testplant::create(backend);
            recalltest::fillPlant(*plant);
            writeFile(settings, plant->settingsText(QStringLiteral("1")).toUtf8());
            // Stored last: if create() or fillPlant() throws, no entry is left behind and the next
            // caller tries again instead of getting the path of a plant that was not made.
            m_plants[backend] = std::move(plant);
            return settings;
        } catch (const SessionError &e) {
            // QFAIL expands to a plain return, which does not compile in a function that returns a
            // QString, hence the direct call. The calling test is not stopped by it, so callers
            // check for an empty path themselves.
            QTest::qFail(qPrintable(e.message()), __FILE__, __LINE__);
            return {};
        }
    }

    // The same options as kBase, but with a real settings file and as strings for the process. No
    // --empresa is given, so the company is the settings file's unless a test adds the option.
    QStringList base(const QString &settings) const
    {
        return {"--settings",   settings,     "--data-inicial", "10/03/2026",
                "--data-final", "11/03/2026", "--data-base",    "11/03/2026"};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        testplant::useTestModuleSettings();
    }

    // The report's options as recall-report reads them, lots repeated (one
    // counted once) and every output kind.
    void parsesArguments()
    {
        // Mixes the two spellings, "--lote 1000" and "--lote=1001". The second 1000 is dropped and
        // the order of first mention kept, which gives {1000, 1001}.
        const auto a = parseRecallTraceArguments(kBase + QByteArrayList{"--lote", "1000", "--lote=1001", "--lote",
                                                                         "1000", "--empresa", "0", "--agrupamento",
                                                                         "1", "--pdf", "t.pdf", "--xlsx", "t.xlsx",
                                                                         "--csv", "t.csv"});
        QCOMPARE(a.settingsFile, QByteArray("c.txt"));
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(a.lotes, (std::vector<qint64>{1000, 1001}));
        // Without --lote the command line is still accepted, since names of suppliers or farms
        // choose the lots; the lot list then stays empty.
        const auto byOrigin = parseRecallTraceArguments(
            kBase + QByteArrayList{"--pecuarista", "Ana", "--propriedade", "Sítio", "--pecuarista=Zé", "--csv", "t.csv"});
        QVERIFY(byOrigin.lotes.empty());
        QCOMPARE(byOrigin.pecuaristas, (QStringList{QStringLiteral("Ana"), QStringLiteral("Zé")}));
        QCOMPARE(byOrigin.propriedades, QStringList{QStringLiteral("Sítio")});
        QCOMPARE(a.outputs, (QList<tools::TraceOutput>{{TraceOutputKind::Pdf, "t.pdf"},
                                                       {TraceOutputKind::Xlsx, "t.xlsx"},
                                                       {TraceOutputKind::Csv, "t.csv"}}));
        // A request covers one lot, the one passed in, while the other options are copied from the
        // command line. The dates are still text at this point, as typed.
        const auto ask = a.ask(4, 1001);
        QCOMPARE(ask.empresa, std::optional<qint64>(0));
        QCOMPARE(ask.lote, 1001.0);
        QCOMPARE(ask.agrupamento, 1);
        QCOMPARE(ask.dataBase, QStringLiteral("11/03/2026"));
    }

    void rejectsBadArguments_data()
    {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QString>("says");
        // A valid output, added to the rows that are not about outputs, so that a row is refused
        // for its own reason and not for want of a file to write.
        const QByteArrayList out{"--csv", "o.csv"};
        QTest::newRow("no lot") << kBase + out << "--lote: informe ao menos um lote";
        // 0 means every lot to the report; a trace names its lots.
        QTest::newRow("lot 0") << kBase + out + QByteArrayList{"--lote", "0"} << "--lote: 0 não é um lote";
        QTest::newRow("lot not a number") << kBase + out + QByteArrayList{"--lote", "12a"}
                                          << "--lote: ATENÇÃO! Lote inválido: \"12a\"";
        // The first lot is good, so this row shows that a later value is checked as well.
        QTest::newRow("lot with a fraction") << kBase + out + QByteArrayList{"--lote", "1000", "--lote", "7.5"}
                                             << "--lote: ATENÇÃO! Lote inválido";
        QTest::newRow("no output") << kBase + QByteArrayList{"--lote", "1000"}
                                   << "nenhuma saída pedida: informe --xlsx ou --csv ou --pdf";
        QTest::newRow("output twice") << kBase + out + QByteArrayList{"--lote", "1", "--csv", "p.csv"}
                                      << "--csv: informado mais de uma vez";
        QTest::newRow("recall-report's output") << kBase + out + QByteArrayList{"--lote", "1", "--archive", "a.raf"}
                                                << "--archive: opção desconhecida";
        // mid(0, 6) keeps --settings, --data-inicial and --data-final with their values and drops
        // --data-base.
        QTest::newRow("missing base date") << kBase.mid(0, 6) + out + QByteArrayList{"--lote", "1"}
                                           << "--data-base: argumento obrigatório ausente";
        // Spelled out instead of built on kBase, because a second --data-inicial would be a
        // repeated option and not a wrong period.
        QTest::newRow("end before start")
            << QByteArrayList{"--settings", "c.txt",       "--data-inicial", "12/03/2026", "--data-final",
                              "11/03/2026", "--data-base", "11/03/2026",     "--lote",     "1"}
                   + out
            << "--data-inicial: ATENÇÃO! A Data Inicial deverá ser menor";
        // Two blanks are a value, but not a name. The next row's "--propriedade=" has no value at
        // all and gets a different message.
        QTest::newRow("blank supplier") << kBase + out + QByteArrayList{"--pecuarista", "  "}
                                        << "--pecuarista: informe um nome";
        QTest::newRow("blank farm") << kBase + out + QByteArrayList{"--lote", "1", "--propriedade="}
                                    << "--propriedade: valor vazio";
        // An option takes one value, so 1001 after "--lote 1" is not read as a second lot.
        QTest::newRow("stray argument") << kBase + out + QByteArrayList{"--lote", "1", "1001"}
                                        << "\"1001\": argumento inesperado";
    }

    void rejectsBadArguments()
    {
        QFETCH(QByteArrayList, args);
        QFETCH(QString, says);
        try {
            parseRecallTraceArguments(args);
            // Reached when the parser returns normally. An exception of another type is not caught
            // here and fails the test too.
            QFAIL("accepted");
        } catch (const RecallUsageError &e) {
            QVERIFY2(e.message().startsWith(says) || e.message().contains(says), qPrintable(e.message()));
        }
    }

    // Bad arguments: status 2 with the usage; --help says how the CSV reads.
    void usageAndHelp()
    {
        const QString out = path("usage.csv");
        // none.txt is not created by the test: the message about --lote shows that the arguments
        // are judged before a missing settings file is complained of.
        Run r = runTrace({"--settings", path("none.txt"), "--data-inicial", "10/03/2026", "--data-final",
                          "11/03/2026", "--data-base", "11/03/2026", "--csv", out});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith("recall-trace: --lote") && r.err.contains("Uso: recall-trace"), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
        // --help works without the required options, and its text goes to standard output, whereas
        // the usage after a mistake goes to standard error.
        r = runTrace({"--help"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("\"Seção\"")) && r.out.contains("--lote"), qPrintable(r.out));
    }

    // The requests the report window refuses, each lot checked as the
    // report checks its lot: status 2, the option named, the window's words,
    // no file. (A trace always names a lot: where the table asks for every
    // lot, lot 1000 stands in; a sequence without a lot cannot be asked.)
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
        if (lot == QLatin1String("0") && sequence != QLatin1String("0"))
            QSKIP("a trace has a lot");
        const QString settings = plantSettings(backend);
        QVERIFY(!settings.isEmpty());
        const QString out = path(backend + "-refused.xlsx");
        // The rows of one backend share this name. A file left by an earlier row would make the
        // check at the end fail for the wrong reason.
        QFile::remove(out);
        // A good lot first: the refused one still stops the whole run.
        const Run r = runTrace({"--settings", settings, "--empresa", QString::number(empresa), "--data-inicial", from,
                                "--data-final", to, "--data-base", base, "--lote", "1000", "--lote",
                                lot == QLatin1String("0") ? QStringLiteral("1000") : lot, "--sequencia", sequence,
                                "--xlsx", out});
        QCOMPARE(r.exitCode, 2);
        // The table gives the report's field, and optionOf() turns it into the option's name, so
        // the same rows serve the window and the command line. The text must read as option,
        // colon, then the window's words.
        QVERIFY2(r.err.contains(tools::optionOf(field) + QStringLiteral(": ") + says), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }

    // Outputs refused before any work, naming what they would have
    // replaced: the run's inputs, each other, what is no regular file.
    void refusesOutputs()
    {
        const QString settings = plantSettings(QStringLiteral("sqlite"));
        QVERIFY(!settings.isEmpty());
        // Read before the first case, to show afterwards that naming the settings file as an
        // output has not changed a byte of it.
        const QByteArray settingsText = readAll(settings);
        const QString fresh = path("fresh.pdf");
        // For sqlite this is used as a folder, the one that holds tulmo.db; that is why the test
        // runs on this backend alone.
        const QString plantDir = m_plants.at(QStringLiteral("sqlite"))->adminServer;
        // `args` go after the common options and one lot; each text in `says` must appear
        // somewhere in standard error, in no set order.
        struct Case {
            const char *tag;
            QStringList args;
            QStringList says;
        };
        // The cases are valid apart from their outputs. In "same path twice" the file does not
        // exist yet, so the clash has to be found from the paths given, and the check after the
        // run shows that neither output created it.
        const QList<Case> cases{
            {"settings file", {"--xlsx", settings}, {"--xlsx", settings, "--settings"}},
            {"plant file", {"--csv", plantDir + "/tulmo.db"}, {"tulmo.db", plantDir}},
            {"same path twice", {"--csv", fresh, "--pdf", fresh}, {"--csv", "--pdf", "mesmo arquivo"}},
            {"folder", {"--pdf", m_tmp.path()}, {"é uma pasta"}},
            {"device", {"--csv", "/dev/full"}, {"/dev/full", "não é um arquivo comum"}},
        };
        for (const Case &c : cases) {
            const Run r = runTrace(base(settings) + QStringList{"--lote", "1000"} + c.args);
            QVERIFY2(r.exitCode == 2, qPrintable(QStringLiteral("%1: exit %2, %3").arg(c.tag).arg(r.exitCode).arg(r.err)));
            for (const QString &text : c.says)
                QVERIFY2(r.err.contains(text), qPrintable(QStringLiteral("%1: no \"%2\" in %3").arg(c.tag, text, r.err)));
            QVERIFY2(readAll(settings) == settingsText, c.tag);
            QVERIFY2(!QFile::exists(fresh), c.tag);
            // Looks in both folders the cases aim at, the test's own and the plant's. It runs
            // after each case, so a leftover is reported under the tag of the case that made it.
            QVERIFY2(temporaries(m_tmp.path()).isEmpty() && temporaries(plantDir).isEmpty(), c.tag);
        }
    }

    // A disk with room for the CSV but not the PDF: status 1, "disco cheio"
    // and the path, both old files as they were, no temporary file.
    void fullDiskLeavesOldOutputs()
    {
        const QString settings = plantSettings(QStringLiteral("sqlite"));
        QVERIFY(!settings.isEmpty());
        // A trial run of the same unshare options. Mounting needs root, which -r gives inside a
        // new user namespace, and some systems do not allow that.
        if (runShell("unshare -rm true").exitCode != 0)
            QSKIP("no user namespaces here to mount a small file system");
        const QString full = path("full");
        // The mount point has to exist before the mount. Outside the namespace the folder stays
        // empty.
        QVERIFY(QDir().mkpath(full));
        // The mount is visible only in the new namespace and goes away with it, so the files must
        // be printed by the same inner shell and no unmount is needed. The word sh before "$@"
        // fills $0, which makes the settings file $1 and the folder $2. Exit 99 sets a failed
        // mount apart from the tool's own status.
        const Run r = runShell(
            "exec unshare -rm /bin/sh -c 'S=$1; D=$2; mount -t tmpfs -o size=16k tmpfs \"$D\" || exit 99; "
            "echo old-csv > \"$D/t.csv\"; echo old-pdf > \"$D/t.pdf\"; "
            "\"$RT\" --settings \"$S\" --data-inicial 10/03/2026 --data-final 11/03/2026 --data-base 11/03/2026 "
            "--lote 1000 --csv \"$D/t.csv\" --pdf \"$D/t.pdf\"; echo \"exit=$?\"; "
            "cat \"$D/t.csv\" \"$D/t.pdf\"; ls -A \"$D\"' sh \"$@\"",
            {settings, full});
        // Standard output in the script's order: the tool's status, both old contents, then the
        // folder's listing. ls -A shows dot files too, so a leftover temporary file would add a
        // line and break the comparison.
        QVERIFY2(r.out == QStringLiteral("exit=1\nold-csv\nold-pdf\nt.csv\nt.pdf\n"), qPrintable(r.out + r.err));
        // The message names the PDF. The CSV had been given room, yet its old text is still there,
        // so no output is put in place before the others are written.
        QVERIFY2(r.err.contains(QStringLiteral("disco cheio ao gravar \"%1/t.pdf\"").arg(full)), qPrintable(r.err));
    }

    // Two lots traced on each backend into all three outputs, put in place
    // together; each output read back holds the lots.
    void tracesLots_data() { testplant::addBackendRows(); }
    void tracesLots()
    {
        QFETCH(QString, backend);
        const QString settings = plantSettings(backend);
        QVERIFY(!settings.isEmpty());
        const QString xlsx = path(backend + ".xlsx"), csv = path(backend + ".csv"), pdf = path(backend + ".pdf");
        // An earlier CSV is in the way, so the run must replace it; were it left alone, the check
        // of the first heading below would fail on "old".
        writeFile(csv, "old\n");
        const Run r = runTrace(base(settings)
                               + QStringList{"--lote", "1000", "--lote", "1001", "--xlsx", xlsx, "--csv", csv, "--pdf",
                                             pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        const QJsonObject book = testtools::readWorkbook(xlsx);
        const QStringList sheets = book[QStringLiteral("sheets")].toVariant().toStringList();
        QCOMPARE(sheets.size(), 8);
        QCOMPARE(sheets.front(), QStringLiteral("Parâmetros"));
        const QJsonObject params = book[QStringLiteral("Parâmetros")].toObject();
        QCOMPARE(testtools::workbookCell(params, QStringLiteral("B1"), "v"), QStringLiteral("1 - ( 01) Frigorífico Um"));
        QCOMPARE(testtools::workbookCell(params, QStringLiteral("B8"), "v"), QStringLiteral("1000, 1001"));
        // Row 5 describes the chosen lots and may be long enough to go on in the rows below,
        // unlike the short list of numbers in B8.
        const QString lotText = parameterText(params, 5);
        QVERIFY2(lotText.startsWith(QStringLiteral("1000 - ")) && lotText.contains(QStringLiteral("; 1001 - ")),
                 qPrintable(lotText));

        const QByteArray csvText = readAll(csv);
        // The escapes are the UTF-8 bytes of "Seção". As the text must start with them, nothing
        // comes before the heading, not even a byte order mark.
        QVERIFY2(csvText.startsWith("Se\xc3\xa7\xc3\xa3o,"), csvText.left(80).constData());
        // Lot 1000: records 1 and 2, weighed and labelled; lot 1001: record
        // 3 unweighed and 6 weighed and labelled.
        QMap<QString, QStringList> records; // section -> "Registro de abate" of its lines
        const QList<QByteArray> lines = csvText.split('\n');
        const QList<QByteArray> head = lines.front().trimmed().split(',');
        // The column is found by its heading, not by a fixed place. indexOf gives -1 for a missing
        // heading, and 0 is the section's own column, so a usable index is above 0.
        const qsizetype record = head.indexOf("Registro de abate");
        QVERIFY(record > 0);
        for (const QByteArray &line : lines.mid(1)) {
            const QList<QByteArray> fields = line.trimmed().split(','); // the first fields are never quoted here
            // The piece after the last line break is empty and splits into a single field; the
            // size test skips it and keeps fields[record] within range.
            if (fields.size() > record)
                records[QString::fromUtf8(fields[0])] << QString::fromUtf8(fields[record]);
        }
        // Record 3 was not weighed or labelled, so it is among the animals and not among the
        // labels.
        QCOMPARE(records.value(QStringLiteral("Animais")), (QStringList{"1", "2", "3", "6"}));
        QCOMPARE(records.value(QStringLiteral("Etiquetas")), (QStringList{"1", "2", "6"}));
        // One line for each of the two lots.
        QCOMPARE(records.value(QStringLiteral("Conferência")).size(), 2);
        // The listed records sum to the report; the inconsistencies listed
        // (both weighed lots have more halves than carcass pieces) are
        // said on standard error.
        QVERIFY2(!r.err.contains(QStringLiteral("não fecha")), qPrintable(r.err));
        // The number announced is compared with the lines in the CSV, not with a constant, so the
        // message and the file have to agree. A section without lines counts as 0.
        QVERIFY2(r.err.contains(QStringLiteral("recall-trace: %1 registro(s) impossível(is) de conciliar")
                                    .arg(records.value(QStringLiteral("Inconsistências")).size())),
                 qPrintable(r.err));
        // Both backends list the same records the same way.
        if (m_csv.contains(QStringLiteral("sqlite")) && backend != QLatin1String("sqlite"))
            QCOMPARE(csvText, m_csv.value(QStringLiteral("sqlite")));
        // Set after the comparison, for the backend that runs next. If the sqlite text is not
        // there yet, for example when a single row is run, no comparison is made.
        m_csv[backend] = csvText;

        // -layout keeps words in their places on the page, and "-" sends the text to standard
        // output instead of to a file.
        const QString text =
            testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("Rastreamento de Lotes - Recall")));
        QVERIFY(text.contains(QStringLiteral("Frigorífico Um")));
        QVERIFY(text.contains(QStringLiteral("Página 1 de")));
        // The same four records as the CSV's "Animais" lines: 1, 2, 3 and 6.
        QVERIFY(text.contains(QStringLiteral("Animais - 4 registros")));
        QCOMPARE(temporaries(m_tmp.path()), QStringList());
    }

    // Lots chosen by origin: names compared without case, accents or the
    // blanks around them; a farm name two suppliers share takes both and
    // says so; supplier and farm together take that supplier's farm; a name
    // with no lot of the company and dates is status 2 with the closest
    // names, and nothing written. Lot 4000 (10/03, company 1) comes from
    // Antônia Sá's "Fazenda 1", the name of Pecuarista 1's farm.
    void tracesByOrigin_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lots"); // Parâmetros' "Lote", or what standard error says
        // Both backends get the same rows with the same expected texts, so a difference in how
        // they compare accents or case shows as a failure of one of them.
        for (const char *b : {"sqlite", "postgres"}) {
            const QString be = QString::fromLatin1(b);
            // The expected order is 1000, 4000, 1001, so the lots are not sorted by number. The
            // note in parentheses follows the last lot.
            QTest::addRow("%s shared farm", b)
                << be << QStringList{"--propriedade", " FAZENDA 1 "} << 0
                << "1000 - Pecuarista 1 - Fazenda 1; 4000 - Antônia Sá - Fazenda 1; 1001 - Pecuarista 1 - Fazenda 1"
                   " (propriedade de mais de um pecuarista: Fazenda 1: Antônia Sá, Pecuarista 1)";
            // The supplier narrows the shared farm to one lot, and the note about several
            // suppliers goes away with the others.
            QTest::addRow("%s supplier's farm", b)
                << be << QStringList{"--pecuarista", "antonia sa", "--propriedade", "fazenda 1"} << 0
                << "4000 - Antônia Sá - Fazenda 1";
            // A lot given by number is added to those found by name, not filtered by them: 2000
            // stays although it is Pecuarista 2's. --empresa 0 lets lots of both companies into
            // one run.
            QTest::addRow("%s lot and supplier", b)
                << be << QStringList{"--lote", "2000", "--pecuarista", "ANTÔNIA SÁ", "--empresa", "0"} << 0
                << "2000 - Pecuarista 2 - Fazenda 2; 4000 - Antônia Sá - Fazenda 1";
            // Names must be equal once case, accents and outer blanks are set aside. A merely
            // similar name is offered as a suggestion and selects nothing.
            QTest::addRow("%s unknown supplier", b)
                << be << QStringList{"--pecuarista", "Antonia Souza"} << 2
                << "recall-trace: Pecuarista não encontrado nos lotes da empresa e das datas informadas: "
                   "Antonia Souza. Nomes mais próximos: Antônia Sá; Pecuarista 1";
            // Fazenda 2 is company 2's: not a farm of company 1's lots.
            QTest::addRow("%s farm of another company", b)
                << be << QStringList{"--propriedade", "Fazenda 2"} << 2
                << "recall-trace: Propriedade rural não encontrada nos lotes da empresa e das datas informadas: "
                   "Fazenda 2. Nomes mais próximos: Fazenda 1";
            // Supplier 1 has lots, but none from Fazenda 3, so the answer lists the supplier's own
            // farms instead of the closest names.
            QTest::addRow("%s supplier without that farm", b)
                << be << QStringList{"--pecuarista", "Pecuarista 1", "--propriedade", "Fazenda 3", "--empresa", "0"} << 2
                << "recall-trace: Propriedade rural sem lote do pecuarista informado: Fazenda 3. Propriedades "
                   "do pecuarista: Fazenda 1";
            // Pecuarista 1 does have lots from Fazenda 1, but Pecuarista 2 brings none, and one
            // name without a lot is enough to refuse the run.
            QTest::addRow("%s supplier with none of the farms", b)
                << be
                << QStringList{"--pecuarista", "Pecuarista 1", "--pecuarista", "Pecuarista 2", "--propriedade",
                               "Fazenda 1", "--empresa", "0"}
                << 2 << "recall-trace: Pecuarista sem lote das propriedades informadas: Pecuarista 2";
        }
    }
    void tracesByOrigin()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, names);
        QFETCH(int, status);
        QFETCH(QString, lots);
        const QString settings = plantSettings(backend);
        QVERIFY(!settings.isEmpty());
        // Valid only after plantSettings() has succeeded: operator[] on an unknown backend would
        // add an empty pointer.
        testplant::Plant &plant = *m_plants[backend];
        // The rows of one backend share its plant, so the extra lot goes in once; later rows find
        // it there.
        if (!m_originAdded.contains(backend)) {
            m_originAdded << backend;
            // The rows are linked from the order down: order 400 holds the supplier and the farm,
            // lot 4000 points to that order, and the slaughter record 40 points to the lot. They
            // go in in that order, so that what a row refers to is already there.
            plant.insert(QStringLiteral("tulmo_pec.ordem_compra_gado"),
                         {{"id_ordem_compra_gado", 400},
                          {"id_linha_producao", 10},
                          {"codigo_empresa", 1},
                          {"nome_pecuarista", QStringLiteral("Antônia Sá")},
                          {"propriedade_rural", QStringLiteral("Fazenda 1")}});
            plant.insert(QStringLiteral("tulmo_pec.lote_abate"),
                         {{"id_lote_abate", 4000}, {"numero_lote", 40}, {"id_ordem_compra_gado", 400}});
            // The date, 10/03/2026, and company 1 put the lot inside the period and default
            // company of base(). The record has no weighing, and the lot is still found.
            plant.insert(QStringLiteral("tulmo_pec.registro_abate"), {{"id_registro_abate", 40},
                                                                       {"data_abate", testplant::at("2026-03-10")},
                                                                       {"sequencia_abate", 9},
                                                                       {"id_carcaca_pesagem", recalltest::null},
                                                                       {"id_especie", 1},
                                                                       {"id_lote_abate", 4000},
                                                                       {"codigo_empresa", 1},
                                                                       {"motivo_desclassificacao", recalltest::null}});
        }
        const QString xlsx = path(backend + "-origin.xlsx");
        QFile::remove(xlsx);
        const Run r = runTrace(base(settings) + names + QStringList{"--xlsx", xlsx});
        QCOMPARE(r.exitCode, status);
        if (status != 0) {
            // For a refused run `lots` holds the start of standard error, the tool's name
            // included; what follows it is left open.
            QVERIFY2(r.err.startsWith(lots), qPrintable(r.err));
            QVERIFY(!QFile::exists(xlsx));
            return;
        }
        const QJsonObject params = testtools::readWorkbook(xlsx)[QStringLiteral("Parâmetros")].toObject();
        QCOMPARE(parameterText(params, 5), lots);
        // The warning must be on standard error exactly when the workbook carries the note, so
        // rows without a shared farm also check that it is absent.
        QCOMPARE(r.err.contains(QStringLiteral("propriedade de mais de um pecuarista")), lots.contains(u"(propriedade"));
    }

private:
    // Backends whose plant already holds lot 4000.
    QStringList m_originAdded;
};

// The guiless main creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TstRecallTraceCli)
#include "tst_recalltracecli.moc"
