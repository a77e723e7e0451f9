// The report engine on small fixtures: display formats, pagination (groups,
// page breaks, hidden bands), events, devices (PDF, archive), the print
// dialog and the viewer.
#include <QtEndian>
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardItemModel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QBuffer>
#include <QTemporaryDir>

#include "../common/ToolOutput.h"

#include "reportengine/Archive.h"
#include "reportengine/PageStore.h"
#include "reportengine/Devices.h"
#include "process/HeapTuning.h"
#include "reportengine/DisplayFormat.h"
#include "PdfMerge_p.h" // private to the engine
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include "reportengine/Print.h"
#include "reportengine/Report.h"
#include "reportengine/Viewer.h"

using namespace rpt;

namespace {

// Grouping dot, decimal comma and dd/mm/yyyy dates in the expected texts below come from this
// locale. It is fixed here so that the results do not depend on the settings of the machine
// running the tests.
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

// One line per text: its top on the page and its text, in layout order.
QString outline(const std::vector<Page> &pages)
{
    QString out;
    for (const Page &p : pages) {
        // One page gives a block such as "page 1", "5.00 PH", "10.00 A". Tops are in millimetres
        // from the paper's edge, margin included, so the first band starts at 5.00 and not at 0.
        out += QStringLiteral("page %1\n").arg(p.number);
        for (const TextItem &t : p.texts)
            out += QStringLiteral("%1 %2\n").arg(t.box.top(), 0, 'f', 2).arg(t.text);
    }
    return out;
}

// Builds the expected side of a comparison with outline() or dumpPage(): each line ends with a
// newline, the last one too, as in their output. The literals are read as UTF-8.
QString lines(std::initializer_list<const char *> l)
{
    QString out;
    for (const char *s : l)
        out += QString::fromUtf8(s) + QLatin1Char('\n');
    return out;
}

// A small page (100 x 60 mm, 5 mm margins): page header and footer of 5 mm
// leave 40 mm of body, eight 5 mm bands.
struct Fixture {
    // Declared before the report, which is given this table's address: members are destroyed in
    // reverse order, so the table outlives the report. The same address makes a copied Fixture
    // unusable, because its report would still point at the first one's rows.
    MemoryTable rows{{QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("NAME"), QStringLiteral("VAL")}};
    Report report;
    Group *outer = nullptr;
    Group *inner = nullptr;

