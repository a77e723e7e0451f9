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

using namespace rpt;

namespace {

// Everything a test needs of a workbook, as JSON: per sheet its frozen cell,
// filter range and every non-empty cell's value, type and number format.
const char *const kReader = R"PY(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value
            if isinstance(v, datetime.datetime):
                v = v.isoformat()
            cells[c.coordinate] = {"v": v, "t": type(c.value).__name__, "f": c.number_format}
    out[ws.title] = {"freeze": ws.freeze_panes, "filter": ws.auto_filter.ref, "cells": cells}
print(json.dumps(out))
)PY";

QJsonObject readWorkbook(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QString cell(const QJsonObject &sheet, const char *ref, const char *what)
{
    return sheet[QStringLiteral("cells")][QLatin1String(ref)][QLatin1String(what)].toVariant().toString();
}

// A small report as a layout would bind it: the detail prints LOTE, ESPECIE,
// PESO and ABATE with formats; HORA is not printed; the page header holds a
// caption with its value and a parameter field of the first row.
struct SmallReport {
    MemoryTable rows{{QStringLiteral("LOTE"), QStringLiteral("ESPECIE"), QStringLiteral("PESO"),
                      QStringLiteral("ABATE"), QStringLiteral("HORA"), QStringLiteral("P_DATA")}};
    Report report;

    SmallReport()
    {
        report.locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
        report.setPipeline(&rows);
        const FontStyle f = font(8);
        Band &ph = report.pageHeader();
        ph.height = 20;
        ph.addLabel(QStringLiteral("titulo"), QStringLiteral("Relatório de teste"), font(14, true), Align::Right, 180,
                    2);
        ph.addLabel(QStringLiteral("capEmpresa"), QStringLiteral("Empresa:"), f, Align::Right, 30, 10);
        ph.addLabel(QStringLiteral("empresa"), QStringLiteral("( 1) Frigorífico Teste"), f, Align::Left, 31, 10.2);
        ph.addLabel(QStringLiteral("capData"), QStringLiteral("Data:"), f, Align::Right, 30, 14);
        ph.addField(QStringLiteral("data"), QStringLiteral("P_DATA"), QRectF(31, 14, 20, 4), f, Align::Left,
                    QStringLiteral("dd/mm/yyyy"));
        Band &dt = report.detail();
        dt.height = 4;
        dt.addField(QStringLiteral("lote"), QStringLiteral("lote"), QRectF(0, 0, 10, 4), f, Align::Left,
                    QStringLiteral("00"));
        dt.addField(QStringLiteral("esp"), QStringLiteral("ESPECIE"), QRectF(10, 0, 30, 4), f);
        dt.addField(QStringLiteral("peso"), QStringLiteral("PESO"), QRectF(40, 0, 20, 4), f, Align::Right,
                    QStringLiteral("#,0.00;-#,0.00"));
        dt.addField(QStringLiteral("abate"), QStringLiteral("ABATE"), QRectF(60, 0, 20, 4), f, Align::Left,
                    QStringLiteral("dd/mm/yyyy"));
        const QDateTime day(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC);
        rows.appendRow(
            {7.0, QStringLiteral("Bovino"), 1234.5, day, QDateTime(QDate(2026, 3, 2), QTime(6, 30), Qt::UTC), day});
        rows.appendRow({12.0, QString(), -0.25, QVariant(), QVariant(), day});
    }
};

} // namespace

class TestXlsxExport : public QObject {
    Q_OBJECT
private slots:
    void spreadsheetCodes_data();
    void spreadsheetCodes();
    void rowsAreTypedWithThePrintedFormats();
    void failureLeavesNoFileAndKeepsTheOldOne();
    void intoTheCallersDevice();
};

