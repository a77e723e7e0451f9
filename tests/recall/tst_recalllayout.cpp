// The recall report's layout on small fixtures built here: the PDF it
// writes (paper, fonts, text), its groups and totals in the page model, the
// logo's loading, the archive round trip, and the readers of its rows.
#include <QtTest>

#include <QBuffer>
#include <QJsonArray>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "../common/ToolOutput.h"
#include "../common/WorkbookReader.h"

#include "reportengine/Archive.h"
#include "reportengine/Devices.h"
#include "reportengine/XlsxExport.h"

#include "reports/recalllayout/RecallCsvReader.h"
#include "reports/recall/RecallCsvWriter.h"
#include "reports/recalllayout/RecallReport.h"

using namespace recall;

namespace {

// Used in both directions: setUp gives it to the report for printing, and workbookReadsLikeThePage
// parses printed text back with it, so "-1.234,50" on the page becomes -1234.5 again.
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);
// A fixed print time keeps the page footer the same from run to run. The single-digit hour
// matters: the PDF test expects "8:05:09", with no zero before the 8.
const QDateTime kPrintTime(QDate(2024, 4, 12), QTime(8, 5, 9));

// Builds one complete report row in the order of recallColumns(), so a test names just the columns
// it cares about. A given value wins over the default even when it is a null QVariant, because the
// lookup asks contains() and not whether the value is null; that is how a test makes a value
// missing.
std::vector<QVariant> row(const QVariantHash &values)
{
    std::vector<QVariant> out;
    // Read before the loop because the SIF default is cut from it: "2024-03-05" gives "05" + "03"
    // + "2024" and four Ø, the "05032024ØØØØ" the tests look for. It relies on DATA_ABATE being
    // given as ISO text.
    const QString day = values.value(QStringLiteral("DATA_ABATE"), QStringLiteral("2024-03-05")).toString();
    // Columns not named here fall to 0.0, the company code among them, while a sequence left out
    // stays null. The difference shows on the page: a zero prints "0" or "0,00", a null prints
    // nothing.
    for (const QString &c : recallColumns()) {
        QVariant v;
        if (values.contains(c))
            v = values.value(c);
        else if (c == QLatin1String("DATA_ABATE"))
            v = day;
        else if (c == QLatin1String("P_DATA_INICIAL"))
            v = QStringLiteral("2024-03-01");
        else if (c == QLatin1String("P_DATA_FINAL"))
            v = QStringLiteral("2024-03-31");
        else if (c == QLatin1String("P_DATA_BASE"))
            v = QStringLiteral("2024-04-10");
        else if (c == QLatin1String("USUARIO"))
            v = QStringLiteral("OPERADOR");
        else if (c == QLatin1String("SIF"))
            v = day.mid(8, 2) + day.mid(5, 2) + day.left(4) + QString(4, QChar(0xd8));
        else if (c == QLatin1String("DESCRICAO_ESPECIE"))
            v = QStringLiteral("BOVINOS MACHOS");
        else if (c == QLatin1String("SEQUENCIA_ABATE"))
            v = QVariant();
        else
            v = 0.0;
        // Passing each value through recallTypedValue with its column's name lets the tests write
        // dates as ISO strings and numbers as plain ints.
        out.push_back(recallTypedValue(c, v));
    }
    return out;
}

// Shorthand for the hash that row() takes. A key listed twice keeps its last value, and a key that
// is not one of recallColumns() is silently ignored by row(), so a misspelt column shows up as a
// default value.
QVariantHash values(std::initializer_list<std::pair<const char *, QVariant>> l)
{
    QVariantHash h;
    for (const auto &p : l)
        h.insert(QString::fromLatin1(p.first), p.second);
    return h;
}

// Two days: the 5th with lot 7 (two sequences) and lot 123, the 6th with one
// line whose sequence and some values are missing.
rpt::MemoryTable fixtureRows()
{
    // Several tests hard-code sums of these rows. The 5th gives 1.5 + 1.5 + 10 = 13 heads, 3 + 3 +
    // 20 = 26 quarters, 1234.5 + 1000.25 + 2500 = 4734.75 of weight and a balance of -1234.5 +
    // 2000 = 765.5. Changing a value here means changing those expectations too.
    rpt::MemoryTable t(recallColumns());
    // The one row with every quantity and weight filled in, so that a whole printed line can be
    // checked from left to right. Its negative balances check the sign, and 1234.5 the thousands
    // separator.
    t.appendRow(row(values({{"NUMERO_LOTE", 7},
                            {"SEQUENCIA_ABATE", 1},
                            {"QTDE_CABECAS", 1.5},
                            {"QTDE_ABATE", 3},
                            {"PESO_ABATE", 1234.5},
                            {"QUANTIDADE_NAO_QUARTEADO", 1},
                            {"PESO_NAO_QUARTEADO", 200.25},
                            {"QTDE_ABATE_QUARTEADO", 2},
                            {"PESO_ABATE_QUARTEADO", 1034.25},
                            {"QTDE_DESOSSA", 1},
                            {"PESO_DESOSSA", 500.0},
                            {"QTDE_EXPEDIDO", 1},
                            {"PESO_EXPEDIDO", 450.5},
                            {"SALDO_QTDE_QUARTOS", -2},
                            {"SALDO_PESO_QUARTOS", -1234.5}})));
    // Same lot, next sequence: with the row above it gives lot 7 a total made of two lines. The
    // 1.5 heads on each tell a sum of raw values (3) from a sum of the printed ones (2 + 2 = 4).
    t.appendRow(row(values({{"NUMERO_LOTE", 7},
                            {"SEQUENCIA_ABATE", 2},
                            {"DESCRICAO_ESPECIE", "BOVINOS FÊMEAS"},
                            {"QTDE_CABECAS", 1.5},
                            {"QTDE_ABATE", 3},
                            {"PESO_ABATE", 1000.25},
                            {"SALDO_QTDE_QUARTOS", 4},
                            {"SALDO_PESO_QUARTOS", 2000.0}})));
    // A lot number of three digits, to show that the two-digit "00" format pads 7 to "07" but does
    // not cut 123.
    t.appendRow(row(values({{"NUMERO_LOTE", 123},
                            {"SEQUENCIA_ABATE", 1},
                            {"QTDE_CABECAS", 10},
                            {"QTDE_ABATE", 20},
                            {"PESO_ABATE", 2500.0}})));
    // Two weights are explicitly null here, whereas the quantities left out are 0. The balance
    // weight therefore prints nothing on the detail line but "0,00" in the totals.
    t.appendRow(row(values({{"DATA_ABATE", "2024-03-06"},
                            {"NUMERO_LOTE", 9},
                            {"QTDE_CABECAS", 4},
                            {"QTDE_ABATE", 8},
                            {"PESO_ABATE", 900.0},
                            {"PESO_DESOSSA", QVariant()},
                            {"SALDO_PESO_QUARTOS", QVariant()}})));
    return t;
}