    // The paper height can be raised for tests that want all bands on one page; at 200 mm the body
    // is 180 mm, or 36 bands of 5 mm.
    explicit Fixture(bool nested = false, double paperHeight = 60)
    {
        report.locale = kBrazil;
        // ExactMatch keeps the odd size as given. The default policy of QPageSize is a fuzzy
        // match, which may replace a size by a standard one close to it.
        report.page.pageSize =
            QPageSize(QSizeF(100, paperHeight), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        report.page.orientation = QPageLayout::Portrait;
        report.page.marginsMm = QMarginsF(5, 5, 5, 5);
        report.setPrintTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
        report.setPipeline(&rows);
        const FontStyle f = font(7);
        report.pageHeader().height = 5;
        // The label has no box of its own: its size is measured from the text and the font, while
        // the fields below are given theirs. That is why dumpPage() shows 3.43x2.76 for PH but
        // 20.00x4.00 for the page number.
        report.pageHeader().addLabel(QStringLiteral("ph"), QStringLiteral("PH"), f, Align::Left, 0, 0);
        report.pageFooter().height = 5;
        report.pageFooter().addSystemField(QStringLiteral("pg"), SystemField::PageNumber, QRectF(0, 0, 20, 4), f);
        report.detail().height = 5;
        report.detail().addField(QStringLiteral("name"), QStringLiteral("NAME"), QRectF(0, 0, 40, 4), f);

        // Groups nest in the order they are added, so outer must come before inner. The second
        // argument is the field whose change of value ends the group.
        outer = &report.addGroup(QStringLiteral("outer"), QStringLiteral("G"));
        outer->header.height = 5;
        outer->header.addField(QStringLiteral("gh"), QStringLiteral("G"), QRectF(0, 0, 20, 4), f);
        outer->footer.height = 5;
        // The sum adds up VAL over the group passed last and starts again with the next one. In
        // its format the quoted part is literal: a total of 28 prints as "GF 28", which makes it
        // easy to tell from the inner group's "IF".
        outer->footer.addSum(QStringLiteral("gsum"), QStringLiteral("VAL"), QRectF(0, 0, 40, 4), f, Align::Left,
                             QStringLiteral("'GF '#0"), outer);
        if (nested) {
            inner = &report.addGroup(QStringLiteral("inner"), QStringLiteral("H"));
            inner->header.height = 5;
            inner->header.addField(QStringLiteral("ih"), QStringLiteral("H"), QRectF(0, 0, 20, 4), f, Align::Left,
                                   QStringLiteral("'IH '0"));
            inner->footer.height = 5;
            inner->footer.addSum(QStringLiteral("isum"), QStringLiteral("VAL"), QRectF(0, 0, 40, 4), f, Align::Left,
                                 QStringLiteral("'IF '#0"), inner);
        }
    }

    // The order of the values is the order of the columns declared above: G, H, NAME, VAL. Rows
    // must be added already sorted by group, since a group ends when its field's value changes
    // from one row to the next.
    void add(const QString &g, double h, const QString &name, const QVariant &val)
    {
        rows.appendRow({g, h, name, val});
    }

    // Lays the report out afresh on each call, so a test may change bands or events between two
    // calls. A failed generation is only logged here; the pages collected up to then are returned
    // and the caller's comparison has to catch it.
    std::vector<Page> pages()
    {
        PageCollector c;
        if (!report.generate(c))
            qWarning() << report.errorString();
        // The move is spelled out because a member of a local object is not moved implicitly on
        // return; without it all the pages would be copied.
        return std::move(c.pages);
    }
};

// Checks the offsets byte by byte, without a PDF library: a tolerant reader rebuilds a broken
// table silently and would hide a wrong offset. It expects a classic table in one section that
// starts at object 0, not a cross-reference stream.
bool xrefIsValid(const QString &pdfFile, QString *why)
{
    QFile f(pdfFile);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot open");
        return false;
    }
    const QByteArray d = f.readAll();
    // The last occurrence counts, as a PDF is read from its end. The word is 9 characters long,
    // and the next 20 bytes hold the offset on a line of its own: "\n1234\n%%EOF\n" is trimmed and
    // cut at the first newline to give 1234.
    const qsizetype sx = d.lastIndexOf("startxref");
    const qint64 xref = d.mid(sx + 9, 20).trimmed().split('\n').first().toLongLong();
    if (d.mid(xref, 4) != "xref") {
        *why = QStringLiteral("startxref does not point at the table");
        return false;
    }
    // The table splits into l[0] "xref", l[1] with the first object and the count, such as "0 25",
    // and then one line per object. Object 0 is on l[2], so object i is on l[2 + i].
    const QList<QByteArray> l = d.mid(xref).split('\n');
    const int count = l[1].split(' ').value(1).toInt();
    // Object 0 is skipped because it is the head of the list of free objects and has no body in
    // the file.
    for (int i = 1; i < count; ++i) {
        const QByteArray &e = l[2 + i];
        // An entry is ten digits of offset, a space, five digits of generation, a space and a
        // letter, so the letter is at 10 + 1 + 5 + 1 = 17. Entries marked 'f' are free and point
        // at no object.
        if (e.size() < 18 || e.at(17) != 'n')
            continue;
        const qint64 off = e.left(10).toLongLong();
        // The offset must land exactly on the object's header, for example "12 0 obj" for object
        // 12; one byte too early or too late fails. The generation is expected to be 0 throughout.
        if (!d.mid(off, 20).startsWith(QByteArray::number(i) + " 0 obj")) {
            *why = QStringLiteral("object %1 is not at %2").arg(i).arg(off);
            return false;
        }
    }
    return true;
}

// qpdf reads the file strictly: the cross-reference table, every object,
// every stream's length and compressed data, as its --check does.
bool qpdfFindsNoFault(const QString &pdfFile, QString *why)
{
    try {
        QPDF pdf;
        // This only keeps the warnings from being printed; they are still collected and read with
        // getWarnings() below.
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(pdfFile).constData());
        Pl_Discard discard;
        // Streams are decoded when their data is asked for, not when the file is opened, so each
        // one is piped through all its filters and the result thrown away. Damaged compressed data
        // would go unnoticed without this loop.
        for (QPDFObjectHandle object : pdf.getAllObjects())
            if (object.isStream() && !object.pipeStreamData(&discard, 0, qpdf_dl_all))
                return *why = QStringLiteral("stream %1 unreadable").arg(object.getObjectID()), false;
        QStringList warnings;
        // The warnings are fetched after the streams were read, since decoding may add some. They
        // count as faults: qpdf repairs many problems itself and reports them this way instead of
        // throwing. With none, *why becomes empty and the result is true.
        for (const QPDFExc &w : pdf.getWarnings())
            warnings << QString::fromStdString(w.what());
        *why = warnings.join(QLatin1Char('\n'));
        return warnings.isEmpty();
    } catch (const std::exception &e) {
        *why = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace

// QtTest runs the private slots in the order they are declared, initTestCase() first, and calls a
// slot once per row where a slot of the same name ending in _data exists. Most tests build their
// own Fixture, so one test's rows and events do not reach another.
class TestReportEngine : public QObject {
    Q_OBJECT
    QTemporaryDir m_home; // the print dialog's documents folder lives here
private slots:
    // Must run before the print dialog asks for its default file names, which are built from the
    // home folder. The temporary folder keeps the tests out of the user's own documents and is
    // removed with this object.
    void initTestCase() { qputenv("HOME", m_home.path().toLocal8Bit()); }
    void formats_data();
    void formats();
    void formatsFollowTheLocale();

    void groupAcrossPageBreakReprintsHeaderAndKeepsTotals();
    void footerNeverStartsAPageWithoutItsHeader();
    void headerKeepsWithItsFirstLine();
    void hiddenFooterTakesNoSpace();
    void nestedGroupsCloseInnerFooterFirst();
    void noRowsGiveOneBlankPage();
    void eventsRunOncePerGenerationAndPerBandPrint();
    void labelsSizeToTheirTextAroundTheirAnchor();
    void pictureKeepsAspectRatioTopLeft();
    void unknownFieldIsAnErrorAndWritesNothing();
    void pageRangeStopsTheLayoutEarly();

    void pdfIsValidWithTaggedSubsetFonts();
    void pdfTextHasSpacesNotTabs();
    void longPdfKeepsEveryPageInOrder();
    void pdfPartThatCannotBeWrittenLeavesNoFile();
    void pdfJoinRefusesWhatItCannotJoin_data();
    void pdfJoinRefusesWhatItCannotJoin();
    void archiveReadsBackTheSamePages();
    void damagedArchivesAreRefused();
    void printerDeviceDrawsThroughQPrinter();
    void modelPipelineReadsAnItemModel();
    void packedTableGivesBackEveryValueAsStored();
    void pageStoreGivesBackEveryPageAsStored();
    void detailLinesKnowTheirDataRows();
    void freedHeapGoesBackToTheSystem();

    void printDialogDefaultsAndValidation();
    void viewerPagesThroughTheReport();
};

// ---------------------------------------------------------------- formats

void TestReportEngine::formats_data()
{
    // The names and types of these columns must match the QFETCH lines in formats(). The string
    // before the first << is only the row's label in the test's output.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    // Sections are separated by semicolons: the first for positive values, the second for negative
    // ones, the third, when there is one, for zero. Without a third, zero takes the first section.
    const QString money = QStringLiteral("#,0.00;-#,0.00");
    const QString count = QStringLiteral("#,0;-#,0");
    QTest::newRow("1.5 heads print 2") << count << QVariant(1.5) << "2";
    // This row settles the rounding rule: rounding halves to the even digit would also turn 1.5
    // into 2, but would give 2 here.
    QTest::newRow("2.5 rounds away from zero") << count << QVariant(2.5) << "3";
    QTest::newRow("-1.5 rounds away from zero") << count << QVariant(-1.5) << "-2";
    QTest::newRow("grouped count") << count << QVariant(1234567.4) << "1.234.567";
    QTest::newRow("count zero") << count << QVariant(0.0) << "0";
    // The sign is decided after rounding: -0.4 becomes 0 and takes the section for zero, so no
    // "-0" is printed. The money rows for -0.0 and -0.004 hold the same rule with decimals, and
    // -0.005 is where the minus starts to appear.
    QTest::newRow("count -0.4 is zero") << count << QVariant(-0.4) << "0";
    QTest::newRow("#0 no grouping") << "#0" << QVariant(1234.5) << "1235";
    // With a single section a negative value uses that section and gets a leading minus, so -3.5
    // rounds away from zero to "-4".
    QTest::newRow("#0 negative balance") << "#0" << QVariant(-3.5) << "-4";
    QTest::newRow("#0 integer value") << "#0" << QVariant(qlonglong(42)) << "42";
    // Each 0 in the mask is a digit that must be printed, so 7 is filled up to two digits. The
    // mask sets a minimum and not a maximum: 123 keeps its three digits in the next row.
    QTest::newRow("lot 7 prints 07") << "00" << QVariant(7.0) << "07";
    QTest::newRow("lot 123 prints 123") << "00" << QVariant(123.0) << "123";
    // A text that holds a number is formatted as that number when the mask is numeric.
    QTest::newRow("lot as text") << "00" << QVariant(QStringLiteral("7")) << "07";
    QTest::newRow("zero as 0,00") << money << QVariant(0.0) << "0,00";
    QTest::newRow("-0.0 as 0,00") << money << QVariant(-0.0) << "0,00";
    QTest::newRow("-0.004 as 0,00") << money << QVariant(-0.004) << "0,00";
    QTest::newRow("-0.005 rounds to -0,01") << money << QVariant(-0.005) << "-0,01";
    // The double nearest to 2.675 lies slightly below it, so rounding its binary value would give
    // 2,67. The expected 2,68 needs rounding on the decimal digits a reader sees; 1.005 in the
    // next row is the same case.
    QTest::newRow("2.675 as a decimal") << money << QVariant(2.675) << "2,68";
    QTest::newRow("1.005 as a decimal") << money << QVariant(1.005) << "1,01";
    QTest::newRow("-2.675") << money << QVariant(-2.675) << "-2,68";
    QTest::newRow("negative balance") << money << QVariant(-1234.567) << "-1.234,57";
    QTest::newRow("millions") << money << QVariant(1234567.891) << "1.234.567,89";
    // The carry runs through all the nines, so the result has one digit more than the input and
    // needs a second grouping dot.
    QTest::newRow("carry into a new digit") << money << QVariant(999999.995) << "1.000.000,00";
    QTest::newRow("0.1 + 0.2") << money << QVariant(0.1 + 0.2) << "0,30";
    // A missing value prints as nothing, even when the mask demands digits. The next row is the
    // other kind of missing value: a variant that has a type but holds a null date.
    QTest::newRow("missing with format") << money << QVariant() << "";
    QTest::newRow("missing date") << QString() << QVariant(QMetaType(QMetaType::QDateTime)) << "";
    QTest::newRow("literal sections") << "'GF '#0" << QVariant(28.0) << "GF 28";
    // The section follows the rounded value: 0.2 rounds to 0 under this mask and so takes the
    // third section.
    QTest::newRow("zero section") << "#0;-#0;'nada'" << QVariant(0.2) << "nada";
    // A # after the decimal point prints a digit only where it is needed: 1234.5 gives one decimal
    // and no trailing zero.
    QTest::newRow("optional decimals") << "#,0.##" << QVariant(1234.5) << "1.234,5";
    // The mm between day and year is the month, while minutes are nn here. A single h prints the
    // hour without a leading zero, hence 9:07:03.
    QTest::newRow("print time") << "dd/mm/yyyy h:nn:ss" << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)))
                                << "05/03/2024 9:07:03";
    // The same letters mm mean minutes when they follow the hour, so the meaning of mm depends on
    // what stands before it in the mask.
    QTest::newRow("hh:mm is minutes after hours")
        << "hh:mm" << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 7))) << "09:07";
    QTest::newRow("short date parts") << "d/m/yy" << QVariant(QDate(2024, 3, 5)) << "5/3/24";
    // Without a mask, a date-time at exactly midnight prints as a date alone; the next row has a
    // time of day and prints it down to the seconds.
    QTest::newRow("date without format") << QString() << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0)))
                                         << "05/03/2024";
    QTest::newRow("date-time without format")
        << QString() << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))) << "05/03/2024 14:07:09";
    QTest::newRow("QDate without format") << QString() << QVariant(QDate(2024, 12, 31)) << "31/12/2024";
    QTest::newRow("general number") << QString() << QVariant(1.5) << "1,5";
    QTest::newRow("general whole number") << QString() << QVariant(100.0) << "100";
    // Without a mask a double is printed with at most 15 significant digits and no trailing zeros:
    // 2/3 ends in a rounded 7, and 100.0 above is just "100".
    QTest::newRow("general 15 digits") << QString() << QVariant(2.0 / 3.0) << "0,666666666666667";
    QTest::newRow("general negative zero") << QString() << QVariant(-0.0) << "0";
    QTest::newRow("general small") << QString() << QVariant(0.00012) << "0,00012";
    // A value this large switches to the exponent form, still with the locale's decimal separator
    // and without a plus sign, while 0.00012 above is written out.
    QTest::newRow("general huge") << QString() << QVariant(1.5e20) << "1,5E20";
    QTest::newRow("integer") << QString() << QVariant(qlonglong(-17)) << "-17";
    QTest::newRow("text unchanged") << QString() << QVariant(QStringLiteral("BOVINOS FÊMEAS")) << "BOVINOS FÊMEAS";
}

void TestReportEngine::formats()
{
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    // The locale's separators are taken out once and handed to each format call; DisplayFormat
    // itself is built from the mask alone.
    const FormatLocale loc = FormatLocale::from(kBrazil);
    QCOMPARE(DisplayFormat(format).format(value, loc), expected);
}

