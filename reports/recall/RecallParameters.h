#pragma once
#include <QDate>

namespace recall::reports {

// The seven bound values of the recall data query. Dates are whole days;
// 0 in company, lot and sequence means "all". The lot is the slaughter lot's
// identifier (ID_LOTE_ABATE), not its printed number.
struct RecallParameters {
    QDate dataBase;
    QDate dataInicial;
    QDate dataFinal;
    // 1 splits the rows by slaughter sequence; anything else keeps one row per lot.
    int quebraSequenciaAbate = 0;
    double codigoEmpresa = 0;
    double numeroLote = 0;
    double sequenciaAbate = 0;
};

} // namespace recall::reports