// Gives a report the header texts and print time the tests expect. Call it before any setter of
// the test's own, since it overwrites the company, lot and sequence texts. The rows are handed
// over by address, so the table has to stay alive while the report generates. Lot footer
// visibility is left as the report has it.
void setUp(RecallReport &r, const rpt::DataPipeline *rows)
{
    r.setPipeline(rows);
    r.report().locale = kBrazil;
    r.report().setPrintTime(kPrintTime);
    r.setEmpresa(QStringLiteral("1 - FRIGORÍFICO TESTE"));
    r.setLote(QStringLiteral("0 - <Todos>"));
    r.setSequencia(QStringLiteral("0 - <Todas>"));
}

// Runs a complete generation on each call, which the tests use to see what changes, or does not,
// between two runs of one report. A failed generation only logs a warning and returns the pages
// collected so far; callers notice through their page count or through at(0), which throws on an
// empty vector.
std::vector<rpt::Page> pagesOf(RecallReport &r)
{
    rpt::PageCollector c;
    if (!r.generate(c))
        qWarning() << r.errorString();
    // The move is needed: a member of a local object is not moved implicitly on return, so without
    // it all the pages would be copied.
    return std::move(c.pages);
}

// Texts whose box starts at `left` mm from the left margin, in layout order.
QStringList column(const rpt::Page &p, double left)
{
    // The left edge is what identifies a column, and the tolerance has to stay this small: heads
    // are at 80.38 on detail lines, 80.39 in day totals and 80.43 in lot totals. With 0.005 mm
    // either way, 80.39 does not pick up its neighbour 0.01 mm away.
    QStringList out;
    for (const rpt::TextItem &t : p.texts) {
        if (qAbs(t.box.left() - 6.35 - left) < 0.005)
            out << t.text;
    }
    return out;
}

// Top of the first matching text in layout order, so a text that occurs twice in a column gives
// its first place. No match gives -1, which would compare as higher than everything on the page;
// dayAndLotTotals therefore checks the columns' contents before it compares heights.
double topOf(const rpt::Page &p, double left, const QString &text)
{
    for (const rpt::TextItem &t : p.texts) {
        if (qAbs(t.box.left() - 6.35 - left) < 0.005 && t.text == text)
            return t.box.top();
    }
    return -1;
}

// Twice as wide as high, so that fitting it into the logo box is limited by the width. The fill is
// needed because a new QImage holds undefined pixels, and the archive test compares rendered pages
// pixel by pixel.
QImage logoImage()
{
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(QColor(20, 80, 160));
    return img;
}

} // namespace

// Each private slot is a test run by Qt Test. They share no members: every slot builds its own
// reports and files, so the order does not matter and one can be run alone. What ties them
// together is fixtureRows(), whose sums several of them expect.
class TestRecallLayout : public QObject {
    Q_OBJECT
private slots:
    void pdfIsLandscapeA4WithSubsetFontsAndTheReportText();
    void detailLineFormats();
    void dayAndLotTotals();
    void lotFooterOnlyWhenGroupingBySequence();
    void companiesSharingADayShareItsGroups();
    void allCompaniesNameEachDaysCompany();
    void dayContinuingOnANewPageRepeatsItsHeadings();
    void headerTextsAndNoRows();
    void logoIsAskedForOnceAndFailuresAreSwallowed();
    void archiveDrawsTheSamePagesAsTheFirstGeneration();
    void packedRowsAndStoredPagesGiveTheSamePages();
    void workbookReadsLikeThePage();
    void csvRowsAreTyped();
    void csvErrorsSayWhatAndWhere();
    void queryRowsAreTyped();
    void csvOfTheQueryRowsReadsBackAsTheRows();
};

void TestRecallLayout::pdfIsLandscapeA4WithSubsetFontsAndTheReportText()
{
    const rpt::MemoryTable rows = fixtureRows();
    RecallReport r;
    setUp(r, &rows);
    // The logo is part of this run so that the PDF is written with an image as well as text.
    r.setLogoProvider(logoImage);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("recall.pdf"));
    QVERIFY2(r.printToPdf(file), qPrintable(r.errorString()));

    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {file});
    // Matching "(A4)" does not settle the orientation, as pdfinfo gives that name to a page lying
    // on its side too. The captured width and height are compared for that.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)")).match(info);
    QVERIFY2(size.hasMatch(), qPrintable(info));
    QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble()); // landscape
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no"))));
    // The PDF is titled with the report's name.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+R210 - Relatório Recall Unificado"))),
             qPrintable(info));

    // pdffonts prints two heading lines before its list, which mid(2) drops; what remains is one
    // line for each font.
    const QStringList fonts =
        testtools::toolOutput(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QCOMPARE(fonts.size(), 3); // regular, bold, italic
    // Six capitals and a plus sign in front of the name mark a font subset. The three "yes"
    // columns are embedded, subset and mapped to Unicode; without that mapping the text below
    // could not be relied on to read back with its accents.
    for (const QString &l : fonts)
        QVERIFY2(l.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+\\s.*\\syes\\s+yes\\s+yes\\s"))),
                 qPrintable(l));

    // With -layout, pdftotext keeps cells of one printed line on one line of text, which is what
    // lets a pattern follow a row across its columns. The last "-" sends the result to standard
    // output.
    const QString text =
        testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // These are regular expressions, so the dots of "1.234,50" are escaped and \s+ stands for
    // whatever spacing the tool puts between columns. Total lines carry no label, so their
    // patterns start at a line break followed by blanks; otherwise "13 26" could match in the
    // middle of a detail line.
    const char *expected[] = {
        "Relatório Recall",
        "R210",
        "Empresa:\\s+1 - FRIGORÍFICO TESTE",
        "Data Abate:\\s+01/03/2024\\s+à\\s+31/03/2024",
        "Lote:\\s+0 - <Todos>",
        "Sequência:\\s+0 - <Todas>",
        "Data Base Produção:\\s+10/04/2024",
        "Abate:\\s+05/03/2024",
        "Rastreabilidade:\\s+05032024ØØØØ",
        "Abate:\\s+06/03/2024",
        "Rastreabilidade:\\s+06032024ØØØØ",
        "Carcaças\\s+Saldo Carcaças\\s+Produzidos\\s+Desossados\\s+Expedidos\\s+Saldo",
        "Lote\\s+Seq\\.\\s+Espécie",
        // detail lines
        "07\\s+1\\s+BOVINOS "
        "MACHOS\\s+2\\s+3\\s+1\\.234,50\\s+1\\s+200,25\\s+2\\s+1\\.034,25\\s+1\\s+500,00\\s+1\\s+450,50\\s+-2\\s+-1\\."
        "234,50",
        "07\\s+2\\s+BOVINOS FÊMEAS\\s+2\\s+3\\s+1\\.000,25\\s+0\\s+0,00",
        "123\\s+1\\s+BOVINOS MACHOS\\s+10\\s+20\\s+2\\.500,00",
        // day totals of the 5th and of the 6th
        "\\n\\s+13\\s+26\\s+4\\.734,75\\s+1\\s+200,25\\s+2\\s+1\\.034,25\\s+1\\s+500,00\\s+1\\s+450,50\\s+2\\s+765,"
        "50\\s*\\n",
        "\\n\\s+4\\s+8\\s+900,00\\s+0\\s+0,00",
        "VALDRIMO Software",
        "Usuário:\\s+OPERADOR",
        "Emissão:\\s+12/04/2024 8:05:09\\s+Pag\\.:\\s+1",
    };
    for (const char *e : expected)
        QVERIFY2(text.contains(QRegularExpression(QString::fromUtf8(e))),
                 qPrintable(QString::fromUtf8(e) + "\n" + text));
}