void TestReportEngine::formatsFollowTheLocale()
{
    const FormatLocale us = FormatLocale::from(QLocale(QLocale::English, QLocale::UnitedStates));
    // The comma and the dot in a mask stand for grouping and decimals, whatever characters the
    // locale uses for them: the same mask gives 1,234.50 here and -1.234,50 for German below.
    QCOMPARE(DisplayFormat(QStringLiteral("#,0.00;-#,0.00")).format(1234.5, us), QStringLiteral("1,234.50"));
    QCOMPARE(DisplayFormat::formatDefault(1.5, us), QStringLiteral("1.5"));
    const FormatLocale de = FormatLocale::from(QLocale(QLocale::German, QLocale::Germany));
    // The slash in a date mask is also a placeholder, replaced by the locale's date separator,
    // which is a dot in German.
    QCOMPARE(DisplayFormat(QStringLiteral("dd/mm/yyyy")).format(QDate(2024, 3, 5), de), QStringLiteral("05.03.2024"));
    QCOMPARE(DisplayFormat(QStringLiteral("#,0.00;-#,0.00")).format(-1234.5, de), QStringLiteral("-1.234,50"));
}

// ---------------------------------------------------------------- pagination

void TestReportEngine::groupAcrossPageBreakReprintsHeaderAndKeepsTotals()
{
    Fixture fx;
    for (int i = 1; i <= 10; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), double(i));
    fx.add(QStringLiteral("B"), 0, QStringLiteral("b1"), 100.0);
    QCOMPARE(outline(fx.pages()), lines({"page 1",   "5.00 PH",  "10.00 A",      "15.00 a1", "20.00 a2",  "25.00 a3",
                                         "30.00 a4", "35.00 a5", "40.00 a6",     "45.00 a7", "50.00 1",   "page 2",
                                         "5.00 PH",  "10.00 A",  "15.00 a8",     "20.00 a9", "25.00 a10", "30.00 GF 55",
                                         "35.00 B",  "40.00 b1", "45.00 GF 100", "50.00 2"}));
}

void TestReportEngine::footerNeverStartsAPageWithoutItsHeader()
{
    // Seven lines fill the first page; the footer goes to the next one, under
    // the group's header again.
    Fixture fx;
    for (int i = 1; i <= 7; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), double(i));
    // The header at 10 mm and seven lines from 15 to 45 mm use up the eight bands, so the footer
    // has no room left. On page 2 it stands at 15 mm, below the repeated header, and still shows 1
    // + 2 + ... + 7 = 28.
    QCOMPARE(outline(fx.pages()),
             lines({"page 1", "5.00 PH", "10.00 A", "15.00 a1", "20.00 a2", "25.00 a3", "30.00 a4", "35.00 a5",
                    "40.00 a6", "45.00 a7", "50.00 1", "page 2", "5.00 PH", "10.00 A", "15.00 GF 28", "50.00 2"}));
}

void TestReportEngine::headerKeepsWithItsFirstLine()
{
    // After A's footer only 5 mm are left: B's header would end the page
    // with none of its lines under it, so it starts the next page.
    Fixture fx;
    for (int i = 1; i <= 5; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), 1.0);
    fx.add(QStringLiteral("B"), 0, QStringLiteral("b1"), 2.0);
    // A's header, five lines and footer take seven bands, up to 45 mm. B's header alone would fit
    // in the eighth, so free height by itself does not decide where a group starts: the header and
    // its first line must fit together.
    QCOMPARE(outline(fx.pages()),
             lines({"page 1", "5.00 PH", "10.00 A", "15.00 a1", "20.00 a2", "25.00 a3", "30.00 a4", "35.00 a5",
                    "40.00 GF 5", "50.00 1", "page 2", "5.00 PH", "10.00 B", "15.00 b1", "20.00 GF 2", "50.00 2"}));
}

void TestReportEngine::hiddenFooterTakesNoSpace()
{
    Fixture fx;
    // The band still belongs to the group; only its printing is switched off. B's header therefore
    // moves up to 20 mm, directly under a1, where A's footer would have been.
    fx.outer->footer.visible = false;
    fx.add(QStringLiteral("A"), 0, QStringLiteral("a1"), 1.0);
    fx.add(QStringLiteral("B"), 0, QStringLiteral("b1"), 1.0);
    const std::vector<Page> pages = fx.pages();
    QCOMPARE(pages.size(), size_t(1));
    // The dump also shows each text's width and height, alignment and font. The x of 5.00 is the
    // left margin plus the field's own 0, and each y is the top of the band plus 0.
    QCOMPARE(dumpPage(pages[0], DumpTexts),
             lines({"page 1 100.00x60.00", "  text 5.00,5.00 3.43x2.76 L Arial 7 \"PH\"",
                    "  text 5.00,10.00 20.00x4.00 L Arial 7 \"A\"", "  text 5.00,15.00 40.00x4.00 L Arial 7 \"a1\"",
                    "  text 5.00,20.00 20.00x4.00 L Arial 7 \"B\"", "  text 5.00,25.00 40.00x4.00 L Arial 7 \"b1\"",
                    "  text 5.00,50.00 20.00x4.00 L Arial 7 \"1\""}));
}

void TestReportEngine::nestedGroupsCloseInnerFooterFirst()
{
    // The 14 bands below take 70 mm, which fits the 180 mm body of the tall paper, so no repeated
    // headers get mixed into the expected order.
    Fixture fx(true, 200);
    fx.add(QStringLiteral("1"), 5, QStringLiteral("d1"), 1.0);
    fx.add(QStringLiteral("1"), 5, QStringLiteral("d2"), 2.0);
    fx.add(QStringLiteral("1"), 6, QStringLiteral("d3"), 4.0);
    fx.add(QStringLiteral("2"), 6, QStringLiteral("d4"), 8.0); // same inner value, new outer group
    const std::vector<Page> pages = fx.pages();
    QCOMPARE(pages.size(), size_t(1));
    QString texts;
    for (const TextItem &t : pages[0].texts)
        texts += t.text + QLatin1Char('|');
    // H stays at 6 between d3 and d4 while G changes from 1 to 2. The inner group must end all the
    // same, because its outer group does: its total is 4 and not 12, and it closes before the
    // outer total of 1 + 2 + 4 = 7. The last 1 is the page number.
    QCOMPARE(texts, QStringLiteral("PH|1|IH 5|d1|d2|IF 3|IH 6|d3|IF 4|GF 7|2|IH 6|d4|IF 8|GF 8|1|"));
}

// Without rows the result is still one page and a success, so a device has something to write. The
// page is blank: neither the page header nor the footer is printed on it.
void TestReportEngine::noRowsGiveOneBlankPage()
{
    Fixture fx;
    const std::vector<Page> pages = fx.pages();
    QCOMPARE(pages.size(), size_t(1));
    QCOMPARE(pages[0].number, 1);
    QVERIFY(pages[0].isBlank());
    QCOMPARE(fx.report.pageCount(), 1);
}

void TestReportEngine::eventsRunOncePerGenerationAndPerBandPrint()
{
    Fixture fx;
    for (int i = 1; i <= 10; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), 1.0);
    int reportEvents = 0, headerEvents = 0, detailEvents = 0, groupHeaderEvents = 0;
    // The counters are captured by reference and belong to this function, so these events must not
    // run after it returns; the report is a local of the same function.
    fx.report.beforePrint = [&](Report &) { ++reportEvents; };
    fx.report.pageHeader().beforePrint = [&](Band &) { ++headerEvents; };
    fx.report.detail().beforePrint = [&](Band &) { ++detailEvents; };
    fx.outer->header.beforePrint = [&](Band &) { ++groupHeaderEvents; };
    QStringList statuses;
    fx.report.onStatus = [&](const QString &s) { statuses << s; };
    // Ten lines of one group give two pages: seven lines on the first, three and the footer on the
    // second. The counts that follow come from this layout.
    QCOMPARE(fx.pages().size(), size_t(2));
    QCOMPARE(reportEvents, 1);
    QCOMPARE(headerEvents, 2);
    QCOMPARE(detailEvents, 10);
    QCOMPARE(groupHeaderEvents, 2); // printed, then printed again on page 2
    // Status texts come once as each page starts and once at the end with the total, in that
    // order.
    QCOMPARE(statuses, QStringList({QStringLiteral("Gerando página 1..."), QStringLiteral("Gerando página 2..."),
                                    QStringLiteral("2 página(s)")}));

    // A band's event may hide it for this print.
    fx.report.detail().beforePrint = [](Band &b) { b.visible = false; };
    const std::vector<Page> pages = fx.pages();
    QCOMPARE(pages.size(), size_t(1));
    QVERIFY(!outline(pages).contains(QStringLiteral("a1")));
}

