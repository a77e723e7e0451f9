#pragma once
#include "RecallLookupStatement.h"
#include "RecallParameters.h"
#include <QDate>
#include <QDateTime>
#include <vector>

namespace recall::session {
class Backend;
class GlobalLibrary;
} // namespace recall::session

namespace recall::reports {

// What one row of the report shows of its lot: the line's company (0 when
// the row has none), the slaughter day as the row holds it (with its time
// of day), the printed lot number, the species and, when the report split
// the lots by it, the sequence (0 otherwise).
struct RecallRowLot {
    qint64 empresa = 0;
    QDateTime dataAbate;
    qint64 numeroLote = 0;
    qint64 especie = 0;
    qint64 sequencia = 0;
};

// The lots (ID_LOTE_ABATE) behind such a row of a report run over every lot:
// several lots may be printed with one number. Values are bound. Throws
// session::SessionError.
std::vector<qint64> lotsOfReportRow(const session::GlobalLibrary &library, const RecallRowLot &row);

// The trace of one row of a report: the report's own parameters (company,
// base date, grouping) over the row's day (to the next midnight for a row
// with a time of day), with the row's sequence when the
// report split the lots by it and no lot of its own; the lots printed in the
// row (the report's lot when it ran for one); and the words that name the
// row: "Lote 7 de 10/03/2026 13:12:00, empresa 2, sequência 3 - BOVINO".
// The row's company is where the report printed it (the production line's),
// not a filter: the report's company filter tests other companies.
struct RecallRowTrace {
    RecallParameters parameters;
    std::vector<qint64> lots;
    QString subject;
};
RecallRowTrace traceOfReportRow(const session::GlobalLibrary &library, const RecallParameters &report,
                                const RecallRowLot &row, const QString &especie);

// The multi-pick lookup of lots to trace: the lots of the scope's company and
// dates, with the mark column "SEL", "ID", "Nº Lote", "Pecuarista",
// "Propriedade rural" and the first slaughter day "Abate". Only the company
// code and date literals are written into the text.
QString traceLotPickStatement(const session::Backend &backend, const RecallLookupScope &scope);

} // namespace recall::reports