void TestRecallLayout::detailLineFormats()
{
    const rpt::MemoryTable rows = fixtureRows();
    RecallReport r;
    setUp(r, &rows);
    const std::vector<rpt::Page> pages = pagesOf(r);
    // The columns below are read from page 0 alone, so the fixture has to fit on one page.
    QCOMPARE(pages.size(), size_t(1));
    const rpt::Page &p = pages[0];
    QCOMPARE(column(p, 3.04), QStringList({"07", "07", "123", "09"})); // Lote, "00"
    // Four rows but three texts: the row of the 6th has no sequence and adds no empty entry. A
    // list shorter than the number of rows is how a missing value shows in these checks.
    QCOMPARE(column(p, 15.08), QStringList({"1", "2", "1"})); // Seq., missing prints nothing
    QCOMPARE(column(p, 80.38), QStringList({"2", "2", "10", "4"})); // Cab: 1.5 heads print 2
    // The third entry belongs to lot 123, whose balance was left at the default 0.0. Lot 9's is
    // null and absent, which shows that zero and missing print differently.
    QCOMPARE(column(p, 266.56), QStringList({"-1.234,50", "2.000,00", "0,00"})); // Saldo Peso; missing is empty
    QCOMPARE(column(p, 251.30), QStringList({"-2", "4", "0", "0"})); // Saldo Qtde, "#0"
    // Right-aligned numbers end at their column's right edge.
    for (const rpt::TextItem &t : p.texts) {
        // The text alone would not single out the detail cell, so the position is checked as well.
        // That such a cell exists is already established by the comparison of this column above.
        if (t.text == QLatin1String("-1.234,50") && qAbs(t.box.left() - 6.35 - 266.56) < 0.005)
            QCOMPARE(t.align, rpt::Align::Right);
    }
}

// Totals are told from detail lines by their slightly different left edges: for heads, 80.43 is
// the lot footer and 80.39 the day footer.
void TestRecallLayout::dayAndLotTotals()
{
    const rpt::MemoryTable rows = fixtureRows();
    RecallReport r;
    setUp(r, &rows);
    r.setLotFooterVisible(true);
    // The page is copied out on purpose. at(0) refers into the vector pagesOf() returned, which is
    // gone at the end of this statement, so a reference would dangle.
    const rpt::Page p = pagesOf(r).at(0);
    // Cab totals sum the unrounded heads: 1.5 + 1.5 = 3 for lot 7.
    QCOMPARE(column(p, 80.43), QStringList({"3", "10", "4"})); // lot totals
    // 1.5 + 1.5 + 10 = 13 for the 5th. Adding the lines as printed would give 2 + 2 + 10 = 14.
    QCOMPARE(column(p, 80.39), QStringList({"13", "4"})); // day totals
    // Balance weight by lot: -1234.5 + 2000 = 765.5 for lot 7, then zero for lot 123. Lot 9 has a
    // null as its sole value, and its total still prints "0,00" where its detail line prints
    // nothing.
    QCOMPARE(column(p, 268.29), QStringList({"765,50", "0,00", "0,00"}));
    QCOMPARE(column(p, 268.41), QStringList({"765,50", "0,00"}));
    // Balance quantity of the three lots: -2 + 4 = 2, then two zeros.
    QCOMPARE(column(p, 251.80), QStringList({"2", "0", "0"}));
    // The day's last lot closes before the day does.
    QVERIFY(topOf(p, 80.43, QStringLiteral("10")) < topOf(p, 80.39, QStringLiteral("13")));
    // The 4 is lot 9's total on the 6th, so the day total of the 5th has to be printed before the
    // next day's lines begin.
    QVERIFY(topOf(p, 80.39, QStringLiteral("13")) < topOf(p, 80.43, QStringLiteral("4")));
}

void TestRecallLayout::lotFooterOnlyWhenGroupingBySequence()
{
    const rpt::MemoryTable rows = fixtureRows();
    RecallReport r;
    setUp(r, &rows);
    QVERIFY(r.lotFooterVisible()); // as designed, until the window decides
    r.setLotFooterVisible(false);
    // One report is generated twice with the switch changed in between, so visibility has to be
    // taken afresh at each generation and not fixed by the first.
    const rpt::Page byLot = pagesOf(r).at(0);
    QVERIFY(column(byLot, 80.43).isEmpty());
    QCOMPARE(column(byLot, 80.39), QStringList({"13", "4"}));
    r.setLotFooterVisible(true);
    const rpt::Page bySequence = pagesOf(r).at(0);
    // One footer each for lots 7, 123 and 9.
    QCOMPARE(column(bySequence, 80.43).size(), 3);
    // Hidden, the lot footer takes no space: the 6th's header moves up by
    // exactly the two 6.62 mm lot footers of the 5th.
    const double shift =
        topOf(bySequence, 26.19, QStringLiteral("06/03/2024")) - topOf(byLot, 26.19, QStringLiteral("06/03/2024"));
    // Two lots close on the 5th, 7 and 123, so the header of the 6th moves by 2 x 6.62 = 13.24 mm.
    // Had the hidden footer kept its height, the shift would be 0.
    QVERIFY2(qAbs(shift - 2 * 6.62) < 1e-6, qPrintable(QString::number(shift)));
}

