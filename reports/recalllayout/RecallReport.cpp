/*
 * Builds the recall report's page layout out of report engine bands, runs it to a PDF, an archive
 * or a printer, and holds the rules that give recall values their types. The constructor lays out
 * the bands once and keeps pointers to the labels, the logo and the groups, which the setters
 * change afterwards, so setters belong before a run. Grouping by company is added on request only.
 * The typing functions serve query rows and CSV rows alike, so both sources fill a table with the
 * same kinds of values.
 */
#include "reports/recalllayout/RecallReport.h"
#include "session/Backend.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include "reportengine/Archive.h"
#include "reportengine/Devices.h"

using rpt::Align;
using rpt::font;

namespace recall {

namespace {

// Millimetres, like the other measures here: A4 landscape is 297 wide, less a margin of 6.35 on
// either side.
constexpr double kPrintableWidth = 284.30;
// Signs the pages' footer and is named as the maker of their PDF files.
const QString kSoftwareName = QStringLiteral("VALDRIMO Software");
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kHeadingGrey = 0xffd1d1d1; // 209, 209, 209
constexpr QRgb kTagGrey = 0xffe6e6e6; // 230, 230, 230

// Used for the weight columns (PESO_...), despite the name; kCount goes with most of the head and
// piece counts.
const char *const kMoney = "#,0.00;-#,0.00";
const char *const kCount = "#,0;-#,0";

// One column of the detail line. `field` also keys the lookup of the column's headings in build(),
// which is case-sensitive, so a name must be spelled alike in both places, as with the lower-case
// sequencia_abate.
struct Column {
    const char *field;
    double left;
    double width;
    const char *format; // nullptr: none
    Align align;
};

// The detail line's grid; the group bands align with it.
const Column kGrid[] = {
    {"NUMERO_LOTE", 3.04, 8.20, "00", Align::Left},
    {"sequencia_abate", 15.08, 8.20, nullptr, Align::Left},
    {"DESCRICAO_ESPECIE", 26.90, 43.66, nullptr, Align::Left},
    {"QTDE_CABECAS", 80.38, 6.00, kCount, Align::Right},
    {"QTDE_ABATE", 91.89, 6.88, "#0", Align::Right},
    {"PESO_ABATE", 106.05, 12.44, kMoney, Align::Right},
    {"QUANTIDADE_NAO_QUARTEADO", 123.07, 7.14, kCount, Align::Right},
    {"PESO_NAO_QUARTEADO", 137.53, 12.70, kMoney, Align::Right},
    {"QTDE_ABATE_QUARTEADO", 158.53, 7.41, kCount, Align::Right},
    {"PESO_ABATE_QUARTEADO", 172.41, 13.76, kMoney, Align::Right},
    {"QTDE_DESOSSA", 188.38, 11.47, kCount, Align::Right},
    {"PESO_DESOSSA", 203.90, 14.29, kMoney, Align::Right},
    {"QTDE_EXPEDIDO", 219.76, 11.47, kCount, Align::Right},
    {"PESO_EXPEDIDO", 235.91, 12.85, kMoney, Align::Right},
    {"SALDO_QTDE_QUARTOS", 251.30, 11.30, "#0", Align::Right},
    {"SALDO_PESO_QUARTOS", 266.56, 14.29, kMoney, Align::Right},
};

// Where the vertical rules stand, in the gaps between the grid's columns: 120.57 lies between
// PESO_ABATE, which ends at 118.49, and QUANTIDADE_NAO_QUARTEADO, which starts at 123.07.
const double kDetailRules[] = {78.53, 87.88, 120.57, 152.37, 187.22, 219.08, 250.32, 282.44};

// One totalled field, printed twice: in the lot footer and in the day footer, each with its own
// position. A new entry therefore adds a sum to both.
struct Total {
    const char *field;
    const char *format;
    double dayLeft, dayWidth;
    double lotLeft, lotWidth;
    double ruleFrom, ruleTo; // the lot footer's rule above the total
};

// The right edges follow the detail columns closely, so that the digits line up: the day's
// PESO_ABATE ends at 105.21 + 13.43 = 118.64, the detail's at 118.49.
const Total kTotals[] = {
    {"QTDE_CABECAS", kCount, 80.39, 6.00, 80.43, 6.00, 80.22, 86.49},
    {"QTDE_ABATE", "#0", 92.16, 6.62, 92.20, 6.62, 91.64, 99.55},
    {"PESO_ABATE", kMoney, 105.21, 13.43, 105.30, 13.43, 104.78, 119.05},
    {"QUANTIDADE_NAO_QUARTEADO", kCount, 122.55, 7.67, 122.59, 7.67, 122.95, 130.86},
    {"PESO_NAO_QUARTEADO", kMoney, 137.01, 13.23, 137.05, 13.23, 136.18, 150.44},
    {"QTDE_ABATE_QUARTEADO", kCount, 153.70, 12.04, 153.73, 12.04, 157.78, 166.04},
    {"PESO_ABATE_QUARTEADO", kMoney, 171.89, 14.29, 171.98, 14.29, 171.72, 185.98},
    {"QTDE_DESOSSA", kCount, 190.23, 9.62, 190.32, 9.62, 191.56, 200.00},
    {"PESO_DESOSSA", kMoney, 205.75, 12.44, 205.85, 12.44, 203.82, 218.08},
    {"QTDE_EXPEDIDO", kCount, 221.62, 9.62, 221.72, 9.62, 222.78, 231.22},
    {"PESO_EXPEDIDO", kMoney, 237.76, 11.00, 237.86, 11.00, 234.60, 248.86},
    {"SALDO_QTDE_QUARTOS", "#0", 251.92, 10.68, 251.80, 10.68, 254.44, 262.88},
    {"SALDO_PESO_QUARTOS", kMoney, 268.41, 12.44, 268.29, 12.44, 266.61, 280.88},
};

const double kLotFooterRules[] = {78.63, 88.03, 120.65, 152.44, 187.21, 219.08, 250.49, 282.44};

// One captioned box of the day header over a pair of detail columns, quantity and weight. The
// centre places the caption, the two right edges place "Qtde" and "Peso".
struct Block {
    const char *caption;
    const char *qtdeField, *pesoField; // the detail fields under it
    bool abate; // under "Abate" (else "Quartos")
    double left, right; // the 9.00 mm rectangle
    double upperLeft, upperRight; // the 4.50 mm rectangle over its upper half
    double centre;
    double qtdeRight, pesoRight;
};

// Neighbouring boxes overlap slightly, so no gap shows between them: the first ends at 120.86 and
// the second starts at 120.60. Captions without their spaces become part of object names, so they
// must stay distinct.
const Block kBlocks[] = {
    {"Carcaças", "QTDE_ABATE", "PESO_ABATE", true, 87.87, 120.86, 87.87, 120.86, 104.64, 98.55, 118.27},
    {"Saldo Carcaças", "QUANTIDADE_NAO_QUARTEADO", "PESO_NAO_QUARTEADO", true, 120.60, 152.62, 120.60, 152.62, 135.73,
     130.26, 150.28},
    {"Produzidos", "QTDE_ABATE_QUARTEADO", "PESO_ABATE_QUARTEADO", false, 152.46, 187.55, 152.45, 187.66, 171.42,
     165.10, 186.27},
    {"Desossados", "QTDE_DESOSSA", "PESO_DESOSSA", false, 187.23, 219.25, 187.23, 219.25, 202.66, 199.76, 217.75},
    {"Expedidos", "QTDE_EXPEDIDO", "PESO_EXPEDIDO", false, 218.97, 250.99, 218.97, 250.99, 234.94, 231.16, 248.71},
    {"Saldo", "SALDO_QTDE_QUARTOS", "SALDO_PESO_QUARTOS", false, 250.42, 282.44, 250.42, 282.44, 266.43, 262.64,
     280.72},
};

// The upper-case field name that ends an object's name: sequencia_abate gives dtlSEQUENCIA_ABATE.
QString fieldTag(const char *field) { return QString::fromLatin1(field).toUpper(); }

} // namespace

RecallReport::RecallReport() { build(); }

// The name carries no extension. 10 to 12 March 2026 gives "R210 Recall 10-03-2026 a 12-03-2026";
// with one valid date it says "desde" or "até", and with none it is "R210 Recall" alone.
QString recallFileBaseName(const QDate &from, const QDate &to)
{
    // Dates with "-": a "/" cannot stand in a file name.
    const QString format = QStringLiteral("dd-MM-yyyy");
    QString name = QStringLiteral("R210 Recall");
    if (from.isValid() && to.isValid())
        name += QStringLiteral(" %1 a %2").arg(from.toString(format), to.toString(format));
    else if (from.isValid())
        name += QStringLiteral(" desde %1").arg(from.toString(format));
    else if (to.isValid())
        name += QStringLiteral(" até %1").arg(to.toString(format));
    return name;
}

// Runs once, from the constructor. The order matters: the groups must exist before the sums that
// refer to them, and the day header's labels before the detail fields that take them as headings.
// Pointers to groups, labels and the picture are kept for the object's lifetime, so the engine's
// objects must stay in place when more are added.
void RecallReport::build()
{
    rpt::Report &r = m_report;
    r.jobName = QStringLiteral("R210 - Relatório Recall Unificado");
    r.creator = kSoftwareName;
    r.page.pageSize = QPageSize(QPageSize::A4);
    r.page.orientation = QPageLayout::Landscape;
    r.page.marginsMm = QMarginsF(6.35, 6.35, 6.35, 6.35);

    // Page header.
    rpt::Band &ph = r.pageHeader();
    ph.name = QStringLiteral("ppHeaderBand1");
    ph.height = 39.42;
    m_logo = ph.addPicture(QStringLiteral("ppImage1"), QRectF(5.03, 0.53, 30.96, 16.40));
    ph.addLabel(QStringLiteral("ppLabel1"), QStringLiteral("Relatório Recall"), font(14, true), Align::Right, 282.84,
                11.91);
    ph.addHLine(QStringLiteral("ppLine2"), 0, 18.79, kPrintableWidth);
    const auto caption = font(8, false, true);
    const auto value = font(8);
    ph.addLabel(QStringLiteral("ppLabel3"), QStringLiteral("Empresa:"), caption, Align::Right, 27.78, 18.79);
    // The text is a placeholder that prints as it stands unless setEmpresa() replaces it; the lot
    // and sequence labels below work the same way.
    m_empresa = ph.addLabel(QStringLiteral("ppEmpresa"), QStringLiteral("Empresa:"), value, Align::Left, 28.84, 18.79);
    ph.addLabel(QStringLiteral("ppLabel4"), QStringLiteral("Data Abate:"), caption, Align::Right, 27.78, 22.75);
    // The period is read from the rows, not from a setter, so rows must carry the bounds of the
    // whole run. RecallStatementParts::run() writes them into its merged rows for that reason.
    ph.addField(QStringLiteral("ppDBText2"), QStringLiteral("P_DATA_INICIAL"), QRectF(28.84, 22.75, 16.67, 3.44),
                value);
    ph.addLabel(QStringLiteral("ppLabel58"), QStringLiteral("à"), caption, Align::Right, 49.19, 22.49);
    ph.addField(QStringLiteral("ppDBText38"), QStringLiteral("P_DATA_FINAL"), QRectF(51.06, 22.75, 16.67, 3.44), value);
    ph.addLabel(QStringLiteral("ppLabel13"), QStringLiteral("Lote:"), caption, Align::Right, 27.78, 26.46);
    m_lote = ph.addLabel(QStringLiteral("ppLote"), QStringLiteral("Lote"), value, Align::Left, 28.84, 26.46);
    ph.addLabel(QStringLiteral("ppLabel14"), QStringLiteral("Sequência:"), caption, Align::Right, 27.78, 30.43);
    m_sequencia =
        ph.addLabel(QStringLiteral("ppSequencia"), QStringLiteral("Sequencia"), value, Align::Left, 28.84, 30.43);
    ph.addLabel(QStringLiteral("ppLabel5"), QStringLiteral("Data Base Produção:"), caption, Align::Right, 27.78, 34.24);
    ph.addField(QStringLiteral("ppDBText3"), QStringLiteral("P_DATA_BASE"), QRectF(28.84, 34.24, 90.49, 3.44), value);
    ph.addRect(QStringLiteral("ppShape43"), QRectF(272.11, 33.51, 11.60, 5.03), true, kTagGrey, false);
    ph.addLabel(QStringLiteral("ppLabel57"), QStringLiteral("R210"), font(10, true), Align::Left, 273.98, 34.18);
    ph.addHLine(QStringLiteral("ppLine80"), 0, 38.36, kPrintableWidth);

    // Groups, outer first.
    m_dayGroup = &r.addGroup(QStringLiteral("ppGroup1"), QStringLiteral("DATA_ABATE"));
    // A footer prints where the group's value changes, so the rows must arrive ordered by day and
    // then by lot; a lot number that comes back later in the day would get a second footer.
    m_lotGroup = &r.addGroup(QStringLiteral("ppGroupNumeroLote"), QStringLiteral("NUMERO_LOTE"));

    // Day header: title lines and the two-tier column headings.
    rpt::Band &dh = m_dayGroup->header;
    dh.name = QStringLiteral("ppGroupHeaderBand1");
    dh.height = 25.40;
    const auto title = font(9, true);
    dh.addLabel(QStringLiteral("ppLabel37"), QStringLiteral("Abate:"), title, Align::Right, 24.87, 2.65);
    dh.addField(QStringLiteral("ppDBText6"), QStringLiteral("DATA_ABATE"), QRectF(26.19, 2.65, 129.65, 3.97), title);
    dh.addLabel(QStringLiteral("lblSIF"), QStringLiteral("Rastreabilidade:"), title, Align::Right, 24.77, 7.14);
    dh.addField(QStringLiteral("txtSIF"), QStringLiteral("SIF"), QRectF(26.19, 7.14, 41.01, 3.97), title);
    const auto heading = font(8, true);
    // The upper tier: this box spans the head count and the two "Abate" blocks, the next one the
    // four "Quartos" blocks. Widths are written as right edge less left edge.
    dh.addRect(QStringLiteral("shpAbate"), QRectF(78.53, 11.76, 152.56 - 78.53, 4.70), true, kHeadingGrey, true);
    dh.addRect(QStringLiteral("shpQuartos"), QRectF(152.43, 11.76, 282.45 - 152.43, 4.70), true, kHeadingGrey, true);
    // The labels heading each detail field's column, outer tier first: the
    // page prints them, the workbook's printed sheet puts them over its columns.
    QHash<QString, std::vector<const rpt::Label *>> headings;
    const auto *abate =
        dh.addLabel(QStringLiteral("lblAbate"), QStringLiteral("Abate"), heading, Align::Center, 115.33, 12.64);
    const auto *quartos =
        dh.addLabel(QStringLiteral("lblQuartos"), QStringLiteral("Quartos"), heading, Align::Center, 218.58, 12.89);
    dh.addRect(QStringLiteral("shpCab"), QRectF(78.53, 16.20, 88.32 - 78.53, 9.00), true, kWhite, true);
    // The head count has a single column and no block of its own, so its headings are two labels
    // deep, against three for the columns under a block.
    headings[QStringLiteral("QTDE_CABECAS")] = {
        abate, dh.addLabel(QStringLiteral("lblCab"), QStringLiteral("Cab"), heading, Align::Right, 86.64, 18.79)};
    // Each block gives the headings for two detail fields, which share the tier and the caption
    // and differ in the last label.
    for (const Block &b : kBlocks) {
        // "Saldo Carcaças" becomes SaldoCarcaças, as in shpSaldoCarcaças and lblSaldoCarcaçasQtde.
        const QString key = QString::fromUtf8(b.caption).remove(QLatin1Char(' '));
        dh.addRect(QStringLiteral("shp") + key, QRectF(b.left, 16.20, b.right - b.left, 9.00), true, kWhite, true);
        dh.addRect(QStringLiteral("shp") + key + QStringLiteral("Topo"),
                   QRectF(b.upperLeft, 16.20, b.upperRight - b.upperLeft, 4.50), true, kWhite, true);
        const auto *block = dh.addLabel(QStringLiteral("lbl") + key, QString::fromUtf8(b.caption), heading,
                                        Align::Center, b.centre, 16.82);
        const auto *qtde = dh.addLabel(QStringLiteral("lbl") + key + QStringLiteral("Qtde"), QStringLiteral("Qtde"),
                                       heading, Align::Right, b.qtdeRight, 21.43);
        const auto *peso = dh.addLabel(QStringLiteral("lbl") + key + QStringLiteral("Peso"), QStringLiteral("Peso"),
                                       heading, Align::Right, b.pesoRight, 21.43);
        const auto *tier = b.abate ? abate : quartos;
        headings[QString::fromLatin1(b.qtdeField)] = {tier, block, qtde};
        headings[QString::fromLatin1(b.pesoField)] = {tier, block, peso};
    }
    // The three columns at the left stand outside the boxes and have one heading each. Their keys
    // repeat the spelling in kGrid.
    headings[QStringLiteral("NUMERO_LOTE")] = {
        dh.addLabel(QStringLiteral("lblLote"), QStringLiteral("Lote"), heading, Align::Right, 8.73, 21.43)};
    headings[QStringLiteral("sequencia_abate")] = {
        dh.addLabel(QStringLiteral("lblSeq"), QStringLiteral("Seq."), heading, Align::Right, 20.64, 21.43)};
    headings[QStringLiteral("DESCRICAO_ESPECIE")] = {
        dh.addLabel(QStringLiteral("lblEspecie"), QStringLiteral("Espécie"), heading, Align::Right, 37.57, 21.43)};
    // Closes the three unboxed headings at the bottom. It runs just past the first box's left edge
    // at 78.53 and lies level with the boxes' lower edge, 16.20 + 9.00.
    dh.addHLine(QStringLiteral("lnTitulos"), 0, 25.19, 79.30);

    // Lot header: empty, it only drives the grouping.
    m_lotGroup->header.name = QStringLiteral("ppGroupLoteEspecie");
    m_lotGroup->header.height = 0;

    // Detail line.
    rpt::Band &dt = r.detail();
    dt.name = QStringLiteral("ppDetailBand1");
    dt.height = 3.44;
    const auto line = font(7);
    for (const Column &c : kGrid) {
        // The lot and sequence numbers sit 0.06 mm lower than the rest of the line.
        const double top =
            (qstrcmp(c.field, "NUMERO_LOTE") == 0 || qstrcmp(c.field, "sequencia_abate") == 0) ? 0.06 : 0;
        auto *field = dt.addField(QStringLiteral("dtl") + fieldTag(c.field), QString::fromLatin1(c.field),
                                  QRectF(c.left, top, c.width, 3.17), line, c.align,
                                  c.format ? QString::fromLatin1(c.format) : QString());
        // A field whose name matches no key gets an empty list, with no error to show the
        // mismatch.
        field->headings = headings.value(QString::fromLatin1(c.field));
    }
    // Numbers the rules' names from 1, and starts again for the lot footer.
    int ruleNo = 0;
    for (double x : kDetailRules)
        dt.addVLine(QStringLiteral("lnDetalhe%1").arg(++ruleNo), x, 0, 3.44);

    // Lot footer: lot totals between the continued column rules.
    rpt::Band &lf = m_lotGroup->footer;
    lf.name = QStringLiteral("ppGroupFooterLoteEspecie");
    // The rules in this band are as tall as the band, as in the detail line, so they run on
    // without a break from one line to the next. A new height must be given to both.
    lf.height = 6.62;
    ruleNo = 0;
    for (double x : kLotFooterRules)
        lf.addVLine(QStringLiteral("lnLote%1").arg(++ruleNo), x, 0, 6.62);
    const auto total = font(7, true);
    // The group passed last ties the sum to the lot; the day footer passes m_dayGroup for the same
    // fields.
    for (const Total &t : kTotals) {
        lf.addHLine(QStringLiteral("lnTotLote") + fieldTag(t.field), t.ruleFrom, 0.34, t.ruleTo - t.ruleFrom);
        lf.addSum(QStringLiteral("totLote") + fieldTag(t.field), QString::fromLatin1(t.field),
                  QRectF(t.lotLeft, 1.37, t.lotWidth, 2.91), total, Align::Right, QString::fromLatin1(t.format),
                  m_lotGroup);
    }

    // Day footer: day totals under one rule.
    rpt::Band &df = m_dayGroup->footer;
    df.name = QStringLiteral("ppGroupFooterBand1");
    df.height = 5.82;
    // One rule spans all the totals of the day, where the lot footer draws a short one over each.
    df.addHLine(QStringLiteral("lnTotDia"), 78.64, 0, 282.38 - 78.64);
    for (const Total &t : kTotals) {
        df.addSum(QStringLiteral("totDia") + fieldTag(t.field), QString::fromLatin1(t.field),
                  QRectF(t.dayLeft, 0.85, t.dayWidth, 2.91), total, Align::Right, QString::fromLatin1(t.format),
                  m_dayGroup);
    }

    r.summary().name = QStringLiteral("ppSummaryBand1");
    // The summary band takes no room on the page.
    r.summary().height = 0;

    // Page footer.
    rpt::Band &pf = r.pageFooter();
    pf.name = QStringLiteral("ppFooterBand1");
    pf.height = 4.76;
    const auto foot = font(9);
    pf.addHLine(QStringLiteral("lnRodape"), 0, 0, kPrintableWidth);
    pf.addLabel(QStringLiteral("ppLabel28"), kSoftwareName, foot, Align::Left, 0, 0.53);
    pf.addLabel(QStringLiteral("ppLabel40"), QStringLiteral("Usuário:"), foot, Align::Right, 124.83, 0.53);
    pf.addField(QStringLiteral("ppDBText27"), QStringLiteral("USUARIO"), QRectF(126.74, 0.53, 28.31, 3.97), foot);
    pf.addLabel(QStringLiteral("ppLabel29"), QStringLiteral("Emissão:"), foot, Align::Left, 219.08, 0.53);
    // In this format nn stands for the minutes, since mm is the month.
    pf.addSystemField(QStringLiteral("ppSystemVariable5"), rpt::SystemField::PrintDateTime,
                      QRectF(234.42, 0.53, 29.34, 3.97), foot, Align::Left, QStringLiteral("dd/mm/yyyy h:nn:ss"));
    pf.addLabel(QStringLiteral("ppLabel30"), QStringLiteral("Pag.:"), foot, Align::Left, 265.11, 0.53);
    // The page number grows to the left from its right edge.
    pf.addSystemField(QStringLiteral("ppSystemVariable6"), rpt::SystemField::PageNumber,
                      QRectF(283.11 - 15.0, 0.53, 15.0, 3.97), foot, Align::Right);

    // The logo: loaded by both before-print events, at most once.
    r.beforePrint = [this](rpt::Report &) { loadLogo(); };
    // Both handlers capture `this`, so the object must stay at its address for as long as its
    // report can run.
    ph.beforePrint = [this](rpt::Band &) { loadLogo(); };
}

// Fetches the logo from the provider. While the picture is hidden or no provider is set the tag
// stays 0, so a later event can still load it once that changes.
void RecallReport::loadLogo()
{
    if (!m_logo->visible || m_logo->tag != 0 || !m_logoProvider)
        return;
    // Set before the provider is called, so one that throws is not asked again on the next page or
    // in the next run.
    m_logo->tag = 1;
    try {
        m_logo->image = m_logoProvider();
    } catch (...) {
        // No logo is no reason to stop the report.
        m_logo->image = QImage();
    }
}

// 0 until the provider has been called, then 1, even when it threw and the logo stayed empty.
int RecallReport::logoMarker() const { return m_logo->tag; }

void RecallReport::setEmpresa(const QString &text) { m_empresa->text = text; }

void RecallReport::setLote(const QString &text) { m_lote->text = text; }

void RecallReport::setSequencia(const QString &text) { m_sequencia->text = text; }

// The getters return the label's own text, which is the placeholder from build() until the
// matching setter has been called.
QString RecallReport::empresa() const { return m_empresa->text; }

QString RecallReport::lote() const { return m_lote->text; }

QString RecallReport::sequencia() const { return m_sequencia->text; }

// Adds a company level above the day and prints the company in each day header. Call it before
// generating; the layout has no way back to the form without companies.
void RecallReport::setDayCompanies(QHash<qint64, QString> names)
{
    // Replaced before the early return: a second call brings new names without adding the group
    // and the fields again.
    m_companyNames = std::move(names);
    if (m_companyGroup)
        return;
    // The rows come by company, then day: a day two companies share ends
    // with the first company's rows and starts again with the second's.
    m_companyGroup = &m_report.addOuterGroup(QStringLiteral("ppGroupEmpresa"), QStringLiteral("CODIGO_EMPRESA"));
    m_companyGroup->header.name = QStringLiteral("ppGroupHeaderEmpresa");
    m_companyGroup->footer.name = QStringLiteral("ppGroupFooterEmpresa");
    rpt::Band &dh = m_dayGroup->header;
    const auto title = font(9, true);
    // On the line of "Rastreabilidade:", to the right of the SIF field, which ends at 67.20.
    dh.addLabel(QStringLiteral("lblEmpresaDia"), QStringLiteral("Empresa:"), title, Align::Right, 100.00, 7.14);
    rpt::DataField *company = dh.addField(QStringLiteral("txtEmpresaDia"), QStringLiteral("CODIGO_EMPRESA"),
                                          QRectF(101.32, 7.14, 150.00, 3.97), title);
    // Looks the name up when the field is printed, so the names of the latest setDayCompanies()
    // call apply.
    company->shown = [this](const QVariant &code) -> QVariant {
        if (code.isNull())
            return QStringLiteral("sem empresa");
        // Number columns hold doubles, while the names are keyed by integer: 2.0 looks up 2, and
        // prints as "2" when that code has no name.
        const qint64 c = qint64(code.toDouble());
        return m_companyNames.value(c, QString::number(c));
    };
}

// Hides the lot totals alone; the lot group and the day totals stay.
void RecallReport::setLotFooterVisible(bool visible) { m_lotGroup->footer.visible = visible; }

bool RecallReport::lotFooterVisible() const { return m_lotGroup->footer.visible; }

// The common path of the PDF and archive output. m_error describes the latest run, so a success
// clears the message of an earlier failure.
bool RecallReport::generate(rpt::PageSink &sink)
{
    const bool ok = m_report.generate(sink);
    m_error = ok ? QString() : m_report.errorString();
    return ok;
}

// The device lives for this one call. When it returns false, the reason is in m_error, set by
// generate().
bool RecallReport::printToPdf(const QString &fileName)
{
    rpt::PdfDevice pdf(fileName);
    return generate(pdf);
}

bool RecallReport::printToArchive(const QString &fileName)
{
    rpt::ArchiveDevice archive(fileName);
    return generate(archive);
}

// Does not pass through generate(): the engine's print function drives the report itself and hands
// back its own message, which is stored here.
bool RecallReport::print(const rpt::PrintSettings &settings)
{
    QString error;
    const bool ok = rpt::printReport(m_report, settings, &error);
    m_error = error;
    return ok;
}

// ---------------------------------------------------------------- rows

const QStringList &recallColumns() { return reports::RecallQuery::columnNames(); }

// A column the query does not know counts as a number. Its plain text survives, because
// recallTypedValue() returns what it cannot convert, but text that reads as a number does not:
// "007" becomes 7.
ColumnKind recallColumnKind(const QString &column)
{
    const int index = reports::RecallQuery::columnIndex(column);
    return index < 0 ? ColumnKind::Number : reports::RecallQuery::columnKind(index);
}

// Null stays null for every kind. A value that does not fit its column's kind is returned as it
// came, so odd data shows in the report instead of vanishing.
QVariant recallTypedValue(ColumnKind kind, const QVariant &raw)
{
    if (raw.isNull())
        return QVariant();
    switch (kind) {
    case ColumnKind::Text:
        return raw.toString();
    case ColumnKind::Date: {
        // The query's own rule, so rows read back from its CSV equal its rows.
        if (raw.typeId() == QMetaType::QDateTime || raw.typeId() == QMetaType::QDate)
            return reports::RecallQuery::dateValue(raw);
        // A date given as text, as the CSV has it: blank text is a missing value, and text that
        // dateValue() cannot read is kept as it is.
        const QString s = raw.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        const QVariant dt = reports::RecallQuery::dateValue(s);
        return dt.isNull() ? raw : dt;
    }
    case ColumnKind::Number:
        break;
    }
    // Integers and other numeric types all become double, so the same figure has one type
    // whichever driver or file it came from.
    if (rpt::isNumeric(raw))
        return QVariant(raw.toDouble());
    const QString s = raw.toString().trimmed();
    if (s.isEmpty())
        return QVariant();
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok ? QVariant(d) : raw;
}

// Looks the column up on each call; loops over many rows fetch the kinds once and use the overload
// above.
QVariant recallTypedValue(const QString &column, const QVariant &raw)
{
    return recallTypedValue(recallColumnKind(column), raw);
}

// Reads from the query's current position to its end, so the query must be executed and not yet
// advanced, or the rows already passed are left out. Unlike the CSV parser, it does not check that
// the recall columns are there.
rpt::MemoryTable recallTableFromQuery(QSqlQuery &query)
{
    const QSqlRecord rec = query.record();
    QStringList names;
    // Upper-cased like the CSV header, so a table has the same field names from either source,
    // whatever case the driver reports.
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i).toUpper();
    rpt::MemoryTable table(names);
    // Worked out once per column, in the order of the query's fields, and used by index for each
    // row.
    std::vector<ColumnKind> kinds;
    for (const QString &n : names)
        kinds.push_back(recallColumnKind(n));
    while (query.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(names.size()));
        for (int i = 0; i < names.size(); ++i)
            row.push_back(recallTypedValue(kinds[size_t(i)], query.value(i)));
        table.appendRow(std::move(row));
    }
    return table;
}

} // namespace recall
