/*
 * Chooses how a trace column's values are formatted and gathers the run's parameters as labelled
 * values. A column's kind, with a yes or no for decimals from showsDecimals, selects the pattern,
 * so the answer for a column has to reach the pattern function with its kind. Nothing here keeps
 * state or changes the trace.
 */
#include "TraceValues_p.h"
#include <QStringList>
#include <cmath>

namespace recall::trace::detail {

// An index outside the columns, or a column that is not a Number, answers false. The weight flag
// settles the matter before any row is read; otherwise the first fractional value ends the scan.
bool showsDecimals(const TraceSection &section, int column)
{
    if (column < 0 || size_t(column) >= section.columns.size()
        || section.columns[size_t(column)].kind != TraceValueKind::Number)
        return false;
    if (section.columns[size_t(column)].weight)
        return true;
    for (const QVariantList &row : section.rows) {
        // A row may be shorter than the column list, so the index is checked before the cell is
        // read.
        if (column >= row.size() || row[column].isNull())
            continue;
        const double v = row[column].toDouble();
        // The tolerance absorbs floating-point noise: 12.5 is 0.5 away from its rounded value and
        // asks for decimals, while 3.0000000001 is about 1e-10 away and still counts as whole.
        if (std::isfinite(v) && std::fabs(v - std::round(v)) > 1e-9)
            return true;
    }
    return false;
}

QString displayPattern(TraceValueKind kind, bool decimals)
{
    switch (kind) {
    case TraceValueKind::Number:
        return decimals ? QStringLiteral("#,0.00;-#,0.00") : QStringLiteral("#,0;-#,0");
    case TraceValueKind::Integer:
        return QStringLiteral("0");
    case TraceValueKind::Date:
        return QStringLiteral("dd/mm/yyyy");
    case TraceValueKind::DateTime:
        // Minutes are "nn" in this pattern but "mm" in the spreadsheet's, so the two strings are
        // not interchangeable.
        return QStringLiteral("dd/mm/yyyy hh:nn:ss");
    case TraceValueKind::Text:
        break;
    }
    return {};
}

QString spreadsheetFormat(TraceValueKind kind, bool decimals)
{
    switch (kind) {
    case TraceValueKind::Number:
        return decimals ? QStringLiteral("#,##0.00") : QStringLiteral("#,##0");
    case TraceValueKind::Integer:
        return QStringLiteral("0");
    case TraceValueKind::Date:
        return QStringLiteral("dd/mm/yyyy");
    case TraceValueKind::DateTime:
        return QStringLiteral("dd/mm/yyyy hh:mm:ss");
    case TraceValueKind::Text:
        break;
    }
    return {};
}

QString groupingText(int quebraSequenciaAbate)
{
    // Any value other than 1 reads as grouping by lot.
    return quebraSequenciaAbate == 1 ? QStringLiteral("Por Sequência de Abate") : QStringLiteral("Por Lote");
}

QString lotsText(const RecallTrace &trace)
{
    QStringList ids;
    for (qint64 lot : trace.lots)
        ids << QString::number(lot);
    return ids.join(QStringLiteral(", "));
}

std::vector<TraceParameter> traceParameters(const RecallTrace &trace)
{
    const reports::RecallParameters &p = trace.parameters;
    return {
        {QStringLiteral("Empresa"), trace.header.empresa},
        {QStringLiteral("Data de abate inicial"), p.dataInicial},
        {QStringLiteral("Data de abate final"), p.dataFinal},
        {QStringLiteral("Data base da produção"), p.dataBase},
        {QStringLiteral("Lote"), trace.header.lote},
        {QStringLiteral("Sequência"), trace.header.sequencia},
        {QStringLiteral("Agrupamento"), groupingText(p.quebraSequenciaAbate)},
        {QStringLiteral("Lotes rastreados (ID)"), lotsText(trace)},
        {QStringLiteral("Conferência"), trace.balanced() ? QStringLiteral("Confere com o relatório")
                                                         : QStringLiteral("NÃO confere com o relatório")},
        {QStringLiteral("Inconsistências"),
         QVariant::fromValue(qint64(trace.section(TraceSectionId::Inconsistencias).rows.size()))},
    };
}

} // namespace recall::trace::detail