void TestRecallLayout::companiesSharingADayShareItsGroups()
{
    // All companies: rows come by company first; the last day of company 1
    // is the first of company 2, and so is the lot number.
    rpt::MemoryTable rows(recallColumns());
    // Heads of 1, 2, 4 and 8 make each total show which rows went into it: 6 can only be 2 + 4.
    // The three rows that name no day get row()'s default, the 5th.
    rows.appendRow(
        row(values({{"CODIGO_EMPRESA", 1}, {"DATA_ABATE", "2024-03-04"}, {"NUMERO_LOTE", 7}, {"QTDE_CABECAS", 1}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", 1}, {"NUMERO_LOTE", 7}, {"QTDE_CABECAS", 2}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", 2}, {"NUMERO_LOTE", 7}, {"QTDE_CABECAS", 4}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", 2}, {"NUMERO_LOTE", 8}, {"QTDE_CABECAS", 8}})));
    RecallReport r;
    setUp(r, &rows);
    r.setLotFooterVisible(true);
    const rpt::Page p = pagesOf(r).at(0);
    // The day title and the traceability code start at the same left edge, so they alternate in
    // this column. Two pairs mean two day groups, although the 5th has rows of two companies.
    QCOMPARE(column(p, 26.19), QStringList({"04/03/2024", "04032024ØØØØ", "05/03/2024", "05032024ØØØØ"}));
    // Lot 7 closes with 1 when the day changes, although the next row has the same lot number. On
    // the 5th it runs on across the change of company: 2 + 4 = 6.
    QCOMPARE(column(p, 80.43), QStringList({"1", "6", "8"})); // lot 7 of the 5th spans both companies
    // 2 + 4 + 8 = 14 for the 5th, both companies together.
    QCOMPARE(column(p, 80.39), QStringList({"1", "14"}));
}

void TestRecallLayout::allCompaniesNameEachDaysCompany()
{
    // The same rows under "<Todas>": each day's heading names its company
    // (a code the list does not have as the code, a row with none as such),
    // and a day two companies share is a day of each, with its own totals.
    rpt::MemoryTable rows(recallColumns());
    rows.appendRow(
        row(values({{"CODIGO_EMPRESA", 1}, {"DATA_ABATE", "2024-03-04"}, {"NUMERO_LOTE", 7}, {"QTDE_CABECAS", 1}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", 1}, {"NUMERO_LOTE", 7}, {"QTDE_CABECAS", 2}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", 2}, {"NUMERO_LOTE", 7}, {"QTDE_CABECAS", 4}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", 2}, {"NUMERO_LOTE", 8}, {"QTDE_CABECAS", 8}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", 5}, {"NUMERO_LOTE", 9}, {"QTDE_CABECAS", 16}})));
    rows.appendRow(row(values({{"CODIGO_EMPRESA", QVariant()}, {"NUMERO_LOTE", 9}, {"QTDE_CABECAS", 32}})));
    // Heads double from row to row, 1 to 32, so each total below identifies its rows without
    // doubt.
    RecallReport r;
    setUp(r, &rows);
    r.setEmpresa(QStringLiteral("0 - <Todas>"));
    // This call is what splits days by company; companiesSharingADayShareItsGroups has like rows
    // without it and gets one group for the 5th. Company 5 is left out of the list deliberately,
    // to get the bare code as its heading.
    r.setDayCompanies({{1, QStringLiteral("( 01) FRIGORÍFICO UM")}, {2, QStringLiteral("( 02) FRIGORÍFICO DOIS")}});
    r.setLotFooterVisible(true);
    const std::vector<rpt::Page> pages = pagesOf(r);
    // Five day headings with their lines and footers do not fit on one page, so a column is
    // gathered over all the pages in order.
    const auto across = [&pages](double left) {
        QStringList all;
        for (const rpt::Page &p : pages)
            all << column(p, left);
        return all;
    };
    // Five groups from six rows: company 1 appears once for each of its two days, and the two lots
    // of company 2 share one heading.
    QCOMPARE(across(101.32), QStringList({"( 01) FRIGORÍFICO UM", "( 01) FRIGORÍFICO UM", "( 02) FRIGORÍFICO DOIS",
                                          "5", "sem empresa"}));
    // The filter on "/" keeps the dates and drops the traceability codes, which have the same left
    // edge.
    QCOMPARE(across(26.19).filter(QStringLiteral("/")),
             QStringList({"04/03/2024", "05/03/2024", "05/03/2024", "05/03/2024", "05/03/2024"}));
    // Company 2's day is 4 + 8 = 12. The 5th is closed four times, once for each company and once
    // for the row with none.
    QCOMPARE(across(80.39), QStringList({"1", "2", "12", "16", "32"})); // each company's day
}

void TestRecallLayout::dayContinuingOnANewPageRepeatsItsHeadings()
{
    rpt::MemoryTable rows(recallColumns());
    for (int i = 1; i <= 60; ++i)
        rows.appendRow(row(values(
            {{"NUMERO_LOTE", 1 + i / 20}, {"SEQUENCIA_ABATE", i}, {"QTDE_CABECAS", 1.5}, {"PESO_ABATE", 10.0}})));
    RecallReport r;
    setUp(r, &rows);
    // With lot footers shown, the lot changes would take height between the lines and the count of
    // lines on a page would no longer follow from the line height alone.
    r.setLotFooterVisible(false);
    const std::vector<rpt::Page> pages = pagesOf(r);
    QCOMPARE(pages.size(), size_t(2));
    for (const rpt::Page &p : pages) {
        QCOMPARE(column(p, 26.19).value(0), QStringLiteral("05/03/2024")); // day title on both pages
        QVERIFY(column(p, 0).contains(QStringLiteral("VALDRIMO Software")));
    }
    // 197.30 mm between the margins, less the 4.76 mm footer, the 39.42 mm
    // page header and the 25.40 mm day header: 37 lines of 3.44 mm a page.
    QCOMPARE(column(pages[0], 3.04).size(), 37);
    // 197.30 - 4.76 - 39.42 - 25.40 leaves 127.72 mm, which holds 37 lines of 3.44 mm (127.28 mm).
    // The other 60 - 37 = 23 go to the second page.
    QCOMPARE(column(pages[1], 3.04).size(), 23);
    // The day is still open at the page break, so no total may appear there, not even a partial
    // one.
    QVERIFY(column(pages[0], 80.39).isEmpty());
    QCOMPARE(column(pages[1], 80.39), QStringList({"90"})); // 60 x 1.5 heads, one footer
    QCOMPARE(column(pages[1], 105.21), QStringList({"600,00"}));
    // Being last in this column also shows that the page footer is laid out after the lines and
    // the day total.
    QCOMPARE(column(pages[1], 0).last(), QStringLiteral("VALDRIMO Software"));
    QVERIFY(dumpPage(pages[1]).contains(QStringLiteral("\"2\"")));
}

void TestRecallLayout::headerTextsAndNoRows()
{
    const rpt::MemoryTable rows = fixtureRows();
    RecallReport r;
    setUp(r, &rows);
    r.setLote(QStringLiteral("55 - JOÃO DA SILVA - FAZENDA BOA VISTA"));
    QString header = rpt::dumpPage(pagesOf(r).at(0), rpt::DumpTexts);
    // The dump measures from the paper's edge, so the 6.35 mm margin is added to both coordinates:
    // 28.84 + 6.35 = 35.19 and 26.46 + 6.35 = 32.81.
    QVERIFY(header.contains(QStringLiteral("text 35.19,32.81 "))); // ppLote at 28.84, 26.46
    QVERIFY(header.contains(QStringLiteral("\"1 - FRIGORÍFICO TESTE\"")));
    QVERIFY(header.contains(QStringLiteral("\"55 - JOÃO DA SILVA - FAZENDA BOA VISTA\"")));
    // Texts stay until set again.
    QCOMPARE(r.lote(), QStringLiteral("55 - JOÃO DA SILVA - FAZENDA BOA VISTA"));
    // A second generation checks that printing does not consume or reset the texts.
    header = rpt::dumpPage(pagesOf(r).at(0), rpt::DumpTexts);
    QVERIFY(header.contains(QStringLiteral("\"55 - JOÃO DA SILVA - FAZENDA BOA VISTA\"")));

    const rpt::MemoryTable none(recallColumns());
    // The same report, already used, gets an empty table in place of its rows, so nothing of the
    // earlier pages may remain.
    r.setPipeline(&none);
    const std::vector<rpt::Page> blank = pagesOf(r);
    // No rows still gives one page, not zero, and it is blank: even the page header is left out.
    // The paper size is kept, so a preview has a sheet to show.
    QCOMPARE(blank.size(), size_t(1));
    QVERIFY(blank[0].isBlank());
    QCOMPARE(blank[0].paperMm, QSizeF(297, 210));
}

void TestRecallLayout::logoIsAskedForOnceAndFailuresAreSwallowed()
{
    const rpt::MemoryTable rows = fixtureRows();
    {
        RecallReport r;
        setUp(r, &rows);
        // Counts how often the provider is asked. Both providers of this block add to it, so it
        // also shows that the replacement set later is not called.
        int calls = 0;
        r.setLogoProvider([&] {
            ++calls;
            return logoImage();
        });
        // The marker goes from 0 to 1 once the logo has been asked for. The checks around the
        // first generation pin down that this happens while generating, not when the provider is
        // set.
        QCOMPARE(r.logoMarker(), 0);
        const std::vector<rpt::Page> first = pagesOf(r);
        QCOMPARE(calls, 1);
        QCOMPARE(r.logoMarker(), 1);
        // 120 x 60 in a 30.96 x 16.40 box: full width, top-left.
        QVERIFY(rpt::dumpPage(first[0]).contains(QStringLiteral("image 11.38,6.88 30.96x15.48 (120x60)")));
        // A new logo in the database does not change this report's.
        r.setLogoProvider([&] {
            ++calls;
            return QImage(10, 10, QImage::Format_RGB32);
        });
        QTemporaryDir dir;
        // Printing to a PDF is another way to generate, and it too has to use the logo already
        // held instead of asking again.
        QVERIFY(r.printToPdf(dir.filePath(QStringLiteral("again.pdf"))));
        QCOMPARE(calls, 1);
        QVERIFY(rpt::dumpPage(pagesOf(r).at(0)).contains(QStringLiteral("(120x60)")));
    }
    {
        RecallReport r;
        setUp(r, &rows);
        int calls = 0;
        // The return type is written out because the body only throws: left to deduction it would
        // be void, which does not fit a provider of QImage.
        r.setLogoProvider([&]() -> QImage {
            ++calls;
            throw std::runtime_error("no logo");
        });
        QVERIFY(!pagesOf(r).empty());
        // The failed attempt counts as the one request. The second generation prints without a
        // logo and does not try again, so calls stays 1.
        QVERIFY(!pagesOf(r).empty());
        QCOMPARE(calls, 1);
        QCOMPARE(r.logoMarker(), 1);
        QVERIFY(!rpt::dumpPage(pagesOf(r).at(0)).contains(QStringLiteral("image")));
    }
    {
        RecallReport r;
        setUp(r, &rows);
        r.setLogoProvider([] { return QImage(); }); // a company without a logo
        // Dump of a report whose provider answers with a null image, kept as the reference for the
        // comparison below.
        const QString without = rpt::dumpPages(pagesOf(r));
        QVERIFY(!without.contains(QStringLiteral("image")));
        RecallReport withLogo;
        setUp(withLogo, &rows);
        withLogo.setLogoProvider(logoImage);
        QString with = rpt::dumpPages(pagesOf(withLogo));
        // Taking the image's line out of the dump leaves the texts and everything else it lists,
        // so equality shows that a logo does not move the rest of the page.
        with.remove(QRegularExpression(QStringLiteral("  image [^\\n]*\\n")));
        QCOMPARE(with, without); // nothing else changes
    }
    {
        RecallReport r;
        setUp(r, &rows);
        int calls = 0;
        r.setLogoProvider([&] {
            ++calls;
            return logoImage();
        });
        // Hiding the logo has to save the request itself, not just the drawing: the provider is
        // not called and the marker stays 0, as if nothing had been generated.
        r.logo()->visible = false;
        pagesOf(r);
        QCOMPARE(calls, 0);
        QCOMPARE(r.logoMarker(), 0);
    }
}

void TestRecallLayout::archiveDrawsTheSamePagesAsTheFirstGeneration()
{
    rpt::MemoryTable rows = fixtureRows();
    // Fifty lots on one more day, each with its own line and footer, about 10 mm together, which
    // makes the report run over several pages.
    for (int i = 1; i <= 50; ++i)
        rows.appendRow(row(values({{"DATA_ABATE", "2024-03-07"}, {"NUMERO_LOTE", i}, {"PESO_ABATE", i * 1.25}})));
    RecallReport r;
    setUp(r, &rows);
    r.setLogoProvider(logoImage);
    r.setLotFooterVisible(true);
    const std::vector<rpt::Page> first = pagesOf(r);
    QVERIFY(first.size() >= 2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ReportArchive.raf"));
    // The archive is written after the first generation, so the comparison also covers the logo
    // kept from it.
    QVERIFY2(r.printToArchive(file), qPrintable(r.errorString()));

    rpt::PageCollector back;
    QString error;
    // readArchive plays the stored pages into whatever device it is given: first a collector, to
    // compare them, and further down a PDF device.
    QVERIFY2(rpt::readArchive(file, back, &error), qPrintable(error));
    // If the page counts differ, this comparison fails and leaves the test, so the loop below can
    // index both vectors with the same i.
    QCOMPARE(rpt::dumpPages(back.pages), rpt::dumpPages(first));
    // Rendering both at 72 dpi compares what is actually drawn, on top of the dump's description
    // of it.
    for (size_t i = 0; i < first.size(); ++i)
        QVERIFY(rpt::renderPage(back.pages[i], 72) == rpt::renderPage(first[i], 72));

    // The archive alone makes the PDF.
    const QString pdf = dir.filePath(QStringLiteral("Report.pdf"));
    // Neither the report nor its rows take part from here on; the pages come from the file alone.
    rpt::PdfDevice device(pdf);
    QVERIFY2(rpt::readArchive(file, device, &error), qPrintable(error));
    const QString text =
        testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("Abate:\\s+07/03/2024"))));
    QVERIFY(text.contains(QStringLiteral("Relatório Recall")));
}

