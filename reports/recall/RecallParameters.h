#pragma once
#include "values/ValueText.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cmath>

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

// The base date's two cut-offs, as every reading of the report takes them:
// the base day's midnight (halves quartered by then count as quartered) and
// its end, midnight plus 0.9999 of a day in whole seconds (quarterings and
// deboning weighings by then count as produced, shipped or deboned).
inline QDateTime baseDayStart(const RecallParameters &p) { return valuetext::wallClock(p.dataBase); }
inline QDateTime baseDayEnd(const RecallParameters &p) { return valuetext::wallClock(p.dataBase, QTime(23, 59, 51)); }

// Lot and sequence are whole numbers of at most 15 digits: a bound double
// carries them exactly, and they are all a statement's text may hold.
constexpr double kLotOrSequenceLimit = 999999999999999.0;
inline bool isLotOrSequence(double value)
{
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= kLotOrSequenceLimit;
}
// A lot or sequence as plain decimal text (never an exponent).
inline QString lotOrSequenceText(double value) { return QString::number(value, 'f', 0); }

} // namespace recall::reports