void TestReportEngine::labelsSizeToTheirTextAroundTheirAnchor()
{
    Fixture fx;
    fx.add(QStringLiteral("A"), 0, QStringLiteral("a1"), 1.0);
    Band &h = fx.report.pageHeader();
    // The three labels share the anchor x of 30 mm. The alignment says which part of the box stays
    // there: its left edge, its right edge or its centre. A test on the width alone would not
    // notice a label growing to the wrong side.
    Label *left = h.addLabel(QStringLiteral("l"), QStringLiteral("Empresa:"), font(8), Align::Left, 30, 0);
    Label *right = h.addLabel(QStringLiteral("r"), QStringLiteral("Empresa:"), font(8), Align::Right, 30, 0);
    Label *centre = h.addLabel(QStringLiteral("c"), QStringLiteral("Empresa:"), font(8), Align::Center, 30, 0);
    const double w = left->boxMm().width();
    QVERIFY2(w > 10 && w < 14, qPrintable(QString::number(w))); // ~12 mm in Arial 8
    QCOMPARE(left->boxMm().left(), 30.0);
    QCOMPARE(right->boxMm().right(), 30.0);
    QCOMPARE(centre->boxMm().center().x(), 30.0);
    // The box is worked out from the current text, so a text changed later, for instance in an
    // event, is measured again. A right-aligned label then grows to the left and its right edge
    // stays at 30.
    right->text = QStringLiteral("Data Base Produção:");
    QVERIFY(right->boxMm().width() > w);
    QCOMPARE(right->boxMm().right(), 30.0);
    // "Arial" resolves to Arial or its metric twin.
    const QString family = FontCatalog::instance().face(left->font).familyName();
    QVERIFY2(family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0
                 || family.compare(QLatin1String("Liberation Sans"), Qt::CaseInsensitive) == 0,
             qPrintable(family));
}

void TestReportEngine::pictureKeepsAspectRatioTopLeft()
{
    Picture wide(QStringLiteral("p"), QRectF(10, 20, 30, 16));
    wide.image = QImage(200, 50, QImage::Format_RGB32);
    // The smaller of the two scales is used: 30 / 200 = 0.15 by width against 16 / 50 = 0.32 by
    // height, so the picture is 30 x 7.5. The tall one below is limited by its height instead, 16
    // / 100 = 0.16, which gives 8 x 16.
    QCOMPARE(wide.imageRect(), QRectF(10, 20, 30, 7.5));
    Picture tall(QStringLiteral("p"), QRectF(10, 20, 30, 16));
    tall.image = QImage(50, 100, QImage::Format_RGB32);
    QCOMPARE(tall.imageRect(), QRectF(10, 20, 8, 16));
    Picture empty(QStringLiteral("p"), QRectF(10, 20, 30, 16));
    // A picture without an image has an empty rectangle, which spares the scaling a division by
    // zero and leaves nothing to draw.
    QVERIFY(empty.imageRect().isEmpty());
}

void TestReportEngine::unknownFieldIsAnErrorAndWritesNothing()
{
    Fixture fx;
    fx.add(QStringLiteral("A"), 0, QStringLiteral("a1"), 1.0);
    fx.report.detail().addField(QStringLiteral("bad"), QStringLiteral("NO_SUCH_FIELD"), QRectF(0, 0, 10, 4), font(7));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    PdfDevice pdf(file);
    // The error must name the field, since that is what helps the report's author to find it. The
    // missing file matters as much: a caller who finds a file at that path may take it for a
    // finished report.
    QVERIFY(!fx.report.generate(pdf));
    QVERIFY2(fx.report.errorString().contains(QStringLiteral("NO_SUCH_FIELD")), qPrintable(fx.report.errorString()));
    QVERIFY(!QFile::exists(file));
}

void TestReportEngine::pageRangeStopsTheLayoutEarly()
{
    Fixture fx;
    for (int i = 1; i <= 30; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), 1.0);
    int detailPrints = 0;
    fx.report.detail().beforePrint = [&](Band &) { ++detailPrints; };
    PageCollector collector;
    // The sink stands between the report and the collector. It lets pages 2 to 2 through and, once
    // the range is done, makes the layout stop; page 1 must still be laid out, because later pages
    // depend on what came before. The page keeps its number 2.
    PageRangeSink range(collector, 2, 2);
    QVERIFY(fx.report.generate(range));
    QCOMPARE(collector.pages.size(), size_t(1));
    QCOMPARE(collector.pages[0].number, 2);
    // The first two pages hold 7 + 7 = 14 lines. The limit of 20 leaves some room for lines tried
    // ahead of a page break and is still well under the 30 rows.
    QVERIFY(detailPrints < 20); // stopped after page 2, not at row 30

    PageCollector none;
    // The report has five pages, so a range that starts at 50 gives nothing. That counts as a
    // failure whose text names the first page asked for, rather than an empty success.
    PageRangeSink beyond(none, 50, 60);
    QVERIFY(!fx.report.generate(beyond));
    QVERIFY(fx.report.errorString().contains(QStringLiteral("50")));
}

// ---------------------------------------------------------------- devices