// What the preview keeps (rows packed, pages packed) against the rows and
// pages as laid out, on a report of many pages: days, lots, sequences,
// weights with decimals, missing values.
void TestRecallLayout::packedRowsAndStoredPagesGiveTheSamePages()
{
    rpt::MemoryTable rows = fixtureRows();
    // The divisions give uneven groups. Days change at 150, 300, 450 and 600, so row 600 is alone
    // on the 11th. Lots change at multiples of 7, so lot 21 (rows 147 to 153) spans the change
    // from the 7th to the 8th. Multiples of 7 have no sequence and multiples of 5 no boning
    // weight, which puts nulls among the values to be packed.
    for (int i = 1; i <= 600; ++i) {
        const QString day = QDate(2024, 3, 7).addDays(i / 150).toString(Qt::ISODate);
        rows.appendRow(row(values({{"DATA_ABATE", day},
                                   {"NUMERO_LOTE", i / 7},
                                   {"SEQUENCIA_ABATE", i % 7 ? QVariant(i % 7) : QVariant()},
                                   {"QTDE_CABECAS", i % 3 + 0.5},
                                   {"PESO_ABATE", i * 1.125 + 0.001},
                                   {"PESO_DESOSSA", i % 5 ? QVariant(i * 0.1 + 0.2) : QVariant()},
                                   {"SALDO_PESO_QUARTOS", -i * 3.3}})));
    }
    rpt::PackedTable packed(rows.fieldNames());
    // Copied cell by cell from the table the other report uses, so any difference in the pages
    // comes from the packing and not from the data.
    for (int r = 0; r < rows.rowCount(); ++r) {
        std::vector<QVariant> v;
        for (int f = 0; f < rows.fieldCount(); ++f)
            v.push_back(rows.at(r, f));
        packed.appendRow(v);
    }
    // Turns pages into archive bytes, so two sets of pages can be compared in everything the
    // archive stores. The title is fixed because it would otherwise be a difference of its own.
    auto archived = [](const rpt::PageSetupInfo &setup, auto pageAt, int count) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The buffer has to be open before the device writes into it, and bytes is declared first
        // so that it outlives the buffer that refers to it.
        buffer.open(QIODevice::WriteOnly);
        rpt::ArchiveDevice archive(&buffer, QStringLiteral("test"));
        archive.begin(setup);
        for (int i = 0; i < count; ++i)
            archive.addPage(pageAt(i));
        // The archive is finished with end() before its bytes are taken; the calls go begin, one
        // addPage for each page, end.
        archive.end();
        return bytes;
    };

    RecallReport direct;
    setUp(direct, &rows);
    direct.setLotFooterVisible(true);
    rpt::PageCollector laidOut;
    QVERIFY2(direct.generate(laidOut), qPrintable(direct.errorString()));
    // A guard on the test itself: with few pages, storing and fetching them would hardly be
    // exercised.
    QVERIFY(laidOut.pages.size() >= 20);

    RecallReport kept;
    setUp(kept, &packed);
    kept.setLotFooterVisible(true);
    rpt::ScreenDevice screen;
    QVERIFY2(kept.generate(screen), qPrintable(kept.errorString()));
    // Checked first because both archives below are written with the screen's page count; a
    // different number would index past the laid-out pages.
    QCOMPARE(screen.pageCount(), int(laidOut.pages.size()));
    // Pages are fetched from the screen device one by one through page(i), the way it gives back
    // what it stored.
    auto shown = [&](int i) { return screen.page(i); };
    auto made = [&](int i) { return laidOut.pages[size_t(i)]; };
    QCOMPARE(archived(screen.setup(), shown, screen.pageCount()), archived(laidOut.setup, made, screen.pageCount()));
}

