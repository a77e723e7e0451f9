#include "RecallTraceLots.h"
#include "values/ValueText.h"
#include "RecallQuery.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"

namespace recall::reports {

std::vector<qint64> lotsOfReportRow(const session::GlobalLibrary &library, const RecallRowLot &row)
{
    const session::Backend &backend = library.backend();
    const session::Bindings bindings{
        {QStringLiteral(":dia"), backend.bindDay(row.dia)},
        {QStringLiteral(":dia_seguinte"), backend.bindDay(row.dia.addDays(1))},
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

QString traceLotPickStatement(const session::Backend &backend, const RecallLookupScope &scope)
{
    return session::fillStatement(RecallQuery::namedStatement(backend, u"trace_lot_pick"),
                                  {{QStringLiteral("empresa"), QString::number(scope.empresa)},
                                   {QStringLiteral("data_inicial"), dateLiteral(scope.dataInicial)},
                                   {QStringLiteral("data_final"), dateLiteral(scope.dataFinal)}},
                                  QStringLiteral("trace_lot_pick"));
}

} // namespace recall::reports
