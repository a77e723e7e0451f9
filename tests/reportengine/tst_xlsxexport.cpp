// The XLSX export of a report's rows, read back with openpyxl (Debian's
// python3-openpyxl): typed cells with the layout's formats, the frozen and
// filtered header, the parameters sheet, and files written whole or not at all.
#include <QtTest>

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <reportengine/DisplayFormat.h>
#include <reportengine/Report.h>
#include <reportengine/XlsxExport.h>

#include "../common/WorkbookReader.h"

using namespace rpt;

namespace {

using testtools::readWorkbook;

// Takes one sheet's object, not the whole workbook. The last argument picks what to read of the
// cell: "v" its value, "t" its type as read back, "f" its number format. All three come back as
// text, so numbers and dates are compared as strings.
QString cell(const QJsonObject &sheet, const char *ref, const char *what)
{
    return testtools::workbookCell(sheet, QLatin1String(ref), what);
}

// A small report as a layout would bind it: the detail prints LOTE, ESPECIE,
// PESO and ABATE with formats; HORA is not printed; the page header holds a
// caption with its value and a parameter field of the first row.
struct SmallReport {
    // Declared before the report, so it is built first and destroyed last: the report works on a
    // pointer to this table. A copy of the struct would have a report still pointing at the
    // original's rows.
    MemoryTable rows{{QStringLiteral("LOTE"), QStringLiteral("ESPECIE"), QStringLiteral("PESO"),
                      QStringLiteral("ABATE"), QStringLiteral("HORA"), QStringLiteral("P_DATA")}};
    Report report;

    SmallReport()
    {
        // The Brazilian locale must not leak into the number formats: the tests still expect codes
        // with a comma for thousands and a point for decimals, as in #,##0.00.
        report.locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
        // Set while the table is still empty. The rows are read when the export runs, so a test
        // may append more after construction, as the failure test does.
        report.setPipeline(&rows);
        const FontStyle f = font(8);
        Band &ph = report.pageHeader();
        ph.height = 20;
        // Printed far to the right at 180, yet the title is expected in A1 of the parameters
        // sheet: the texts of a line fill the columns from A on, whatever their position across
        // the page.
        ph.addLabel(QStringLiteral("titulo"), QStringLiteral("Relatório de teste"), font(14, true), Align::Right, 180,
                    2);
        ph.addLabel(QStringLiteral("capEmpresa"), QStringLiteral("Empresa:"), f, Align::Right, 30, 10);
        // Sits 0.2 lower than its caption at 10, and both must still land in row 2 as A2 and B2.
        // Setting the two heights equal would lose the check that nearly level texts count as one
        // line.
        ph.addLabel(QStringLiteral("empresa"), QStringLiteral("( 1) Frigorífico Teste"), f, Align::Left, 31, 10.2);
        ph.addLabel(QStringLiteral("capData"), QStringLiteral("Data:"), f, Align::Right, 30, 14);
        // A field, not a label, so its value comes from the data and reaches B3 as a real date
        // with this format rather than as text.
        ph.addField(QStringLiteral("data"), QStringLiteral("P_DATA"), QRectF(31, 14, 20, 4), f, Align::Left,
                    QStringLiteral("dd/mm/yyyy"));
        Band &dt = report.detail();
        dt.height = 4;
        // The field name is in lower case while the column is LOTE; the mask 00 must reach the
        // column all the same.
        dt.addField(QStringLiteral("lote"), QStringLiteral("lote"), QRectF(0, 0, 10, 4), f, Align::Left,
                    QStringLiteral("00"));
        dt.addField(QStringLiteral("esp"), QStringLiteral("ESPECIE"), QRectF(10, 0, 30, 4), f);
        dt.addField(QStringLiteral("peso"), QStringLiteral("PESO"), QRectF(40, 0, 20, 4), f, Align::Right,
                    QStringLiteral("#,0.00;-#,0.00"));
        dt.addField(QStringLiteral("abate"), QStringLiteral("ABATE"), QRectF(60, 0, 20, 4), f, Align::Left,
                    QStringLiteral("dd/mm/yyyy"));
        const QDateTime day(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
        // HORA carries 06:30 and has no detail field, which is how the format given to unprinted
        // dates gets tested. The last value feeds the P_DATA field of the page header.
        rows.appendRow(
            {7.0, QStringLiteral("Bovino"), 1234.5, day, QDateTime(QDate(2026, 3, 2), QTime(6, 30), Qt::UTC), day});
        // Both kinds of missing value: a null string in ESPECIE and invalid variants in ABATE and
        // HORA. The negative weight goes through the same two-part mask as the positive one.
        rows.appendRow({12.0, QString(), -0.25, QVariant(), QVariant(), day});
    }
};

// Grouped by day, with headings in two tiers ("Pesos" over Bruto and Tara),
// day totals and a grand total; NOTA is printed without a heading.
struct GroupedReport {
    MemoryTable rows{{QStringLiteral("DIA"), QStringLiteral("LOTE"), QStringLiteral("BRUTO"), QStringLiteral("TARA"),
                      QStringLiteral("NOTA")}};
    Report report;

