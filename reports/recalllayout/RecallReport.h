// The recall report `ppRelatorio` ("R210 - Relatório Recall Unificado") on the
// report engine: A4 landscape, page header with the run's parameters, one
// line per result row, grouped by slaughter day and lot with their totals.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QHash>
#include <functional>

#include "reportengine/Print.h"
#include "reportengine/Report.h"

#include "reports/recall/RecallQuery.h"

class QDate;
class QSqlQuery;

namespace recall {

// The name proposed for a file of the report run over the slaughter days
// `from` to `to` (either may be missing): "R210 Recall 01-12-2026 a
// 15-12-2026".
QString recallFileBaseName(const QDate &from, const QDate &to);

class RecallReport {
public:
    RecallReport();
    RecallReport(const RecallReport &) = delete;
    RecallReport &operator=(const RecallReport &) = delete;

    rpt::Report &report() { return m_report; }

    // The rows of the recall query (`ppDBPipeline_Relatorio`); the caller
    // keeps them alive while the report is generated.
    void setPipeline(const rpt::DataPipeline *rows) { m_report.setPipeline(rows); }

    // Page-header texts set before each run (`ppEmpresa`, `ppLote`,
    // `ppSequencia`); they keep their value until set again.
    void setEmpresa(const QString &text);
    void setLote(const QString &text);
    void setSequencia(const QString &text);
    QString empresa() const;
    QString lote() const;
    QString sequencia() const;

    // A report of every company ("<Todas>"): each day's heading names the
    // row's company, `names` giving the text of each code ("2 - NAME"; a
    // code not in it prints as the code), and the days of each company
    // group apart. Unset, the day heading is as it always was.
    void setDayCompanies(QHash<qint64, QString> names);
    bool dayCompanies() const { return m_companyGroup != nullptr; }

    // `ppGroupFooterLoteEspecie`: shown when grouping by slaughter sequence.
    void setLotFooterVisible(bool visible);
    bool lotFooterVisible() const;

    // Where the company logo comes from (the current company's logo). Asked
    // at most once per report object, at the first generation, from the
    // before-print events; whatever it throws is swallowed and the report
    // goes on without a logo. A null image leaves the picture empty.
    void setLogoProvider(std::function<QImage()> provider) { m_logoProvider = std::move(provider); }
    int logoMarker() const; // `ppImage1`'s tag: 0 until the logo was asked for
    rpt::Picture *logo() const { return m_logo; }

    // One generation into a device.
    bool generate(rpt::PageSink &sink);
    bool printToPdf(const QString &fileName);
    bool printToArchive(const QString &fileName);
    // Printer, PDF or archive as chosen (e.g. by the print dialog).
    bool print(const rpt::PrintSettings &settings);
    QString errorString() const { return m_error; }

private:
    void build();
    void loadLogo();

    rpt::Report m_report;
    rpt::Label *m_empresa = nullptr;
    rpt::Label *m_lote = nullptr;
    rpt::Label *m_sequencia = nullptr;
    rpt::Picture *m_logo = nullptr;
    rpt::Group *m_dayGroup = nullptr;
    rpt::Group *m_companyGroup = nullptr;
    QHash<qint64, QString> m_companyNames;
    rpt::Group *m_lotGroup = nullptr;
    std::function<QImage()> m_logoProvider;
    QString m_error;
};

// The 35 columns of the recall query, in its order.
const QStringList &recallColumns();

// A value of a recall column as the layout expects it: dates as the query
// hands them out (RecallQuery::dateValue), the text columns as text,
// every other column as a double; empty text and nulls are missing values.
using ColumnKind = reports::RecallColumnKind;
ColumnKind recallColumnKind(const QString &column);
QVariant recallTypedValue(ColumnKind kind, const QVariant &raw);
QVariant recallTypedValue(const QString &column, const QVariant &raw);

// Copies the rows of an executed query into an engine table, typing each
// column as above. The query is read from its current position to the end.
rpt::MemoryTable recallTableFromQuery(QSqlQuery &query);

} // namespace recall
