#include "RecallTraceLots.h"
#include "values/ValueText.h"
#include "RecallQuery.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"

namespace recall::reports {

std::vector<qint64> lotsOfReportRow(const session::GlobalLibrary &library, const RecallRowLot &row)
{
    const session::Backend &backend = library.backend();
    const QDate dia = row.dataAbate.date();
    const session::Bindings bindings{
        {QStringLiteral(":dia"), backend.bindDay(dia)},
        {QStringLiteral(":dia_seguinte"), backend.bindDay(dia.addDays(1))},
        {QStringLiteral(":numero_lote"), row.numeroLote},
        {QStringLiteral(":especie"), row.especie},
        {QStringLiteral(":empresa"), row.empresa},
        {QStringLiteral(":sequencia"), row.sequencia},
    };
    const std::unique_ptr<session::RowCursor> c =
        backend.openCursor(library.connection(), RecallQuery::namedStatement(backend, u"trace_lots_of_row"), bindings);
    std::vector<qint64> lots;
    while (c->next())
        lots.push_back(c->integer(0));
    return lots;
}

RecallRowTrace traceOfReportRow(const session::GlobalLibrary &library, const RecallParameters &report,
                                const RecallRowLot &row, const QString &especie)
{
    RecallRowTrace t;
    t.parameters = report;
    const QDate dia = row.dataAbate.date();
    t.parameters.dataInicial = dia;
    // A range ends at its last day's midnight: a row with a time of day (on
    // a day before the report's last) needs the next midnight.
    t.parameters.dataFinal = row.dataAbate.time() == QTime(0, 0) ? dia : dia.addDays(1);
    t.parameters.numeroLote = 0;
    const bool bySequence = report.quebraSequenciaAbate == 1;
    if (bySequence)
        t.parameters.sequenciaAbate = double(row.sequencia);
    // The report's rows hold the printed number: the report of one lot
    // names it, a report of every lot is asked which lots print so.
    if (report.numeroLote != 0)
        t.lots = {qint64(report.numeroLote)};
    else
        t.lots = lotsOfReportRow(library, row);

    // The row as printed: its day with the time of day the record carries.
    const QString when = row.dataAbate.time() == QTime(0, 0)
                             ? dia.toString(valuetext::shortDateFormat())
                             : row.dataAbate.toString(valuetext::shortDateTimeFormat());
    t.subject = QStringLiteral("Lote %1 de %2").arg(row.numeroLote).arg(when);
    if (row.empresa != 0)
        t.subject += QStringLiteral(", empresa %1").arg(row.empresa);
    if (bySequence)
        t.subject += QStringLiteral(", sequência %1").arg(row.sequencia);
    if (!especie.isEmpty())
        t.subject += QStringLiteral(" - ") + especie;
    return t;
}

QString traceLotPickStatement(const session::Backend &backend, const RecallLookupScope &scope)
{
    return session::fillStatement(RecallQuery::namedStatement(backend, u"trace_lot_pick"),
                                  {{QStringLiteral("empresa"), QString::number(scope.empresa)},
                                   {QStringLiteral("data_inicial"), dateLiteral(scope.dataInicial)},
                                   {QStringLiteral("data_final"), dateLiteral(scope.dataFinal)}},
                                  QStringLiteral("trace_lot_pick"));
}

} // namespace recall::reports