void TestReportEngine::pdfIsValidWithTaggedSubsetFonts()
{
    Fixture fx;
    fx.report.pageHeader().addLabel(QStringLiteral("t"), QStringLiteral("Relatório Ø"), font(9, true), Align::Left, 40,
                                    0);
    for (int i = 1; i <= 20; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("linha %1").arg(i), 1.0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    PdfDevice pdf(file);
    QVERIFY2(fx.report.generate(pdf), qPrintable(fx.report.errorString()));
    QString why;
    QVERIFY2(xrefIsValid(file, &why), qPrintable(why));
    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {file});
    // Twenty lines take 7 + 7 + 6, and the footer fits as the eighth band of the third page.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
    QVERIFY(!info.contains(QStringLiteral("Encrypted:      yes")));
    const QString fonts = testtools::toolOutput(QStringLiteral("pdffonts"), {file});
    // pdffonts prints two heading lines before the fonts, which mid(2) drops.
    const QStringList fontLines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QCOMPARE(fontLines.size(), 2); // regular and bold
    // A subset font's name starts with a tag of six capital letters and a plus sign. The three
    // "yes" columns say that the font is embedded, is a subset and has a ToUnicode map; without
    // the map, text with accents could not be searched or copied.
    for (const QString &l : fontLines)
        QVERIFY2(l.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ .* yes yes yes "))), qPrintable(l));
    const QString text =
        testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Relatório Ø")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("linha 20")));
}

// Copied or searched text reads the report's spaces as spaces: text tools
// turn a tab into a gap too, so the fonts' ToUnicode maps are read as well.
void TestReportEngine::pdfTextHasSpacesNotTabs()
{
    Fixture fx;
    fx.report.pageHeader().addLabel(QStringLiteral("t"), QStringLiteral("Data Abate: 05/03/2024"), font(9, true),
                                    Align::Left, 40, 0);
    fx.add(QStringLiteral("A"), 0, QStringLiteral("linha um"), 1.0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("spaces.pdf"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    PdfDevice pdf(&out, file); // the caller's device, committed by the caller
    QVERIFY2(fx.report.generate(pdf), qPrintable(fx.report.errorString()));
    // Closing flushes the file. The checks below open it by its name, through other handles, and
    // would otherwise read it short.
    out.close();
    QString why;
    QVERIFY2(xrefIsValid(file, &why), qPrintable(why));
    const QString text = testtools::toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Data Abate: 05/03/2024")), qPrintable(text));

    QVERIFY(out.open(QIODevice::ReadOnly));
    // The maps are searched in the raw bytes, which works because they are stored uncompressed in
    // the file. Latin-1 turns each byte into one character, so binary data around them does no
    // harm.
    const QByteArray bytes = out.readAll();
    // The dot has to match newlines since a block spans several lines, and the lazy quantifier
    // stops at the first endbfrange; a greedy one would swallow everything up to the last block.
    const QRegularExpression range(QStringLiteral("beginbfrange\\n(.*?)endbfrange"),
                                   QRegularExpression::DotMatchesEverythingOption);
    int maps = 0;
    for (const auto &m : range.globalMatch(QString::fromLatin1(bytes))) {
        ++maps;
        for (const QString &line : m.captured(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // "<src> <src> <dst>" or "<src> <src> [<dst> ...]": the sources first.
            const QStringList destinations = line.split(QLatin1Char(' ')).mid(2);
            // 0009 is the tab and 0020 the space. A font may use one glyph for both characters,
            // and then the map has to name the space. Only the destinations are tested, because a
            // source is a glyph's number and may well be 9.
            QVERIFY2(!destinations.join(QLatin1Char(' ')).contains(QStringLiteral("<0009>")), qPrintable(line));
        }
    }
    QCOMPARE(maps, 2); // regular and bold
    QVERIFY(bytes.contains("<0020>"));
}

// A long report is drawn by several parts at once and joined: every page
// must come out once, in its place, with its pictures and embedded fonts; a
// device that refuses the joined file is an error, not a short file.
void TestReportEngine::longPdfKeepsEveryPageInOrder()
{
    Fixture fx;
    fx.report.creator = QStringLiteral("Programa de Teste"); // the report's, not the engine's
    Picture *pic = fx.report.pageHeader().addPicture(QStringLiteral("logo"), QRectF(60, 0, 20, 5));
    pic->image = QImage(40, 10, QImage::Format_RGB32);
    pic->image.fill(QColor(10, 120, 200));
    // Beyond Latin-1, so the parts look glyphs up in the faces' shared cache.
    for (int i = 1; i <= 600; ++i)
        fx.add(QStringLiteral("G%1").arg(i / 50), 0,
               QStringLiteral("linha %1 \u2014 \u20ac%2").arg(i).arg(QChar(0x3b1 + i % 24)), 1.0);
    // The expected pages are laid out before the event below is installed; it only adds fonts to
    // the catalog and leaves the layout as it is, so both generations must agree.
    const std::vector<Page> pages = fx.pages();
    // While the parts draw, the layout's thread keeps adding fonts to the
    // catalog they read (a race here shows as a crash or a wrong page, not
    // every time).
    int extraFonts = 0;
    fx.report.detail().beforePrint = [&](Band &) { FontCatalog::instance().intern(font(5 + 0.01 * ++extraFonts)); };
    // This guards the test itself: with fewer pages the device would have less reason to share the
    // work out. If kPagesAlone is raised, the number of rows above must grow too.
    QVERIFY(pages.size() > size_t(3 * PdfDevice::kPagesAlone));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.pdf"));
    PdfDevice pdf(file);
    // The number of threads is set by hand, so the parts are made even on a machine with a single
    // processor.
    pdf.setOtherThreads(3); // whatever the processors here
    QVERIFY2(fx.report.generate(pdf), qPrintable(fx.report.errorString()));
    QString why;
    QVERIFY2(xrefIsValid(file, &why), qPrintable(why));
    QVERIFY2(qpdfFindsNoFault(file, &why), qPrintable(why));
    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {file});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages.size()))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Programa de Teste\\n"))), qPrintable(info));

    // Page by page (pdftotext ends each with a form feed), the texts laid out
    // for it, in their order on the page.
    const QStringList text =
        testtools::toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).split(QLatin1Char('\f'));
    // The form feed after the last page leaves one more, empty piece after the split, so the list
    // may be longer than the pages but not shorter.
    QVERIFY(text.size() >= int(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        QStringList expected;
        for (const TextItem &t : pages[i].texts)
            expected << t.text;
        QStringList found = text[qsizetype(i)].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The comparison is exact and in order, for each page, so a page lost, doubled or swapped
        // shows up here along with its number. The page number in the footer makes otherwise
        // similar pages differ.
        QVERIFY2(found == expected,
                 qPrintable(QStringLiteral("page %1: %2 / %3")
                                .arg(i + 1)
                                .arg(found.join(QLatin1Char('|')), expected.join(QLatin1Char('|')))));
    }
    const QStringList fonts =
        testtools::toolOutput(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fonts.isEmpty());
    // Two different subsets under one tag and name could be taken for the same font by a reader,
    // which would then draw wrong glyphs.
    QSet<QString> tags; // each part has its own subsets: no two may share a tag
    for (const QString &l : fonts) {
        QVERIFY2(l.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ .* yes yes yes "))), qPrintable(l));
        QVERIFY2(!tags.contains(l.left(6)), qPrintable(fonts.join(QLatin1Char('\n'))));
        tags.insert(l.left(6));
    }
    const QString images = testtools::toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    // The list has two heading lines, and after them one line for the logo of each page.
    QCOMPARE(images.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() - 2, int(pages.size()));

    QBuffer refusing;
    // A buffer opened for reading refuses every write, so this generation fails only at the
    // output. The error names the file by the text given to the device, as a buffer has no name of
    // its own.
    QVERIFY(refusing.open(QIODevice::ReadOnly));
    PdfDevice refused(&refusing, QStringLiteral("recusado.pdf"));
    refused.setOtherThreads(3);
    QVERIFY(!fx.report.generate(refused));
    QVERIFY2(fx.report.errorString().startsWith(QStringLiteral("Falha ao gravar o arquivo PDF \"recusado.pdf\"")),
             qPrintable(fx.report.errorString()));
}

// The parts on other threads cannot make their temporary files (the
// folder is unusable once the first part has begun): the export fails, says
// so, and leaves no file behind, not the first part's pages alone.
void TestReportEngine::pdfPartThatCannotBeWrittenLeavesNoFile()
{
    Fixture fx;
    for (int i = 1; i <= 400; ++i)
        fx.add(QStringLiteral("G%1").arg(i / 50), 0, QStringLiteral("linha %1").arg(i), 1.0);
    PageCollector laidOut;
    // The pages are laid out in full first and handed to the device by hand below. This puts the
    // change of the temporary folder exactly between begin() and the first page, which generate()
    // would not allow.
    QVERIFY(fx.report.generate(laidOut));
    QVERIFY(laidOut.pages.size() > size_t(2 * PdfDevice::kPagesAlone));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sem-partes.pdf"));
    const QByteArray tmpdir = qgetenv("TMPDIR");
    PdfDevice pdf(file);
    pdf.setOtherThreads(2);
    QVERIFY(pdf.begin(laidOut.setup));
    // A file where the folder should be: no temporary file can be made in
    // it, whatever the user's rights.
    const QString notAFolder = dir.filePath(QStringLiteral("nao-e-pasta"));
    QVERIFY(QFile(notAFolder).open(QIODevice::WriteOnly));
    // Temporary files go to the folder named by TMPDIR. The change comes after begin(), so the
    // first part can start as usual and only what is opened later fails.
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    bool accepted = true;
    // addPage() takes each page over, so the collected pages are spent after this loop. A false
    // result means that the device has failed, and no further page may be sent.
    for (Page &page : laidOut.pages)
        if (!(accepted = pdf.addPage(std::move(page))))
            break;
    // A part may fail after its last page was handed over: then the end fails.
    const bool ended = accepted && pdf.end();
    if (!accepted)
        pdf.abort();
    // The variable is restored before the checks, since a failing QVERIFY leaves the function at
    // once and later tests would inherit the broken folder.
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
    QVERIFY(!ended);
    QVERIFY2(pdf.errorString().startsWith(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\"").arg(file)),
             qPrintable(pdf.errorString()));
    // The only file left is the one made above to stand in the folder's way: neither the PDF nor a
    // temporary file beside it remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("nao-e-pasta")});
}

// The joiner's own refusals: a document it cannot read, pages asked for
// that are not there or twice; each an error, never a file short of pages.
// And what it makes of two good documents: their pages in the order asked.
void TestReportEngine::pdfJoinRefusesWhatItCannotJoin_data()
{
    QTest::addColumn<QByteArray>("second"); // the second document's bytes; empty: a good one
    QTest::addColumn<int>("secondPages"); // pages taken from it, in order
    QTest::addColumn<bool>("repeat"); // the first document's page asked for twice

    // The base document has three pages. The rows differ from this one in a single point each:
    // unreadable bytes, a fourth page that does not exist, or page index 1 of the first document
    // asked for twice.
    QTest::newRow("good") << QByteArray() << 3 << false;
    QTest::newRow("not a PDF") << QByteArray("isto não é um PDF\n") << 3 << false;
    QTest::newRow("page beyond the document") << QByteArray() << 4 << false;
    QTest::newRow("page twice") << QByteArray() << 3 << true;
}

void TestReportEngine::pdfJoinRefusesWhatItCannotJoin()
{
    QFETCH(QByteArray, second);
    QFETCH(int, secondPages);
    QFETCH(bool, repeat);
    Fixture fx;
    for (int i = 1; i <= 20; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("linha %1").arg(i), 1.0);
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("boa.pdf"));
    PdfDevice pdf(good);
    QVERIFY2(fx.report.generate(pdf), qPrintable(fx.report.errorString()));
    QString other = good;
    if (!second.isEmpty()) {
        // The assignment inside the constructor also switches the second input to the bad file.
        // The file is closed at the end of the block, so its bytes are on disk before the joiner
        // reads them.
        QFile bad(other = dir.filePath(QStringLiteral("ruim.pdf")));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write(second) == second.size());
    }
    // Each entry is a document's index and a page's index, both from 0. For the good row the list
    // becomes 0/0, 0/1, 1/0, 1/1, 1/2, 0/2: the second document is set in between pages of the
    // first, which merely appending files could not do.
    std::vector<PdfPageSource> order{{0, 0}, {0, 1}};
    for (int i = 0; i < secondPages; ++i)
        order.push_back({1, i});
    order.push_back({0, repeat ? 1 : 2});

    QBuffer joined;
    QVERIFY(joined.open(QIODevice::WriteOnly));
    QString error;
    const bool ok = mergePdfPages({good, other}, order, &joined, &error);
    // The row's name decides which half of the test runs. A good row under another name would fall
    // through to the checks for failure.
    if (QByteArray(QTest::currentDataTag()) == "good") {
        QVERIFY2(ok, qPrintable(error));
        const QString file = dir.filePath(QStringLiteral("junto.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(joined.data()) == joined.size());
        out.close();
        QString why;
        QVERIFY2(xrefIsValid(file, &why), qPrintable(why));
        QVERIFY2(qpdfFindsNoFault(file, &why), qPrintable(why));
        const QStringList pages =
            testtools::toolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).split(QLatin1Char('\f'));
        QCOMPARE(pages.size() - 1, 6); // the text ends with a form feed
        // Each page carries the number printed in its own document, so the order above must read
        // 1, 2, 1, 2, 3, 3. A joiner that sorted the pages or put the documents one after the
        // other would give another sequence.
        const QStringList footers{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"),
                                  QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("3")};
        for (int i = 0; i < 6; ++i)
            QVERIFY2(pages[i].trimmed().endsWith(footers[i]), qPrintable(QStringLiteral("%1: %2").arg(i).arg(pages[i])));
        // The same document twice: its font subset twice, under two tags.
        const QStringList fonts = testtools::toolOutput(QStringLiteral("pdffonts"), {file})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      .mid(2);
        QCOMPARE(fonts.size(), 2);
        // Only the tags may differ; after the six letters both lines hold the same font name. Both
        // inputs are the same file with the same tag, so the joiner has to give out new tags
        // itself.
        QVERIFY2(fonts[0].left(6) != fonts[1].left(6), qPrintable(fonts.join(QLatin1Char('\n'))));
        QCOMPARE(fonts[0].mid(6, 20), fonts[1].mid(6, 20));
        return;
    }
    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
}