void TestRecallLayout::workbookReadsLikeThePage()
{
    QTemporaryDir dir;
    const rpt::MemoryTable rows = fixtureRows();
    RecallReport r;
    setUp(r, &rows);
    const QString path = dir.filePath(QStringLiteral("recall.xlsx"));
    // Both ways of grouping use one report and one file. The switch is set before the page is laid
    // out and the workbook exported, so the two always describe the same grouping, and the second
    // round writes over the first file.
    for (const bool bySequence : {true, false}) {
        r.setLotFooterVisible(bySequence);
        const rpt::Page page = pagesOf(r).at(0);
        QString error;
        QVERIFY2(rpt::exportXlsx(r.report(), path, &error), qPrintable(error));
        const QJsonObject wb = testtools::readWorkbook(path);
        QCOMPARE(
            wb[QStringLiteral("sheets")].toArray(),
            QJsonArray({QString::fromUtf8("Relatório"), QStringLiteral("Dados"), QString::fromUtf8("Parâmetros")}));
        const QJsonObject sheet = wb[QString::fromUtf8("Relatório")].toObject();
        // Reads one aspect of a cell as text: "v" its value, "t" its type and "f" its number
        // format. A check can therefore tell a real date or number from text that looks like one.
        const auto at = [&](const QString &ref, const char *what = "v") {
            return testtools::workbookCell(sheet, ref, what);
        };

        // The page header's parameters, typed.
        QCOMPARE(at("A2") + at("B2"), QString::fromUtf8("Empresa:1 - FRIGORÍFICO TESTE"));
        QCOMPARE(QStringList({at("A3"), at("B3"), at("C3"), at("D3")}),
                 QStringList({"Data Abate:", "2024-03-01T00:00:00", QString::fromUtf8("à"), "2024-03-31T00:00:00"}));
        QCOMPARE(at("B3", "f"), QStringLiteral("dd/mm/yyyy"));
        QCOMPARE(at("A4") + at("B4"), QStringLiteral("Lote:0 - <Todos>"));
        QCOMPARE(at("A5") + at("B5"), QString::fromUtf8("Sequência:0 - <Todas>"));
        // For the base date the type is compared instead of the value, which is enough to show
        // that it was not written as text.
        QCOMPARE(at("A6") + at("B6", "t"), QString::fromUtf8("Data Base Produção:datetime"));

        // The headings as the page prints them, frozen with what is above.
        QCOMPARE(sheet[QStringLiteral("freeze")].toString(), QStringLiteral("A11"));
        // Each heading row is joined over the 16 columns A to P. A heading over several columns
        // has its text in the first and leaves the rest empty, so the bars show where it starts:
        // three before "Abate" put it in D, and five more put "Quartos" in I.
        QStringList tiers[3];
        for (int t = 0; t < 3; ++t)
            for (char c = 'A'; c <= 'P'; ++c)
                tiers[t] << at(QStringLiteral("%1%2").arg(QLatin1Char(c)).arg(8 + t));
        QCOMPARE(tiers[0].join(u'|'), QStringLiteral("|||Abate|||||Quartos|||||||"));
        QCOMPARE(tiers[1].join(u'|'), QString::fromUtf8("||||Carcaças||Saldo Carcaças||Produzidos||Desossados||"
                                                        "Expedidos||Saldo|"));
        QCOMPARE(tiers[2].join(u'|'), QString::fromUtf8("Lote|Seq.|Espécie|Cab|Qtde|Peso|Qtde|Peso|Qtde|Peso|"
                                                        "Qtde|Peso|Qtde|Peso|Qtde|Peso"));

        // The day's title, then its lines: the lot as a number shown "07",
        // Cab's 1.5 heads as a number shown "2" as on the page.
        QCOMPARE(at("A11") + at("B11"), QStringLiteral("Abate:2024-03-05T00:00:00"));
        QCOMPARE(at("A12") + at("B12"), QString::fromUtf8("Rastreabilidade:05032024ØØØØ"));
        // The cell holds the number 7 and leaves the zero to its format "00". Written as the text
        // "07" it could not be sorted or calculated with as a number.
        QCOMPARE(at("A13") + at("A13", "t") + at("A13", "f"), QStringLiteral("7int00"));
        QCOMPARE(at("C14"), QString::fromUtf8("BOVINOS FÊMEAS"));
        // The unrounded 1.5 stays in the cell and the format shows it as 2, so sums made in the
        // workbook agree with the report's totals.
        QCOMPARE(at("D13") + at("D13", "f"), QStringLiteral("1.5#,##0;-#,##0"));
        QCOMPARE(at("F13", "f"), QStringLiteral("#,##0.00;-#,##0.00"));

        // Every weight and total in the column the page prints it in, in the
        // page's order: detail, lot totals (by sequence only), day totals.
        const struct {
            // A workbook column collects what the page prints at three slightly different left
            // edges. These are at least 0.04 mm apart within a column, so no text is counted
            // twice.
            char column;
            std::vector<double> pageLefts; // detail, day total, lot total
        } weights[] = {{'F', {106.05, 105.21, 105.30}},
                       {'H', {137.53, 137.01, 137.05}},
                       {'J', {172.41, 171.89, 171.98}},
                       {'P', {266.56, 268.41, 268.29}}};
        const int lastRow = sheet[QStringLiteral("rows")].toInt();
        for (const auto &w : weights) {
            // Both lists follow reading order, layout order on the page and row order on the
            // sheet, so comparing them checks the order as well as the values. The fixture's
            // weights have no more than two decimals, so parsing the printed text loses nothing.
            QList<double> onPage, onSheet;
            for (const rpt::TextItem &t : page.texts)
                for (double left : w.pageLefts)
                    if (qAbs(t.box.left() - 6.35 - left) < 0.005)
                        onPage << kBrazil.toDouble(t.text);
            // Starts at the first row below the headings. Empty cells are skipped because a
            // missing value has no text on the page either.
            for (int row = 11; row <= lastRow; ++row) {
                const QString ref = QStringLiteral("%1%2").arg(QLatin1Char(w.column)).arg(row);
                if (!at(ref).isEmpty()) {
                    QCOMPARE(at(ref, "t") == QLatin1String("int") || at(ref, "t") == QLatin1String("float"), true);
                    onSheet << at(ref).toDouble();
                }
            }
            // Without this, a wrong left edge and an empty column would compare as two equal empty
            // lists.
            QVERIFY(!onPage.isEmpty());
            QCOMPARE(onSheet, onPage);
        }
        // Lot totals only when grouping by sequence, as on the page: lot 7's
        // 3 heads (1.5 + 1.5) under its two lines, then the day's 13.
        QCOMPARE(at("D15"), bySequence ? QStringLiteral("3") : QStringLiteral("10"));
        // By sequence, the 5th takes rows 11 to 18: two headings, three lines, two lot totals and
        // the day total. The 6th takes five more, ending at 23. Without the three lot totals the
        // last row is 20.
        QCOMPARE(lastRow, bySequence ? 23 : 20);
    }
}