void TestXlsxExport::spreadsheetCodes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("code");
    QTest::newRow("money") << "#,0.00;-#,0.00"
                           << "#,##0.00;-#,##0.00";
    QTest::newRow("count") << "#,0;-#,0"
                           << "#,##0;-#,##0";
    QTest::newRow("plain integer") << "#0"
                                   << "0";
    QTest::newRow("two digits") << "00"
                                << "00";
    QTest::newRow("optional decimals") << "0.0##"
                                       << "0.0##";
    QTest::newRow("literal prefix") << "'R$ '#,0.00"
                                    << "\"R$ \"#,##0.00";
    QTest::newRow("date") << "dd/mm/yyyy"
                          << "dd/mm/yyyy";
    // n and m after h are minutes.
    QTest::newRow("date time") << "dd/mm/yyyy h:nn:ss"
                               << "dd/mm/yyyy h:mm:ss";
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
    QTemporaryDir dir;
    SmallReport r;
    const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
    QString error;
    QVERIFY2(exportXlsx(r.report, path, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rows.xlsx")});
    QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);

    const QJsonObject wb = readWorkbook(path);
    QCOMPARE(wb[QStringLiteral("sheets")].toArray().size(), 2);
    const QJsonObject data = wb[QStringLiteral("Dados")].toObject();
    QCOMPARE(data[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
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
    QCOMPARE(cell(data, "E2", "f"), QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    // Missing values leave the cell empty.
    QVERIFY(!data[QStringLiteral("cells")].toObject().contains(QStringLiteral("B3")));
    QVERIFY(!data[QStringLiteral("cells")].toObject().contains(QStringLiteral("D3")));

    const QJsonObject params = wb[QString::fromUtf8("Parâmetros")].toObject();
    QCOMPARE(cell(params, "A1", "v"), QString::fromUtf8("Relatório de teste"));
    QCOMPARE(cell(params, "A2", "v"), QStringLiteral("Empresa:"));
    QCOMPARE(cell(params, "B2", "v"), QString::fromUtf8("( 1) Frigorífico Teste"));
    QCOMPARE(cell(params, "A3", "v"), QStringLiteral("Data:"));
    QCOMPARE(cell(params, "B3", "t"), QStringLiteral("datetime"));
    QCOMPARE(cell(params, "B3", "f"), QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(params[QStringLiteral("cells")].toObject().size(), 5);
}

void TestXlsxExport::failureLeavesNoFileAndKeepsTheOldOne()
{
    QTemporaryDir dir;
    QString error;
    {
        SmallReport r;
        const QString missing = dir.filePath(QStringLiteral("nao-existe/rows.xlsx"));
        QVERIFY(!exportXlsx(r.report, missing, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(missing)), qPrintable(error));
        QVERIFY(!QFile::exists(missing));
    }
    // A text longer than a cell holds fails the writing half-way: the file
    // already there keeps its content and no temporary file stays behind.
    const QString path = dir.filePath(QStringLiteral("old.xlsx"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    SmallReport r;
    r.rows.appendRow({1.0, QString(40000, QLatin1Char('x')), 1.0, QVariant(), QVariant(), QVariant()});
    QVERIFY(!exportXlsx(r.report, path, &error));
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
        QFile staged(path);
        QVERIFY(staged.open(QIODevice::WriteOnly));
        QVERIFY2(exportXlsx(r.report, &staged, QStringLiteral("/destino/final.xlsx"), &error), qPrintable(error));
    }
    const QJsonObject wb = readWorkbook(path);
    const QJsonObject data = wb[QStringLiteral("Dados")].toObject();
    QCOMPARE(data[QStringLiteral("filter")].toString(), QStringLiteral("A1:F3"));
    QCOMPARE(cell(data, "C2", "v"), QStringLiteral("1234.5"));
    // A device that takes nothing: the message names the file it stands for.
    QBuffer closed;
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): device not open");
    QVERIFY(!exportXlsx(r.report, &closed, QStringLiteral("/destino/final.xlsx"), &error));
    QVERIFY2(error.contains(QStringLiteral("/destino/final.xlsx")), qPrintable(error));
}

QTEST_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
