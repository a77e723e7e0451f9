#pragma once
#include "RecallLookupStatement.h"
#include <QDate>
#include <vector>

namespace recall::session {
class Backend;
class GlobalLibrary;
} // namespace recall::session

namespace recall::reports {

// What one row of the report shows of its lot: the line's company (0 when
// the row has none), the day, the printed lot number, the species and,
// when the report split the lots by it, the sequence (0 otherwise).
struct RecallRowLot {
    qint64 empresa = 0;
    QDate dia;
    qint64 numeroLote = 0;
    qint64 especie = 0;
    qint64 sequencia = 0;
};

// The lots (ID_LOTE_ABATE) behind such a row of a report run over every lot:
// several lots may be printed with one number. Values are bound. Throws
// session::SessionError.
std::vector<qint64> lotsOfReportRow(const session::GlobalLibrary &library, const RecallRowLot &row);

// The multi-pick lookup of lots to trace: the lots of the scope's company and
// dates, with the mark column "SEL", "ID", "Nº Lote", "Pecuarista",
// "Propriedade rural" and the first slaughter day "Abate". Only the company
// code and date literals are written into the text.
QString traceLotPickStatement(const session::Backend &backend, const RecallLookupScope &scope);

} // namespace recall::reports
