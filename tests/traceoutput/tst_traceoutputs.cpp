// The trace's outputs on a hand-made trace: the workbook read back with
// openpyxl, the CSV with Python's csv reader, the pages through the engine's
// page model and pdftotext, and files written through the module's rules.
#include "reports/trace/TraceColumns.h"
#include "reports/traceoutput/TraceOutputs.h"
#include "reports/traceoutput/TracePages.h"
#include "files/Inputs.h"
#include "files/StagedFile.h"
#include "tests/common/ToolOutput.h"
#include "tests/common/WorkbookReader.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

using namespace recall;
using namespace recall::trace;

namespace {

const QVariant missing;

QVariant id(qint64 v) { return QVariant::fromValue(v); }

// A text the CSV must quote (separator, quote, line break) and the page must
// wrap.
const QString kAwkward = QStringLiteral("Pesagens; \"A\", B\nsegunda linha");

// A trace of two lots: two animals (one half missing), a quarter with a
// reversed moment and an awkward text, whole-number order items, and
// `labels` label positions (a long section).
RecallTrace sampleTrace(int labels = 2)
{
    RecallTrace t;
    t.parameters.codigoEmpresa = 1;
    t.parameters.dataInicial = QDate(2024, 3, 5);
    t.parameters.dataFinal = QDate(2024, 3, 6);
    t.parameters.dataBase = QDate(2024, 3, 7);
    t.lots = {1000, 2000};
    t.header = {QStringLiteral("1 - FRIGORÍFICO TESTE"), QStringLiteral("2 lotes: 1000, 2000"),
                QStringLiteral("0 - <Todas>")};
    for (TraceSectionId s : {TraceSectionId::Origem, TraceSectionId::Animais, TraceSectionId::Quartos,
                             TraceSectionId::ItensPedido, TraceSectionId::Etiquetas, TraceSectionId::Conferencia,
                             TraceSectionId::Inconsistencias})
        t.sections.push_back(emptySection(s));
    auto &animais = t.sections[1].rows;
    animais.push_back({id(1000), id(7), QDate(2024, 3, 5), id(1), id(1), QStringLiteral("BOI"), id(1), id(501),
                       120.5, 121.25, missing, QStringLiteral("Inteira"), QStringLiteral("Quarteada")});
    animais.push_back({id(2000), id(8), QDate(2024, 3, 6), id(3), id(2), QStringLiteral("BOI"), id(1), id(502), 100.0,
                       missing, QStringLiteral("Contusão"), QStringLiteral("Inteira"), missing});
    t.sections[2].rows.push_back({id(1000), id(1), id(1), id(1), QDateTime(QDate(2024, 3, 6), QTime(8, 0)),
                                  QDateTime(QDate(2024, 3, 6), QTime(9, 30, 15)), QStringLiteral("QUARTO"), id(50),
                                  QStringLiteral("CCO"),
                                  id(1), 119.5, 1.0, QStringLiteral("Expedido"), id(1), missing, kAwkward,
                                  QStringLiteral("Expedidos")});
    t.sections[3].rows.push_back({id(1), 118.0, QStringLiteral("1"), 119.0, 1.0, QStringLiteral("Sim"),
                                  QStringLiteral("1000")});
    t.sections[3].rows.push_back({id(2), 90.0, QStringLiteral("2, 3"), 91.0, 2.0, QStringLiteral("Não"),
                                  QStringLiteral("1000")});
    for (int i = 0; i < labels; ++i)
        t.sections[4].rows.push_back({QDate(2024, 3, 5), id(7), id(1000), QStringLiteral("BOI"), id(1),
                                      id(100001 + i), id(1), id(1), 241.75, 2.0, 1.0});
    return t;
}

// The CSV as Python's csv module reads it: rows of fields.
QList<QStringList> readCsv(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv,json,sys\n"
                            "print(json.dumps(list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))))"),
             path});
    p.waitForFinished(60000);
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &f : row.toArray())
            fields << f.toString();
        rows << fields;
    }
    return rows;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of a page, top to bottom and left to right.
QStringList textsOf(const rpt::Page &page)
{
    QStringList out;
    for (const rpt::TextItem &t : page.texts)
        out << t.text;
    return out;
}

// pdftotext's pages (it ends each with a form feed).
QStringList pdfPages(const QString &pdf)
{
    QStringList pages = testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf,
                                                                            QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.pop_back();
    return pages;
}

constexpr double kBodyBottom = 210.0 - 6.35;
constexpr double kRightEdge = 297.0 - 6.35;

} // namespace