void TestReportEngine::archiveReadsBackTheSamePages()
{
    Fixture fx;
    fx.report.creator = QStringLiteral("Programa de Teste"); // kept in the archive for its PDF
    Picture *pic = fx.report.pageHeader().addPicture(QStringLiteral("logo"), QRectF(60, 0, 20, 5));
    pic->image = QImage(40, 10, QImage::Format_ARGB32);
    pic->image.fill(QColor(10, 120, 200, 128));
    fx.report.pageHeader().addRect(QStringLiteral("r"), QRectF(30, 0, 10, 4), true, 0xffd1d1d1, true);
    fx.report.detail().addVLine(QStringLiteral("v"), 45, 0, 5);
    for (int i = 1; i <= 12; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("ação %1").arg(i), -1.5 * i);
    const std::vector<Page> original = fx.pages();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.raf"));
    ArchiveDevice archive(file);
    QVERIFY2(fx.report.generate(archive), qPrintable(fx.report.errorString()));
    // The rows are emptied to show that the archive holds finished pages: reading it back needs
    // neither the report nor its data.
    fx.rows.clear(); // no data needed from here on

    PageCollector back;
    QString error;
    QVERIFY2(readArchive(file, back, &error), qPrintable(error));
    QCOMPARE(back.pages.size(), original.size());
    // The dump rounds positions to two decimals and lists texts and shapes; the pictures drawn at
    // 96 dpi below also cover colours, the half-transparent logo and the line widths.
    QCOMPARE(dumpPages(back.pages), dumpPages(original));
    // The logo's place is the margin of 5 mm plus its own 60 mm, so 65. Without this check both
    // dumps could agree because both lacked the picture.
    QVERIFY(dumpPages(original).contains(QStringLiteral("image 65.00,5.00 20.00x5.00 (40x10)")));
    for (size_t i = 0; i < original.size(); ++i)
        QCOMPARE(renderPage(back.pages[i], 96), renderPage(original[i], 96));

    // And on to a PDF without the rows.
    const QString pdfFile = dir.filePath(QStringLiteral("from-archive.pdf"));
    PdfDevice pdf(pdfFile);
    QVERIFY2(readArchive(file, pdf, &error), qPrintable(error));
    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {pdfFile});
    // 100 x 60 mm are 283.46 x 170.08 points, and the PDF states them as whole points: 283 x 170.
    // The size comes from the archive.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+283 x 170 pts"))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Programa de Teste\\n"))), qPrintable(info));
    const QString text =
        testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfFile, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("ação 12")), qPrintable(text));
    // The values are -1.5 times 1 to 12 and their sum is -1.5 * 78 = -117. The mask has one
    // section, so the minus stands before the whole of it, the quoted text included.
    QVERIFY(text.contains(QStringLiteral("-GF 117"))); // the minus leads, as in the mask languages
}

void TestReportEngine::damagedArchivesAreRefused()
{
    Fixture fx;
    for (int i = 1; i <= 12; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), 1.0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.raf"));
    ArchiveDevice archive(file);
    QVERIFY(fx.report.generate(archive));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();

    // Writes the bytes to a second file, emptied first so that a longer earlier version leaves no
    // tail, and reads that. The original file stays untouched for all the variants below.
    auto readBytes = [&](const QByteArray &bytes, QString *error) {
        const QString other = dir.filePath(QStringLiteral("other.raf"));
        QFile o(other);
        o.open(QIODevice::WriteOnly | QIODevice::Truncate);
        o.write(bytes);
        o.close();
        PageCollector c;
        return readArchive(other, c, error);
    };
    QString error;
    // The cut takes the last 40 bytes: the file still starts correctly, so the damage can only be
    // noticed by reading on to the end.
    QVERIFY(!readBytes(whole.left(whole.size() - 40), &error));
    QVERIFY2(error.contains(QStringLiteral("danificado ou incompleto")), qPrintable(error));
    QVERIFY(!readBytes(QByteArray("%PDF-1.4 not an archive"), &error));
    QVERIFY2(error.contains(QStringLiteral("não é um arquivo de relatório")), qPrintable(error));
    QVERIFY(!readArchive(dir.filePath(QStringLiteral("missing.raf")), *std::make_unique<PageCollector>(), &error));
    QVERIFY(error.contains(QStringLiteral("missing.raf")));
    // The undamaged bytes go through the same helper and must be accepted. Otherwise the refusals
    // above could come from the helper itself.
    QVERIFY(readBytes(whole, &error));

    // A newer format version (the 16 bits after the magic) is refused by name.
    QByteArray newer = whole;
    newer[4] = '\x00';
    // The number is stored with its high byte first, so bytes 00 03 mean version 3, the number the
    // message must show.
    newer[5] = '\x03';
    QVERIFY(!readBytes(newer, &error));
    QVERIFY2(error.contains(QStringLiteral("versão mais nova (3)")), qPrintable(error));

    // Version 1 had no creator after the page setup (magic, version, the job
    // name "Report", size id, size, orientation, paper: 62 bytes); its files
    // still read.
    QByteArray first = whole;
    // Four bytes of magic and two of version, then the name as a length of 4 bytes and six UTF-16
    // characters of 2 bytes, make 22; the page setup fills the other 40. A null string is written
    // as the length ffffffff alone, so removing four bytes removes the whole field.
    QCOMPARE(first.mid(62, 4), QByteArray("\xff\xff\xff\xff")); // no creator: a null string
    first.remove(62, 4);
    first[5] = '\x01';
    QVERIFY2(readBytes(first, &error), qPrintable(error));

    // A damaged byte inside the first page record: its shape count (after the
    // tag, the page number and the paper size) turned huge.
    const qsizetype page = whole.indexOf(QByteArray("\x03\x00\x00\x00\x01", 5));
    QVERIFY(page > 0);
    // The paper size is two doubles, 16 bytes, so the count starts 5 + 16 = 21 bytes into the
    // record. The check makes sure that the search found a real record: the same five bytes
    // elsewhere would most likely give a huge number here.
    QVERIFY(qFromBigEndian<quint32>(whole.constData() + page + 5 + 16) < 1000); // a count indeed
    QByteArray badCount = whole;
    // Setting the high byte makes the count more than four thousand million. The reader must
    // notice that the file cannot hold so many shapes instead of reserving memory for them.
    badCount[page + 5 + 16] = '\xff';
    QVERIFY(!readBytes(badCount, &error));
    QVERIFY2(error.contains(QStringLiteral("danificado ou incompleto")), qPrintable(error));

    // Whatever single byte is damaged, the reader refuses the file or reads
    // pages from it; it never reads outside what it was given (the sanitizer
    // build checks that).
    for (qsizetype i = 6; i < whole.size(); ++i) {
        QByteArray damaged = whole;
        damaged[i] = char(~damaged[i]);
        // Cleared in each round, because a message left from an earlier refusal would satisfy the
        // check below even if this one gave no reason.
        error.clear();
        if (!readBytes(damaged, &error))
            QVERIFY2(!error.isEmpty(), qPrintable(QString::number(i)));
    }
}

void TestReportEngine::printerDeviceDrawsThroughQPrinter()
{
    // No printer on a build machine: QPrinter's own PDF output stands in for
    // one, the drawing path is the printer's (its resolution, full page).
    Fixture fx;
    for (int i = 1; i <= 12; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("impresso %1").arg(i), 1.0);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printer.pdf")));
    PrinterDevice device(printer);
    // The twelve lines take two pages, so the device also has to start a new page on the printer
    // in the middle of the job.
    QVERIFY2(fx.report.generate(device), qPrintable(fx.report.errorString()));
    QCOMPARE(printer.docName(), QStringLiteral("Report"));
    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {printer.outputFileName()});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
    const QString text =
        testtools::toolOutput(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("impresso 12")));
}