    GroupedReport()
    {
        report.locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
        report.setPipeline(&rows);
        const FontStyle f = font(8);
        report.pageHeader().height = 6;
        report.pageHeader().addLabel(QStringLiteral("titulo"), QStringLiteral("Pesagens"), f, Align::Left, 0, 0);
        // The reference is kept because the sums below take the group's address as the scope they
        // add up over.
        Group &day = report.addGroup(QStringLiteral("dia"), QStringLiteral("DIA"));
        Band &dh = day.header;
        dh.height = 14;
        dh.addLabel(QStringLiteral("capDia"), QStringLiteral("Dia:"), f, Align::Right, 10, 0);
        dh.addField(QStringLiteral("dia"), QStringLiteral("DIA"), QRectF(11, 0, 20, 4), f);
        // The returned label pointers are kept to tie headings to detail fields further down. This
        // one is shared by two fields, which makes it the upper tier over both columns.
        const Label *pesos = dh.addLabel(QStringLiteral("pesos"), QStringLiteral("Pesos"), f, Align::Center, 40, 5);
        const Label *lote = dh.addLabel(QStringLiteral("lote"), QStringLiteral("Lote"), f, Align::Left, 0, 9);
        const Label *bruto = dh.addLabel(QStringLiteral("bruto"), QStringLiteral("Bruto"), f, Align::Right, 39, 9);
        const Label *tara = dh.addLabel(QStringLiteral("tara"), QStringLiteral("Tara"), f, Align::Right, 59, 9);
        Band &dt = report.detail();
        dt.height = 4;
        // Added out of order: columns go left to right as printed.
        dt.addField(QStringLiteral("nota"), QStringLiteral("NOTA"), QRectF(60, 0, 20, 4), f);
        // Headings are listed from the upper tier down: Pesos goes to row 3 and Tara to row 4 of
        // the printed sheet.
        dt.addField(QStringLiteral("tara"), QStringLiteral("TARA"), QRectF(40, 0, 19, 4), f, Align::Right,
                    QStringLiteral("#,0.0"))
            ->headings = {pesos, tara};
        // With a single heading in a two-tier block, the text belongs in the lower tier, next to
        // the data: A4 is filled and A3 stays empty.
        dt.addField(QStringLiteral("lote"), QStringLiteral("LOTE"), QRectF(0, 0, 10, 4), f, Align::Left,
                    QStringLiteral("00"))
            ->headings = {lote};
        dt.addField(QStringLiteral("bruto"), QStringLiteral("BRUTO"), QRectF(20, 0, 19, 4), f, Align::Right,
                    QStringLiteral("#,0.00;-#,0.00"))
            ->headings = {pesos, bruto};
        day.footer.height = 4;
        // The rectangle repeats that of the BRUTO detail field, so the total stands under its
        // column. Passing the group restarts the sum for each day: 10.5 for the first, 1234.25 for
        // the second.
        day.footer.addSum(QStringLiteral("totBruto"), QStringLiteral("BRUTO"), QRectF(20, 0, 19, 4), f, Align::Right,
                          QStringLiteral("#,0.00;-#,0.00"), &day);
        day.footer.addSum(QStringLiteral("totTara"), QStringLiteral("TARA"), QRectF(40, 0, 19, 4), f, Align::Right,
                          QStringLiteral("#,0.0"), &day);
        report.summary().height = 4;
        // A null group means the sum runs over the whole report: 10.5 + 1234.25 = 1244.75.
        report.summary().addSum(QStringLiteral("geral"), QStringLiteral("BRUTO"), QRectF(20, 0, 19, 4), f, Align::Right,
                                QStringLiteral("#,0.00;-#,0.00"), nullptr);
        const QDateTime d1(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC), d2(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC);
        // Rows of one day stand together. TARA adds up to 1 + 2 = 3 on the first day and to 3 on
        // the second, so both day totals read 3 while those of BRUTO differ.
        rows.appendRow({d1, 1.0, 10.5, 1.0, QStringLiteral("a")});
        rows.appendRow({d1, 2.0, QVariant(), 2.0, QVariant()}); // a missing weight adds nothing
        rows.appendRow({d2, 3.0, 1234.25, 3.0, QVariant()});
    }
};

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data supplies the rows
// for the slot of the same name. The exporting tests each build their own report and temporary
// folder, so they do not depend on the order they run in.
class TestXlsxExport : public QObject {
    Q_OBJECT
private slots:
    void spreadsheetCodes_data();
    void spreadsheetCodes();
    void rowsAreTypedWithThePrintedFormats();
    void printedSheetFollowsTheBands();
    void failureLeavesNoFileAndKeepsTheOldOne();
    void intoTheCallersDevice();
};

// Each row pairs a display pattern with the number format code expected in the workbook. The
// column names must match the variables fetched in spreadsheetCodes(), since Qt looks them up by
// name.
void TestXlsxExport::spreadsheetCodes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("code");
    // The short grouping form #,0 has to be spelled out as #,##0, in the negative section after
    // the semicolon as well as in the positive one.
    QTest::newRow("money") << "#,0.00;-#,0.00"
                           << "#,##0.00;-#,##0.00";
    QTest::newRow("count") << "#,0;-#,0"
                           << "#,##0;-#,##0";
    // An optional digit before a required one adds nothing without grouping, so it is dropped.
    QTest::newRow("plain integer") << "#0"
                                   << "0";
    QTest::newRow("two digits") << "00"
                                << "00";
    QTest::newRow("optional decimals") << "0.0##"
                                       << "0.0##";
    // Literal text changes from single to double quotes, and its trailing space must survive
    // inside them.
    QTest::newRow("literal prefix") << "'R$ '#,0.00"
                                    << "\"R$ \"#,##0.00";
    QTest::newRow("date") << "dd/mm/yyyy"
                          << "dd/mm/yyyy";
    // n and m after h are minutes.
    QTest::newRow("date time") << "dd/mm/yyyy h:nn:ss"
                               << "dd/mm/yyyy h:mm:ss";
    // Fractions of a second turn into zeros after the point, one for each z.
    QTest::newRow("milliseconds") << "hh:nn:ss.zzz"
                                  << "hh:mm:ss.000";
    QTest::newRow("none") << ""
                          << "";
}

void TestXlsxExport::spreadsheetCodes()
{
    QFETCH(QString, pattern);
    QFETCH(QString, code);
    QCOMPARE(DisplayFormat(pattern).spreadsheetCode(), code);
}

void TestXlsxExport::rowsAreTypedWithThePrintedFormats()
{
    // The folder and whatever is in it are deleted when this goes out of scope, also when a failed
    // check returns early.
    QTemporaryDir dir;
    SmallReport r;
    const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
    QString error;
    QVERIFY2(exportXlsx(r.report, path, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    // Hidden files are listed too, so a leftover temporary file would show up here even with a
    // leading dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rows.xlsx")});
    // Temporary files are commonly created readable by their owner alone; the finished workbook
    // must be readable by other users as well.
    QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);

    const QJsonObject wb = readWorkbook(path);
    // No detail field names its headings: no printed sheet.
    QCOMPARE(wb[QStringLiteral("sheets")].toArray(),
             QJsonArray({QStringLiteral("Dados"), QString::fromUtf8("Parâmetros")}));
    const QJsonObject data = wb[QStringLiteral("Dados")].toObject();
    // Freezing at A2 keeps row 1, the column names, in view while the data scrolls.
    QCOMPARE(data[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
    // The filter spans the six columns and the header plus two data rows. It grows with the table,
    // so a row added to SmallReport changes this range.
    QCOMPARE(data[QStringLiteral("filter")].toString(), QStringLiteral("A1:F3"));
    QCOMPARE(cell(data, "A1", "v"), QStringLiteral("LOTE"));
    QCOMPARE(cell(data, "F1", "v"), QStringLiteral("P_DATA"));
    // Numbers are numbers with the layout's mask (field names match without case).
    QCOMPARE(cell(data, "A2", "t"), QStringLiteral("int"));
    QCOMPARE(cell(data, "A2", "f"), QStringLiteral("00"));
    QCOMPARE(cell(data, "C2", "v"), QStringLiteral("1234.5"));
    QCOMPARE(cell(data, "C2", "f"), QStringLiteral("#,##0.00;-#,##0.00"));
    QCOMPARE(cell(data, "C3", "v"), QStringLiteral("-0.25"));
    QCOMPARE(cell(data, "B2", "t"), QStringLiteral("str"));
    QCOMPARE(cell(data, "B2", "v"), QStringLiteral("Bovino"));
    // Dates are dates; one the layout does not print keeps its time.
    QCOMPARE(cell(data, "D2", "t"), QStringLiteral("datetime"));
    QCOMPARE(cell(data, "D2", "v"), QStringLiteral("2026-03-02T00:00:00"));
    QCOMPARE(cell(data, "D2", "f"), QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(cell(data, "E2", "v"), QStringLiteral("2026-03-02T06:30:00"));
    // No detail field gives HORA a format, so this default with the time applies. ABATE in D2
    // takes the date-only format of its field.
    QCOMPARE(cell(data, "E2", "f"), QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    // Missing values leave the cell empty.
    QVERIFY(!data[QStringLiteral("cells")].toObject().contains(QStringLiteral("B3")));
    QVERIFY(!data[QStringLiteral("cells")].toObject().contains(QStringLiteral("D3")));

    const QJsonObject params = wb[QString::fromUtf8("Parâmetros")].toObject();
    // Rows follow the height on the page: the title at 2, the company line at 10, the date line at
    // 14.
    QCOMPARE(cell(params, "A1", "v"), QString::fromUtf8("Relatório de teste"));
    QCOMPARE(cell(params, "A2", "v"), QStringLiteral("Empresa:"));
    QCOMPARE(cell(params, "B2", "v"), QString::fromUtf8("( 1) Frigorífico Teste"));
    QCOMPARE(cell(params, "A3", "v"), QStringLiteral("Data:"));
    QCOMPARE(cell(params, "B3", "t"), QStringLiteral("datetime"));
    QCOMPARE(cell(params, "B3", "f"), QStringLiteral("dd/mm/yyyy"));
    // One title, two captions and two values; the count catches any stray cell the checks above do
    // not name.
    QCOMPARE(params[QStringLiteral("cells")].toObject().size(), 5);
}

void TestXlsxExport::printedSheetFollowsTheBands()
{
    QTemporaryDir dir;
    GroupedReport r;
    const QString path = dir.filePath(QStringLiteral("grupos.xlsx"));
    QString error;
    QVERIFY2(exportXlsx(r.report, path, &error), qPrintable(error));
    const QJsonObject wb = readWorkbook(path);
    QCOMPARE(wb[QStringLiteral("sheets")].toArray(),
             QJsonArray({QString::fromUtf8("Relatório"), QStringLiteral("Dados"), QString::fromUtf8("Parâmetros")}));
    const QJsonObject sheet = wb[QString::fromUtf8("Relatório")].toObject();
    // Page header, a blank row, two tiers of headings, frozen under them.
    QCOMPARE(sheet[QStringLiteral("freeze")].toString(), QStringLiteral("A5"));
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    // {cell, value, type, number format}; every other cell is empty.
    const QList<QStringList> expected{
        {"A1", "Pesagens", "str", "General"},
        {"B3", "Pesos", "str", "General"}, // over Bruto and Tara; Lote has no upper tier
        {"A4", "Lote", "str", "General"},
        {"B4", "Bruto", "str", "General"},
        {"C4", "Tara", "str", "General"},
        // The day's header texts above its headings, where the day starts.
        {"A5", "Dia:", "str", "General"},
        {"B5", "2026-03-02T00:00:00", "datetime", "dd/mm/yyyy"},
        {"A6", "1", "int", "00"},
        {"B6", "10.5", "float", "#,##0.00;-#,##0.00"},
        {"C6", "1", "int", "#,##0.0"},
        {"D6", "a", "str", "General"},
        {"A7", "2", "int", "00"},
        {"C7", "2", "int", "#,##0.0"},
        // Day totals under the columns they sum, with their formats.
        {"B8", "10.5", "float", "#,##0.00;-#,##0.00"},
        {"C8", "3", "int", "#,##0.0"},
        {"A9", "Dia:", "str", "General"},
        {"B9", "2026-03-03T00:00:00", "datetime", "dd/mm/yyyy"},
        {"A10", "3", "int", "00"},
        {"B10", "1234.25", "float", "#,##0.00;-#,##0.00"},
        {"C10", "3", "int", "#,##0.0"},
        {"B11", "1234.25", "float", "#,##0.00;-#,##0.00"},
        {"C11", "3", "int", "#,##0.0"},
        // The summary's grand total.
        {"B12", "1244.75", "float", "#,##0.00;-#,##0.00"},
    };
    for (const QStringList &e : expected) {
        const QString ref = e[0];
        QCOMPARE(testtools::workbookCell(sheet, ref, "v"), e[1]);
        QCOMPARE(testtools::workbookCell(sheet, ref, "t"), e[2]);
        QCOMPARE(testtools::workbookCell(sheet, ref, "f"), e[3]);
    }
    // The loop proves that the listed cells are right, this count that there are no others. It
    // would catch a zero written to B7 for the missing weight, or a heading in D4 over NOTA.
    QCOMPARE(cells.size(), expected.size());

    // A hidden footer prints no totals on the page, nor here.
    r.report.group(0).footer.visible = false;
    // The same report is exported again over the same file. The old workbook must be replaced, and
    // the sums must start afresh: the grand total is again 1244.75, not twice that.
    QVERIFY2(exportXlsx(r.report, path, &error), qPrintable(error));
    const QJsonObject hidden = readWorkbook(path)[QString::fromUtf8("Relatório")].toObject();
    // Without the first day's totals in row 8, the second day moves up from row 9. Its one data
    // row is then row 9, and the summary follows in row 10.
    QCOMPARE(testtools::workbookCell(hidden, QStringLiteral("A8"), "v"), QStringLiteral("Dia:"));
    QCOMPARE(testtools::workbookCell(hidden, QStringLiteral("B10"), "v"), QStringLiteral("1244.75"));
    // Two footer rows fewer than the 12 of the first export; hidden footers must not leave blank
    // rows behind.
    QCOMPARE(hidden[QStringLiteral("rows")].toInt(), 10);
}

void TestXlsxExport::failureLeavesNoFileAndKeepsTheOldOne()
{
    QTemporaryDir dir;
    QString error;
    {
        SmallReport r;
        // The folder nao-existe is never created, so the export fails for want of a place to
        // write, and it must not create the folder itself.
        const QString missing = dir.filePath(QStringLiteral("nao-existe/rows.xlsx"));
        QVERIFY(!exportXlsx(r.report, missing, &error));
        // The message shows the path with the platform's own separators, so the expected text is
        // converted before the search.
        QVERIFY2(error.contains(QDir::toNativeSeparators(missing)), qPrintable(error));
        QVERIFY(!QFile::exists(missing));
    }
    // A text longer than a cell holds fails the writing half-way: the file
    // already there keeps its content and no temporary file stays behind.
    const QString path = dir.filePath(QStringLiteral("old.xlsx"));
    {
        // The inner block closes the file, which flushes its content to disk before the export
        // tries to replace it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    SmallReport r;
    // A spreadsheet cell holds at most 32767 characters. The two good rows of SmallReport come
    // first, so the writing is already under way when this one fails.
    r.rows.appendRow({1.0, QString(40000, QLatin1Char('x')), 1.0, QVariant(), QVariant(), QVariant()});
    QVERIFY(!exportXlsx(r.report, path, &error));
    // The error string still held the previous failure's message; searching for this path shows
    // that it was replaced.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.xlsx")});
}

void TestXlsxExport::intoTheCallersDevice()
{
    QTemporaryDir dir;
    SmallReport r;
    const QString path = dir.filePath(QStringLiteral("staged.xlsx"));
    QString error;
    {
        // The caller opens the device and closes it. Leaving the block closes the file, so the
        // workbook is complete on disk before it is read back.
        QFile staged(path);
        QVERIFY(staged.open(QIODevice::WriteOnly));
        // The path given here is a name for messages: the workbook goes into the open device, and
        // no such destination has to exist.
        QVERIFY2(exportXlsx(r.report, &staged, QStringLiteral("/destino/final.xlsx"), &error), qPrintable(error));
    }
    const QJsonObject wb = readWorkbook(path);
    const QJsonObject data = wb[QStringLiteral("Dados")].toObject();
    QCOMPARE(data[QStringLiteral("filter")].toString(), QStringLiteral("A1:F3"));
    QCOMPARE(cell(data, "C2", "v"), QStringLiteral("1234.5"));
    // A device that takes nothing: the message names the file it stands for.
    QBuffer closed;
    // Has to come before the export, which triggers the warning. Qt Test also fails the test if
    // the announced message never appears, so this proves that a write was really attempted.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): device not open");
    QVERIFY(!exportXlsx(r.report, &closed, QStringLiteral("/destino/final.xlsx"), &error));
    QVERIFY2(error.contains(QStringLiteral("/destino/final.xlsx")), qPrintable(error));
}

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because the Q_OBJECT class is declared in a source file rather than in a header.
QTEST_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