void TestRecallLayout::csvRowsAreTyped()
{
    QByteArray csv = recallColumns().join(QLatin1Char(',')).toUtf8() + "\r\n";
    // Columns not given become empty fields. The values are raw CSV bytes, so the quotes and
    // doubled quotes around a text are written by the caller.
    auto line = [](const QHash<QString, QByteArray> &v) {
        QList<QByteArray> f;
        for (const QString &c : recallColumns())
            f << v.value(c);
        return f.join(',') + "\r\n";
    };
    // Covers what a plain split at commas and line ends would break: a comma and doubled quotes
    // inside a quoted text, and a line break inside another.
    csv += line({{"DATA_ABATE", "2024-03-05"},
                 {"DESCRICAO_ESPECIE", "\"BOVINOS, \"\"MACHOS\"\"\""},
                 {"QTDE_CABECAS", "1.5"},
                 {"SALDO_PESO_QUARTOS", "-1234.5"},
                 {"SIF", "05032024ØØØØ"},
                 {"P_DATA_BASE", "2024-04-10 13:45:00"},
                 {"USUARIO", "\"ANA\nMARIA\""}});
    // An empty number on a second row of the same day, to see it read as null and still share the
    // first row's day group.
    csv += line({{"DATA_ABATE", "2024-03-05"}, {"QTDE_CABECAS", ""}, {"USUARIO", "ANA"}});
    rpt::MemoryTable t;
    QString error;
    QVERIFY2(parseRecallCsv(csv, t, &error), qPrintable(error));
    // Two rows, although the bytes hold one more line break: the one inside the quotes does not
    // end a row.
    QCOMPARE(t.rowCount(), 2);
    QCOMPARE(t.value(0, QStringLiteral("DATA_ABATE")).typeId(), int(QMetaType::QDateTime));
    QCOMPARE(t.value(0, QStringLiteral("DATA_ABATE")).toDateTime().date(), QDate(2024, 3, 5));
    // A time after the date is kept and not cut to the day.
    QCOMPARE(t.value(0, QStringLiteral("P_DATA_BASE")).toDateTime().time(), QTime(13, 45));
    QCOMPARE(t.value(0, QStringLiteral("DESCRICAO_ESPECIE")).toString(), QStringLiteral("BOVINOS, \"MACHOS\""));
    QCOMPARE(t.value(0, QStringLiteral("USUARIO")).toString(), QStringLiteral("ANA\nMARIA"));
    QCOMPARE(t.value(0, QStringLiteral("SIF")).toString(), QStringLiteral("05032024ØØØØ"));
    QCOMPARE(t.value(0, QStringLiteral("QTDE_CABECAS")).toDouble(), 1.5);
    QCOMPARE(t.value(0, QStringLiteral("SALDO_PESO_QUARTOS")).toDouble(), -1234.5);
    QVERIFY(t.value(0, QStringLiteral("SEQUENCIA_ABATE")).isNull());
    // Empty must not turn into 0, since the report prints the two differently.
    QVERIFY(t.value(1, QStringLiteral("QTDE_CABECAS")).isNull());
    // The same day on both rows compares equal: one day group.
    QCOMPARE(t.value(0, QStringLiteral("DATA_ABATE")), t.value(1, QStringLiteral("DATA_ABATE")));

    // And prints.
    RecallReport r;
    setUp(r, &t);
    const rpt::Page p = pagesOf(r).at(0);
    // One total means one day group. The null heads of the second row add nothing to the sum, so
    // 1.5 prints as 2.
    QCOMPARE(column(p, 80.39), QStringList({"2"}));
    QVERIFY(column(p, 26.90).contains(QStringLiteral("BOVINOS, \"MACHOS\"")));
}