void TestReportEngine::modelPipelineReadsAnItemModel()
{
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("NOME"), QStringLiteral("VALOR")});
    model.setData(model.index(0, 0), QStringLiteral("x"));
    model.setData(model.index(0, 1), 2.5);
    model.setData(model.index(1, 0), QStringLiteral("y"));
    ModelPipeline p(&model);
    QCOMPARE(p.rowCount(), 2);
    // Field names are matched without regard to case: "valor" and "Valor" both find the column
    // headed VALOR.
    QCOMPARE(p.fieldIndex(QStringLiteral("valor")), 1);
    QCOMPARE(p.value(0, QStringLiteral("Valor")).toDouble(), 2.5);
    // The cell at row 1, column 1 was left unset and reads as null. An unknown name reads as null
    // too, so a caller who must tell the two apart has to ask fieldIndex() first.
    QVERIFY(p.value(1, QStringLiteral("VALOR")).isNull());
    QVERIFY(p.value(0, QStringLiteral("NADA")).isNull());
    // The copy keeps the headers in their own spelling as field names and reads each cell once.
    const MemoryTable copy = copyToTable(p);
    QCOMPARE(copy.fieldNames(), QStringList({QStringLiteral("NOME"), QStringLiteral("VALOR")}));
    QCOMPARE(copy.value(1, 0).toString(), QStringLiteral("y"));
}

// Same type and, for doubles, the same bits (a negative zero stays one).
bool identical(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid() || a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // The bits are compared because == would fail in both directions: it takes 0.0 and -0.0
        // for equal, and it takes a NaN as different from itself.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.metaType().id() == QMetaType::QString)
        return a.toString().isNull() == b.toString().isNull() && a.toString() == b.toString();
    if (a.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime() && a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
    return a == b;
}

void TestReportEngine::packedTableGivesBackEveryValueAsStored()
{
    // Each value is kept in the shortest form that gives it back exactly.
    const QVariantList values = {
        QVariant(),
        0.0,
        -0.0,
        1.0,
        -123456789.0,
        1234.567, // thousandths
        0.009, // 9 * 0.001 is not 9 / 1000.0
        -0.000005, // millionths
        0.1 + 0.2, // no short form gives it back
        1e300,
        9007199254740993.0, // past the whole numbers a double holds
        std::nan(""),
        QString(),
        QString::fromLatin1(""),
        QStringLiteral("BOVINOS FÊMEAS"),
        QStringLiteral("ØØØØ €"), // not Latin-1
        QString(200, QLatin1Char('x')), // too long to be kept by number
        QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(),
        QDate(2026, 3, 1),
        42,
        qlonglong(1) << 40,
        true,
    };
    const int fields = 3;
    QStringList names;
    for (int f = 0; f < fields; ++f)
        names << QStringLiteral("F%1").arg(f);
    PackedTable table(names);
    PackedTable other(names); // read in between: each table keeps its own rows
    std::vector<QVariantList> stored;
    // The window moves on by one value, not by a whole row: the 24 values give 22 rows, and apart
    // from the ones at either end each value passes through all three columns. Row i of the second
    // table is appended in the same round, so its text carries its own row number.
    for (qsizetype i = 0; i + fields <= values.size(); ++i) {
        stored.push_back(values.mid(i, fields));
        table.appendRow(stored.back());
        other.appendRow(QVariantList{QStringLiteral("other %1").arg(i)});
    }
    // The fourth value has no column to go to and is dropped, so the row is recorded as three
    // values for the comparison.
    table.appendRow(QVariantList{1.5, 2.5, 3.5, 4.5}); // longer rows are cut
    stored.push_back({1.5, 2.5, 3.5});
    QCOMPARE(table.rowCount(), int(stored.size()));
    // Returns an empty text when all is well, or the first place that differs, which QCOMPARE then
    // prints. The second table is read between the cells of the first, so anything remembered from
    // one table must not be served for the other.
    auto check = [&] {
        for (int r = 0; r < table.rowCount(); ++r) {
            for (int f = 0; f < fields; ++f) {
                const QVariant v = table.value(r, f);
                if (!identical(v, stored[size_t(r)][f]))
                    return QStringLiteral("row %1 field %2: %3").arg(r).arg(f).arg(v.toString());
                if (r < other.rowCount() && other.value(r, 0).toString() != QStringLiteral("other %1").arg(r))
                    return QStringLiteral("other table, row %1").arg(r);
            }
        }
        return QString();
    };
    QCOMPARE(check(), QString());
    QCOMPARE(other.value(0, 1), QVariant()); // shorter rows padded with missing values
    // A row just past the end reads as a null value and is no error.
    QVERIFY(table.value(table.rowCount(), 0).isNull());
    QString onAnotherThread;
    // The same check runs on a thread that has not read either table before. wait() must come
    // before the result is compared: it ends the thread's access to the string, and the thread
    // object may only be destroyed once it has finished.
    std::unique_ptr<QThread> reader(QThread::create([&] { onAnotherThread = check(); }));
    reader->start();
    reader->wait();
    QCOMPARE(onAnotherThread, QString());
}

namespace {

// Resident memory of this process in kilobytes (Linux), -1 when unknown.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

// Blocks freed below one still in use stay resident until handed back: what
// a closed preview or a finished report frees must leave the process.
void TestReportEngine::freedHeapGoesBackToTheSystem()
{
#if !defined(__GLIBC__)
    QSKIP("the heap is handed back only with glibc");
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's allocator keeps freed blocks itself: glibc's trim has nothing to hand back");
#endif
    if (residentKb() < 0)
        QSKIP("no /proc/self/status here");
    constexpr int kBlocks = 16384; // 64 MB in blocks of 4 KB, under the heap's mmap threshold
    std::vector<QByteArray> blocks;
    // Reserved up front, so that the vector does not grow and leave freed storage of its own
    // between the blocks.
    blocks.reserve(kBlocks);
    // Filling the blocks writes to their memory, which is what makes it resident; pages that were
    // merely allocated would not show up in the figures.
    for (int i = 0; i < kBlocks; ++i)
        blocks.emplace_back(4096, char('a' + i % 26));
    // Allocated last, so it lies above the blocks. The allocator gives memory back by itself only
    // from the top of the heap, and this one block in use prevents that.
    const QByteArray pin(4096, 'z'); // keeps the freed blocks off the heap's top
    blocks.clear();
    const qint64 freed = residentKb();
    recall::process::returnFreedHeap();
    const qint64 returned = residentKb();
    // Half of the 64 MB must go: the figures are in kilobytes, so 32 * 1024 is 32 MB. The rest is
    // a margin for pages that stay partly in use and for other allocations of the process.
    QVERIFY2(freed - returned > 32 * 1024,
             qPrintable(QStringLiteral("%1 KB resident before, %2 KB after").arg(freed).arg(returned)));
    // Reading the block here keeps it alive until after the measurement and shows that its
    // contents survived the trim.
    QCOMPARE(pin.at(0), 'z');
}

void TestReportEngine::pageStoreGivesBackEveryPageAsStored()
{
    // Texts of every form: number-like of odd and even length, repeated
    // names, Latin-1 and wider texts; shapes of every kind; a picture.
    const FontId font = FontCatalog::instance().intern(FontStyle{});
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    std::vector<Page> pages;
    for (int n = 1; n <= 3; ++n) {
        Page p;
        p.number = n;
        p.paperMm = QSizeF(297, 210);
        const QStringList texts = {QStringLiteral("1.234,567"),        QStringLiteral("-0,5"),
                                   QStringLiteral("01/12/2025 10:30"), QStringLiteral("BOVINOS FÊMEAS"),
                                   QStringLiteral("Página %1").arg(n), QStringLiteral("€ 5"),
                                   QString(100, QLatin1Char('y'))};
        // Adding a third gives tops such as 20.5833..., which have no short decimal form. A store
        // that rounded coordinates to fit them in less space would be noticed in the archive
        // comparison below.
        for (int i = 0; i < texts.size(); ++i)
            p.texts.push_back({QRectF(10.5 + i, 20.25 * n + 1.0 / 3, 30, 4.1), texts[i], font, Align(i % 3)});
        p.shapes.push_back(ShapeItem::line(QPointF(1, 2), QPointF(280.3, 2), 0.3, 0xff112233));
        p.shapes.push_back(ShapeItem::rectangle(QRectF(5, 6, 7.7, 8), true, 0xffd1d1d1, n % 2, 1.25));
        p.shapes.push_back(ShapeItem::picture(QRectF(0, 0, 16, 8), p.addImage(picture)));
        pages.push_back(std::move(p));
    }
    pages.push_back(Page{4, QSizeF(210, 297), {}, {}, {}, {}}); // a blank page

    // Archive bytes hold every coordinate and text exactly.
    auto archived = [](const std::vector<Page> &list) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ArchiveDevice archive(&buffer, QStringLiteral("test"));
        archive.begin(PageSetupInfo{});
        // Each page is taken by value because addPage() takes its page over; the caller's list is
        // still needed for the other comparison.
        for (Page p : list)
            archive.addPage(std::move(p));
        archive.end();
        return bytes;
    };
    PageStore store;
    for (const Page &p : pages)
        store.append(p);
    QCOMPARE(store.size(), int(pages.size()));
    std::vector<Page> back;
    for (int i = 0; i < store.size(); ++i) {
        QCOMPARE(store.paperMm(i), pages[size_t(i)].paperMm);
        back.push_back(store.at(i));
    }
    // The dump comes first because it gives a readable difference when a test fails. It rounds to
    // two decimals, so the archive bytes on the next line are what shows exactness.
    QCOMPARE(dumpPages(back), dumpPages(pages));
    QCOMPARE(archived(back), archived(pages));
    // Equal cache keys mean that both images share the same data: the store keeps a picture as it
    // is and does not copy or convert its pixels.
    QVERIFY(back[0].images[0].cacheKey() == picture.cacheKey());
}

// A viewer traces a point of a page back to the data row printed there:
// each detail line keeps its row and place, also packed in the screen's
// store and across a page break; a group's header or total has no row.
void TestReportEngine::detailLinesKnowTheirDataRows()
{
    Fixture fx;
    for (int i = 1; i <= 10; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), double(i));
    fx.add(QStringLiteral("B"), 0, QStringLiteral("b1"), 100.0);
    // Pages are read back through the screen device, so the rows and places are checked after its
    // packing and not just as the layout made them.
    ScreenDevice screen;
    QVERIFY(fx.report.generate(screen));
    QCOMPARE(screen.pageCount(), 2);
    QStringList lines;
    for (int i = 0; i < screen.pageCount(); ++i) {
        const Page page = screen.page(i);
        for (const RowBand &b : page.rowBands) {
            lines << QStringLiteral("%1:%2@%3").arg(page.number).arg(b.row).arg(b.topMm);
            // The middle of the band is asked for, away from the edges where two bands touch.
            QCOMPARE(page.rowAt(b.topMm + b.heightMm / 2), b.row);
        }
        // On both pages the group's header lies from 10 to 15 mm, so 12.5 is its middle; -1 stands
        // for no row.
        QCOMPARE(page.rowAt(12.5), -1); // the group's header
    }
    // As the outline of the same rows: a1..a7 on page 1, then a8..a10 and,
    // after A's total and B's header, b1.
    QCOMPARE(lines, (QStringList{QStringLiteral("1:0@15"), QStringLiteral("1:1@20"), QStringLiteral("1:2@25"),
                                 QStringLiteral("1:3@30"), QStringLiteral("1:4@35"), QStringLiteral("1:5@40"),
                                 QStringLiteral("1:6@45"), QStringLiteral("2:7@15"), QStringLiteral("2:8@20"),
                                 QStringLiteral("2:9@25"), QStringLiteral("2:10@40")}));
}