class TstTraceOutputs : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString path(const QString &name) const { return m_tmp.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    // A sheet per section after the parameters, typed cells under bold
    // headings, frozen and filtered, and totals that follow the filter.
    void workbook()
    {
        const QString file = path("trace.xlsx");
        writeTrace(sampleTrace(), TraceOutputKind::Xlsx, file);
        const QJsonObject book = testtools::readWorkbook(file);
        QCOMPARE(book[QStringLiteral("sheets")].toVariant().toStringList(),
                 (QStringList{"Parâmetros", "Origem", "Animais", "Quartos e lotes de entrada", "Itens de pedido",
                              "Etiquetas", "Conferência", "Inconsistências"}));
        auto cell = [](const QJsonObject &sheet, const char *ref, const char *what) {
            return testtools::workbookCell(sheet, QLatin1String(ref), what);
        };

        const QJsonObject params = book[QStringLiteral("Parâmetros")].toObject();
        QCOMPARE(cell(params, "A1", "v"), QStringLiteral("Empresa"));
        QCOMPARE(cell(params, "B1", "v"), QStringLiteral("1 - FRIGORÍFICO TESTE"));
        QCOMPARE(cell(params, "B2", "v"), QStringLiteral("2024-03-05T00:00:00")); // a date cell
        QCOMPARE(cell(params, "B2", "f"), QStringLiteral("dd/mm/yyyy"));
        QCOMPARE(cell(params, "B4", "v"), QStringLiteral("2024-03-07T00:00:00"));
        QCOMPARE(cell(params, "B7", "v"), QStringLiteral("Por Lote"));
        QCOMPARE(cell(params, "B8", "v"), QStringLiteral("1000, 2000"));

        const QJsonObject animais = book[QStringLiteral("Animais")].toObject();
        QCOMPARE(animais[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        QCOMPARE(animais[QStringLiteral("filter")].toString(), QStringLiteral("A1:M3")); // headings and rows
        QCOMPARE(cell(animais, "C1", "v"), QStringLiteral("Data de abate"));
        struct Expect {
            const char *ref, *value, *type, *format;
        };
        // Identifiers whole, weights with decimals, days as dates, texts as
        // texts, a missing value an empty cell.
        const Expect cells[] = {
            {"A2", "1000", "int", "0"},
            {"C2", "2024-03-05T00:00:00", "datetime", "dd/mm/yyyy"},
            {"I2", "120.5", "float", "#,##0.00"},
            {"F2", "BOI", "str", "General"},
            {"J3", "", "", ""},
            {"K3", "Contusão", "str", "General"},
            // Under the rows: "Total", and a SUBTOTAL of the column's rows.
            {"A4", "Total", "str", "General"},
            {"I4", "=SUBTOTAL(109,I2:I3)", "str", "#,##0.00"},
            {"J4", "=SUBTOTAL(109,J2:J3)", "str", "#,##0.00"},
        };
        for (const Expect &e : cells) {
            QVERIFY2(cell(animais, e.ref, "v") == QString::fromUtf8(e.value), e.ref);
            if (*e.type && e.ref[0] != 'I' && e.ref[0] != 'J')
                QVERIFY2(cell(animais, e.ref, "t") == QLatin1String(e.type), e.ref);
            QVERIFY2(cell(animais, e.ref, "f") == QLatin1String(e.format) || !*e.value, e.ref);
        }
        QVERIFY(cell(animais, "H4", "v").isEmpty()); // an identifier is never summed

        const QJsonObject quartos = book[QStringLiteral("Quartos e lotes de entrada")].toObject();
        QCOMPARE(cell(quartos, "F2", "v"), QStringLiteral("2024-03-06T09:30:15"));
        QCOMPARE(cell(quartos, "F2", "f"), QStringLiteral("dd/mm/yyyy hh:mm:ss"));
        QCOMPARE(cell(quartos, "P2", "v"), kAwkward);
        // Weights read in kilograms with two decimals even when whole;
        // whole quantities read whole.
        const QJsonObject itens = book[QStringLiteral("Itens de pedido")].toObject();
        QCOMPARE(cell(itens, "B2", "f"), QStringLiteral("#,##0.00"));
        QCOMPARE(cell(itens, "E2", "f"), QStringLiteral("#,##0"));
        // A section with no row: its headings, filtered, and no total line.
        const QJsonObject vazia = book[QStringLiteral("Inconsistências")].toObject();
        QCOMPARE(vazia[QStringLiteral("rows")].toInt(), 1);
        QCOMPARE(vazia[QStringLiteral("filter")].toString(), QStringLiteral("A1:E1"));
    }

    // A trace of thousands of lots: the lot lists of "Parâmetros" go on
    // over the rows below, whole and in order; a text past what a cell
    // holds is cut with a word that says so; the pages' header names the
    // count and as many lots as fit.
    void thousandsOfLots()
    {
        RecallTrace t = sampleTrace();
        QStringList ids, texts;
        t.lots.clear();
        for (int i = 0; i < 5000; ++i) {
            t.lots.push_back(100000 + 7 * i);
            ids << QString::number(t.lots.back());
            texts << QStringLiteral("%1 - LOTE %2").arg(t.lots.back()).arg(i + 1);
        }
        t.header.lote = texts.join(QStringLiteral("; "));
        const QString allIds = ids.join(QStringLiteral(", "));
        // An order item met by every lot.
        t.sections[3].rows[0][6] = allIds;

        const QString file = path("thousands.xlsx");
        try {
            writeTrace(t, TraceOutputKind::Xlsx, file);
        } catch (const files::OutputError &e) {
            QFAIL(qPrintable(e.message()));
        }
        const QJsonObject book = testtools::readWorkbook(file);
        const QJsonObject params = book[QStringLiteral("Parâmetros")].toObject();
        // Each list from its label's row on, over the rows whose label is
        // empty.
        auto listAt = [&](const QString &label) {
            int row = 1;
            while (row < 10000 && testtools::workbookCell(params, QStringLiteral("A%1").arg(row), "v") != label)
                ++row;
            QStringList pieces;
            do {
                const QString piece = testtools::workbookCell(params, QStringLiteral("B%1").arg(row), "v");
                if (piece.size() > 100)
                    return QStringLiteral("piece of %1 characters on row %2").arg(piece.size()).arg(row);
                pieces << piece;
                ++row;
            } while (testtools::workbookCell(params, QStringLiteral("A%1").arg(row), "v").isEmpty()
                     && !testtools::workbookCell(params, QStringLiteral("B%1").arg(row), "v").isEmpty());
            return pieces.join(QLatin1Char(' '));
        };
        QCOMPARE(listAt(QStringLiteral("Lotes rastreados (ID)")), allIds);
        QCOMPARE(listAt(QStringLiteral("Lote")), t.header.lote);
        QCOMPARE(listAt(QStringLiteral("Conferência")), QStringLiteral("Confere com o relatório"));
        const QString cut = testtools::workbookCell(book[QStringLiteral("Itens de pedido")].toObject(),
                                                    QStringLiteral("G2"), "v");
        QVERIFY2(cut.size() <= 32767 && cut.startsWith(allIds.left(1000)), qPrintable(cut.left(80)));
        QVERIFY2(cut.endsWith(QStringLiteral("… (texto cortado: tem %1 caracteres)").arg(allIds.size())),
                 qPrintable(cut.right(80)));

        const std::vector<rpt::Page> pages = tracePages(t, QDateTime(QDate(2024, 3, 8), QTime(10, 0)));
        QVERIFY(!pages.empty());
        const QStringList header = textsOf(pages.back());
        const auto lots = std::find_if(header.begin(), header.end(), [](const QString &s) {
            return s.startsWith(QStringLiteral("5000 (100000, 100007, "));
        });
        QVERIFY2(lots != header.end() && lots->endsWith(QChar(0x2026)), qPrintable(header.join(QLatin1Char('|'))));
    }

    // Titles a sheet may not carry become names it may: cut to 31, no
    // []:*?/\, never two alike whatever their case.
    void sheetNames()
    {
        RecallTrace t = sampleTrace();
        t.sections.resize(4);
        t.sections[0].title = QStringLiteral("Itens: [a/b] *?\\ de pedido");
        t.sections[1].title = QStringLiteral("Uma seção com um título longo demais para uma aba");
        t.sections[2].title = QStringLiteral("PARÂMETROS");
        t.sections[3].title = QStringLiteral("Uma seção com um título longo demais, outra");
        const QString file = path("names.xlsx");
        writeTrace(t, TraceOutputKind::Xlsx, file);
        QCOMPARE(testtools::readWorkbook(file)[QStringLiteral("sheets")].toVariant().toStringList(),
                 (QStringList{"Parâmetros", "Itens- -a-b- --- de pedido", "Uma seção com um título longo d",
                              "PARÂMETROS (2)", "Uma seção com um título lon (2)"}));
    }

    // One file, the section first; every heading once, a row under its own
    // section's headings; quoting as RFC 4180 reads it back.
    void csv()
    {
        const QString file = path("trace.csv");
        writeTrace(sampleTrace(), TraceOutputKind::Csv, file);
        const QByteArray bytes = readAll(file);
        QVERIFY(bytes.startsWith("Se\xc3\xa7\xc3\xa3o,Empresa,Linha de produ"));
        QVERIFY(bytes.contains("\r\n"));
        const QList<QStringList> rows = readCsv(file);
        QVERIFY(!rows.isEmpty());
        const QStringList head = rows.front();
        QCOMPARE(head.count(QStringLiteral("Espécie")), 1);
        QCOMPARE(head.count(QStringLiteral("ID do lote")), 1);
        QCOMPARE(rows.size(), 1 + 2 + 1 + 2 + 2); // headings, animals, quarter, items, labels
        for (const QStringList &r : rows)
            QCOMPARE(r.size(), head.size());
        auto at = [&](int row, const char *heading) { return rows[row][head.indexOf(QString::fromUtf8(heading))]; };
        QCOMPARE(at(1, "Seção"), QStringLiteral("Animais"));
        QCOMPARE(at(1, "Data de abate"), QStringLiteral("2024-03-05"));
        QCOMPARE(at(1, "Peso banda 2"), QStringLiteral("121.25"));
        QCOMPARE(at(1, "ID do lote"), QStringLiteral("1000"));
        QCOMPARE(at(2, "Peso banda 2"), QString()); // missing
        QCOMPARE(at(2, "Pesagens de desossa"), QString()); // another section's column
        QCOMPARE(at(3, "Seção"), QStringLiteral("Quartos e lotes de entrada"));
        QCOMPARE(at(3, "Estorno"), QStringLiteral("2024-03-06 09:30:15"));
        QCOMPARE(at(3, "Pesagens de desossa"), kAwkward);
        QCOMPARE(at(4, "Lotes de entrada"), QStringLiteral("1"));
        QCOMPARE(at(6, "Pesagem da carcaça"), QStringLiteral("100001"));
        QCOMPARE(at(1, "Pesagem da carcaça"), QStringLiteral("501")); // one column for both sections
    }

    // A long section over many pages: every row once, in order, on no page
    // past the printable bottom, the headings again on each page, each page
    // as full as a row allows; the PDF holds those pages, and a printer
    // gets the same.
    void pagesKeepEveryRow()
    {
        const int labels = 300;
        const RecallTrace t = sampleTrace(labels);
        const std::vector<rpt::Page> pages = tracePages(t, QDateTime(QDate(2024, 3, 8), QTime(10, 0)));
        QVERIFY(pages.size() >= 5);
        QStringList seen;
        for (size_t i = 0; i < pages.size(); ++i) {
            const rpt::Page &page = pages[i];
            const QStringList texts = textsOf(page);
            const QString where = QStringLiteral("page %1").arg(i + 1);
            QCOMPARE(page.number, int(i + 1));
            QVERIFY2(texts.contains(QStringLiteral("Rastreamento de Lotes - Recall")), qPrintable(where));
            QVERIFY2(texts.contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages.size())), qPrintable(where));
            QVERIFY2(texts.contains(QStringLiteral("1 - FRIGORÍFICO TESTE")), qPrintable(where));
            double lowest = 0;
            for (const rpt::TextItem &item : page.texts) {
                lowest = std::max(lowest, item.box.bottom());
                QVERIFY2(item.box.bottom() <= kBodyBottom + 0.01 && item.box.right() <= kRightEdge + 0.01,
                         qPrintable(where + QStringLiteral(": ") + item.text));
                bool ok = false;
                const int n = item.text.toInt(&ok);
                if (ok && n > 100000)
                    seen << item.text;
            }
            if (texts.filter(QRegularExpression(QStringLiteral("^100\\d\\d\\d$"))).size() > 0) {
                QVERIFY2(!texts.filter(QStringLiteral("Pesagem")).isEmpty(), qPrintable(where)); // headings repeated
                if (i + 1 < pages.size() && pages[i + 1].texts.size() > 0
                    && textsOf(pages[i + 1]).contains(QStringLiteral("Etiquetas - continuação")))
                    QVERIFY2(kBodyBottom - lowest < 2 * 3.5, qPrintable(where)); // no room left for a row
            }
        }
        QStringList expected;
        for (int i = 0; i < labels; ++i)
            expected << QString::number(100001 + i);
        QCOMPARE(seen, expected);

        const QString pdf = path("long.pdf");
        writeTrace(t, TraceOutputKind::Pdf, pdf);
        const QStringList text = pdfPages(pdf);
        QCOMPARE(text.size(), qsizetype(pages.size()));
        for (int i = 0; i < labels; ++i)
            QCOMPARE(text.join(QString()).count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(100001 + i))), 1);

        const QString printed = path("printed.pdf");
        {
            QPdfWriter writer(printed);
            paintTrace(t, writer);
        }
        const QStringList printedText = pdfPages(printed);
        QCOMPARE(printedText.size(), qsizetype(pages.size()));
        QVERIFY(printedText.front().contains(QStringLiteral("Rastreamento de Lotes - Recall")));
        QVERIFY(printedText.back().contains(QStringLiteral("Página %1 de %1").arg(pages.size())));
    }

    // A long text wraps within its column to three lines and is cut with
    // "…", an explanation wraps whole; a section wider than the page prints in parts that each repeat
    // the columns naming a row; a section with no row says so.
    void pagesFitTheirColumns()
    {
        RecallTrace t = sampleTrace();
        auto &quarter = t.sections[2].rows.front();
        quarter[t.sections[2].columnOf(QStringLiteral("Pesagens de desossa"))] = QStringLiteral("pesagem ").repeated(80);
        auto &check = t.sections[5].rows;
        QVariantList line{id(1000), id(1), QDate(2024, 3, 5), id(7), missing, QStringLiteral("BOI")};
        for (int i = 0; i < 28; ++i)
            line << 123456.78;
        // An explanation is never cut: every word of it is printed.
        QStringList balance;
        for (int i = 1; i <= 40; ++i)
            balance << QStringLiteral("registro%1").arg(i);
        line << balance.join(QStringLiteral(", ")) << QStringLiteral("Sim");
        check.push_back(line);
        const std::vector<rpt::Page> pages = tracePages(t);
        QStringList all;
        for (const rpt::Page &p : pages) {
            all << textsOf(p);
            for (const rpt::TextItem &item : p.texts)
                QVERIFY2(item.box.right() <= kRightEdge + 0.01 && item.box.bottom() <= kBodyBottom + 0.01,
                         qPrintable(item.text));
        }
        const QStringList wrapped = all.filter(QStringLiteral("pesagem"));
        QCOMPARE(wrapped.size(), 3);
        QVERIFY(wrapped.back().endsWith(QChar(0x2026)));
        const QStringList parts = all.filter(QRegularExpression(QStringLiteral("^Conferência \\(parte \\d de \\d\\)")));
        QVERIFY2(parts.size() >= 2, qPrintable(all.filter(QStringLiteral("Conferência")).join('|')));
        QCOMPARE(all.count(QStringLiteral("BOI")), 2 + 2 + parts.size()); // animals, labels, each part's key
        QCOMPARE(all.count(QStringLiteral("123.456,78")), 28); // every figure once
        const QStringList explained = all.filter(QStringLiteral("registro"));
        QVERIFY2(explained.size() > 3, qPrintable(explained.join(u'|')));
        QVERIFY2(explained.join(u' ').contains(QStringLiteral("registro40")), qPrintable(explained.join(u'|')));
        QVERIFY(!explained.join(u' ').contains(QChar(0x2026)));
        QVERIFY(all.contains(QStringLiteral("Nenhum registro.")));
        QVERIFY(all.contains(QStringLiteral("Inconsistências - 0 registros")));
    }

    // Every write goes through the module's files: an input of the open
    // session is refused and stays as it was; a failure names the path.
    void refusedTargets()
    {
        const QString settings = path("settings.txt");
        {
            QFile f(settings);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("SERVER NAME=x\n");
        }
        files::Inputs inputs;
        inputs.files.append({QStringLiteral("o arquivo de configurações de conexão"), QFile::encodeName(settings)});
        files::setSessionInputs(inputs);
        for (TraceOutputKind kind : {TraceOutputKind::Xlsx, TraceOutputKind::Csv, TraceOutputKind::Pdf}) {
            try {
                writeTrace(sampleTrace(), kind, settings);
                QFAIL("written over an input");
            } catch (const files::OutputError &e) {
                QVERIFY2(e.message().contains(settings), qPrintable(e.message()));
            }
            QCOMPARE(readAll(settings), QByteArray("SERVER NAME=x\n"));
        }
        files::setSessionInputs({});
        try {
            writeTrace(sampleTrace(), TraceOutputKind::Csv, m_tmp.path());
            QFAIL("written over a folder");
        } catch (const files::OutputError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("é uma pasta")), qPrintable(e.message()));
        }
        QCOMPARE(QDir(m_tmp.path()).entryList({QStringLiteral(".recall-report-*")}, QDir::Hidden | QDir::Files),
                 QStringList());
    }
};

QTEST_MAIN(TstTraceOutputs)
#include "tst_traceoutputs.moc"