void TestRecallLayout::csvErrorsSayWhatAndWhere()
{
    const QByteArray header = recallColumns().join(QLatin1Char(',')).toUtf8() + "\n";
    // One comma less than there are columns gives a row of empty fields with the right count, so
    // it passes where the short row below does not.
    const QByteArray fullLine = QByteArray(recallColumns().size() - 1, ',') + "\n";
    rpt::MemoryTable t;
    QString error;
    QVERIFY(!parseRecallCsv(QByteArray(), t, &error));
    QVERIFY(error.contains(QStringLiteral("cabeçalho")));

    QByteArray noSif = header;
    // Renaming the column keeps the number of fields, so the missing name is the only thing that
    // can be refused. The commas around it keep the replacement to that one whole name.
    noSif.replace(",SIF,", ",SIFX,");
    QVERIFY(!parseRecallCsv(noSif, t, &error));
    QVERIFY2(error.contains(QStringLiteral("SIF")), qPrintable(error));

    QVERIFY(!parseRecallCsv(header + fullLine + "1,2,3\n", t, &error));
    QVERIFY2(error.contains(QStringLiteral("linha 3")) && error.contains(QStringLiteral("3 campos")),
             qPrintable(error));

    // The quote is never closed and takes in the rest of the input. The line reported is 2, where
    // the quoted text begins.
    QVERIFY(!parseRecallCsv(header + "\"open" + fullLine, t, &error));
    QVERIFY2(error.contains(QStringLiteral("Aspas")) && error.contains(QStringLiteral("linha 2")), qPrintable(error));

    QTemporaryDir dir;
    QVERIFY(!readRecallCsv(dir.filePath(QStringLiteral("missing.csv")), t, &error));
    QVERIFY(error.contains(QStringLiteral("missing.csv")));
}

void TestRecallLayout::queryRowsAreTyped()
{
    QTemporaryDir dir;
    {
        // A named connection in a block of its own: the database object and both queries have to
        // be gone before removeDatabase() is called below, or Qt warns that the connection is
        // still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("layout_rows"));
        db.setDatabaseName(dir.filePath(QStringLiteral("rows.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE r (data_abate TEXT, numero_lote INTEGER, sif TEXT, "
                                      "qtde_cabecas REAL, sequencia_abate INTEGER)")));
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO r VALUES (?, ?, ?, ?, ?)")));
        q.addBindValue(QStringLiteral("2024-03-05"));
        q.addBindValue(7);
        q.addBindValue(QStringLiteral("05032024ØØØØ"));
        q.addBindValue(1.5);
        // A null that carries a type, bound as SQL NULL, to be read back as a null sequence and
        // not as 0.
        q.addBindValue(QVariant(QMetaType(QMetaType::Int)));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QSqlQuery select(db);
        QVERIFY(
            select.exec(QStringLiteral("SELECT data_abate, numero_lote, sif, qtde_cabecas, sequencia_abate FROM r")));
        // The query has just five of the report's columns, with names in lower case. The table is
        // expected to hold them in the query's order and under upper-case names.
        const rpt::MemoryTable t = recallTableFromQuery(select);
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.fieldIndex(QStringLiteral("DATA_ABATE")), 0);
        QCOMPARE(t.value(0, 0).toDateTime().date(), QDate(2024, 3, 5));
        // SQLite returns an integer here, and the table has to make it a double as for other
        // numeric columns, so lots compare alike whatever the source.
        QCOMPARE(t.value(0, 1).typeId(), int(QMetaType::Double));
        QCOMPARE(t.value(0, 1).toDouble(), 7.0);
        QCOMPARE(t.value(0, 2).toString(), QStringLiteral("05032024ØØØØ"));
        QCOMPARE(t.value(0, 3).toDouble(), 1.5);
        QVERIFY(t.value(0, 4).isNull());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("layout_rows"));
}

// The CSV recall-report writes from the query's rows and the reader the
// renderer takes it back with must agree on every date, in a time zone
// other than UTC too: a day read back as another instant is another day
// group, and no longer equals the query's.
void TestRecallLayout::csvOfTheQueryRowsReadsBackAsTheRows()
{
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing; the guard below needs that difference to put back exactly what was there.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    // The C library keeps the zone it has already read, so a changed TZ takes effect after
    // tzset().
    tzset();
    // A failing QCOMPARE or QVERIFY returns from the test at once. The guard restores the zone on
    // that path too, so later tests do not run in this one.
    const auto restore = qScopeGuard([&] {
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    });
    using reports::RecallQuery;
    // The row is put together from the forms different drivers give: ISO text, a date-time, a
    // plain date, a number and a text. A column that fits none of the branches stays null, so
    // empty fields make the round trip as well.
    QVariantList queryRow;
    for (int c = 0; c < recallColumns().size(); ++c) {
        QVariant raw;
        if (recallColumns()[c] == QLatin1String("DATA_ABATE"))
            raw = QStringLiteral("2024-03-05"); // as the embedded database keeps it
        else if (recallColumns()[c] == QLatin1String("P_DATA_BASE"))
            raw = QDateTime(QDate(2024, 3, 7), QTime(23, 30)); // as the server's driver hands it
        else if (recallColumns()[c] == QLatin1String("P_DATA_INICIAL"))
            raw = QDate(2024, 3, 1);
        else if (RecallQuery::columnKind(c) == ColumnKind::Number)
            raw = 1.5;
        else if (RecallQuery::columnKind(c) == ColumnKind::Text)
            raw = QStringLiteral("ANA");
        // Brings each raw value to the form the query hands on. This is the side the values read
        // back are compared with.
        queryRow << RecallQuery::normalizedValue(c, raw);
    }
    // Fields come from the writer that is under test here, while the header is made from the same
    // column list the reader checks.
    const QByteArray csv = (recallColumns().join(QLatin1Char(',')) + QStringLiteral("\n")
                            + reports::RecallCsvWriter::fields(queryRow).join(QLatin1Char(',')) + QStringLiteral("\n"))
                               .toUtf8();
    rpt::MemoryTable t;
    QString error;
    QVERIFY2(parseRecallCsv(csv, t, &error), qPrintable(error));
    QCOMPARE(t.rowCount(), 1);
    // Compared as values and not as text, so a date that looks the same but is another instant
    // still fails. The message names the column, as the loop covers them all.
    for (int c = 0; c < recallColumns().size(); ++c)
        QVERIFY2(t.value(0, c) == queryRow[c],
                 qPrintable(QStringLiteral("%1: read back %2, the query gave %3")
                                .arg(recallColumns()[c], t.value(0, c).toString(), queryRow[c].toString())));
}

// Supplies main() with the application object that fonts and painting need. The .moc file has to
// be included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestRecallLayout)
#include "tst_recalllayout.moc"