// ---------------------------------------------------------------- dialog, viewer

void TestReportEngine::printDialogDefaultsAndValidation()
{
    ReportPrintDialog dialog;
    // The controls are found by their object names, so renaming one in the dialog breaks this
    // test; the check below then fails before a null pointer is used.
    auto *toFile = dialog.findChild<QCheckBox *>(QStringLiteral("toFileCheck"));
    auto *format = dialog.findChild<QComboBox *>(QStringLiteral("formatCombo"));
    auto *fileEdit = dialog.findChild<QLineEdit *>(QStringLiteral("fileEdit"));
    auto *range = dialog.findChild<QRadioButton *>(QStringLiteral("rangeRadio"));
    auto *from = dialog.findChild<QSpinBox *>(QStringLiteral("fromSpin"));
    auto *to = dialog.findChild<QSpinBox *>(QStringLiteral("toSpin"));
    auto *error = dialog.findChild<QLabel *>(QStringLiteral("errorLabel"));
    QVERIFY(toFile && format && fileEdit && range && from && to && error);

    // Without a printer a file is the only possible target, so the box is ticked and cannot be
    // changed. On a machine with printers this part is skipped, and the next step ticks the box by
    // hand.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        QVERIFY(toFile->isChecked());
        QVERIFY(!toFile->isEnabled());
    }
    toFile->setChecked(true);
    // PDF is the default file format, Report.pdf in the documents folder.
    QCOMPARE(format->currentIndex(), 0);
    QCOMPARE(fileEdit->text(), PrintSettings::defaultPdfFile());
    QVERIFY(fileEdit->text().endsWith(QStringLiteral("/Report.pdf")));
    QCOMPARE(dialog.settings().target, PrintSettings::PdfFile);
    // Changing the format replaces a default file name by the other format's default, and changing
    // back restores it. settings() reads the controls as they stand, before the dialog is
    // accepted.
    format->setCurrentIndex(1);
    QCOMPARE(fileEdit->text(), PrintSettings::defaultArchiveFile());
    QVERIFY(fileEdit->text().endsWith(QStringLiteral("/ReportArchive.raf")));
    QCOMPARE(dialog.settings().target, PrintSettings::ArchiveFile);
    format->setCurrentIndex(0);
    QCOMPARE(fileEdit->text(), PrintSettings::defaultPdfFile());

    // A backwards range is refused in the dialog, with the reason shown.
    dialog.setPageCount(10);
    range->setChecked(true);
    from->setValue(5);
    to->setValue(3);
    dialog.show();
    // accept() validates first and returns without closing when something is wrong. The dialog has
    // to be shown before that, or isVisible() would be false whatever accept() did.
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QVERIFY(!error->isHidden());
    QVERIFY(error->text().contains(QStringLiteral("5")));
    to->setValue(7);
    QTemporaryDir dir;
    fileEdit->setText(dir.filePath(QStringLiteral("x.pdf")));
    // The same call succeeds once the range reads 5 to 7: the earlier refusal leaves no state
    // behind that would block it.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const PrintSettings s = dialog.settings();
    QCOMPARE(s.fromPage, 5);
    QCOMPARE(s.toPage, 7);
    QCOMPARE(s.fileName, dir.filePath(QStringLiteral("x.pdf")));
}

void TestReportEngine::viewerPagesThroughTheReport()
{
    Fixture fx;
    for (int i = 1; i <= 30; ++i)
        fx.add(QStringLiteral("A"), 0, QStringLiteral("a%1").arg(i), 1.0);
    ReportViewer viewer;
    viewer.resize(800, 600);
    viewer.setReport(&fx.report);
    // The spies are connected before the report is generated, as they record only the signals sent
    // after that.
    QSignalSpy pages(&viewer, &ReportViewer::pageChanged);
    QSignalSpy statuses(&viewer, &ReportViewer::statusChanged);
    QVERIFY(viewer.printToDevices());
    // Thirty lines at seven per page fill four pages with 28; the last two and the footer make the
    // fifth. The viewer then stands on page 1 and has announced that once.
    QCOMPARE(viewer.pageCount(), 5);
    QCOMPARE(viewer.absolutePageNo(), 1);
    QCOMPARE(pages.count(), 1);
    QVERIFY(statuses.count() >= 2);
    QCOMPARE(viewer.status(), QStringLiteral("5 página(s)"));
    viewer.nextPage();
    QCOMPARE(viewer.absolutePageNo(), 2);
    viewer.lastPage();
    QCOMPARE(viewer.absolutePageNo(), 5);
    viewer.nextPage(); // past the end: stays
    QCOMPARE(viewer.absolutePageNo(), 5);
    viewer.gotoPage(3);
    QCOMPARE(viewer.absolutePageNo(), 3);
    QCOMPARE(pages.last().first().toInt(), 3);
    // A page number outside the report is ignored rather than moved to the nearest page: both
    // calls leave the viewer on page 3.
    viewer.gotoPage(0);
    viewer.gotoPage(99);
    QCOMPARE(viewer.absolutePageNo(), 3);
    viewer.firstPage();
    viewer.priorPage();
    QCOMPARE(viewer.absolutePageNo(), 1);

    viewer.setZoomSetting(ReportViewer::PageWidth);
    // The scale is in pixels per millimetre. The paper is 100 mm wide and 60 pixels of the
    // viewport's width are kept free around it. The scale is a double, so it is compared with a
    // small tolerance.
    QVERIFY(qAbs(viewer.scale() - (viewer.viewport()->width() - 60) / 100.0) < 1e-9);
    viewer.setZoomPercentage(100);
    // Setting a percentage also leaves the page-width mode. Otherwise the next resize would
    // replace the chosen percentage.
    QCOMPARE(viewer.zoomSetting(), ReportViewer::Percentage);
    // At 100 percent a millimetre on paper is a millimetre at the screen's logical resolution: 96
    // dpi, for example, gives 96 / 25.4, about 3.78 pixels.
    QVERIFY(qAbs(viewer.scale() - viewer.logicalDpiX() / 25.4) < 1e-9);
    // The page is drawn: some dark pixels on a white page.
    viewer.show();
    const QImage shot = viewer.viewport()->grab().toImage();
    int dark = 0;
    // Every second pixel in both directions is looked at, a quarter of them all. More than 20
    // samples darker than gray 80 are enough to show that text was drawn, without tying the test
    // to exact glyph shapes.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            dark += qGray(shot.pixel(x, y)) < 80;
    QVERIFY(dark > 20);
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
