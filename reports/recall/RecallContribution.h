#pragma once
#include "RecallColumns.h"
#include "RecallRowOrder.h"
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

namespace recall::reports {

// The eight kinds of record the report adds up.
enum class RecallRecordKind {
    ProducedQuarters = 1, // a quartering whose entry lot went to a sales-order lot item
    UnweighedSlaughter, // a slaughter record with no carcass weighing: one head
    DebonedLot, // a slaughter record's entry lot, over its deboning weighings
    WeighedCarcass, // a weighed carcass's label position
    BandNotQuartered, // a half of a band-weighed carcass not quartered at the base date
    BandQuartered, // a half of a band-weighed carcass quartered by the base date
    SingleNotQuartered, // a single-weighed carcass not quartered at the base date
    SingleQuartered, // a single-weighed carcass quartered by the base date
};

// How the trace names a kind.
QString recordKindText(RecallRecordKind kind);

// One record's part in the report: the key of the row it adds to, what it
// adds to each of the fourteen sums (a measure its kind does not name adds
// 0; one it names may be missing), and the records it stands for.
struct RecallContribution {
    RecallRecordKind kind = RecallRecordKind::UnweighedSlaughter;
    RecallRowKey key;
    std::array<std::optional<double>, kRecallMeasureCount> measures{};
    qint64 registro = 0; // the slaughter record
    int band = 0; // the half, 1 or 2
    qint64 quarteio = 0; // produced quarters: the quartering
    qint64 loteEntrada = 0; // produced quarters and deboned lots: the entry lot
    qint64 produto = 0; // their product
    qint64 itemPedido = 0; // produced quarters: the sales-order lot item
    qint64 pesagemCarcaca = 0; // a weighed carcass: its weighing (the label's ID)
    // How the record's species is weighed, as the report counts it: halves
    // per head (1 single-weighed, 2 band-weighed) and label pieces per head
    // (2 when its heads are half the pieces, else 1).
    int halvesPerHead = 2;
    int piecesPerHead = 1;
};

// The columns a row's sums give: the fourteen measures, the stock balances
// and the differences.
constexpr bool isFigureOfSums(RecallColumn c)
{
    switch (c) {
    case RecallColumn::SaldoQtdeQuartos:
    case RecallColumn::SaldoPesoQuartos:
    case RecallColumn::SaldoPesoAbate:
    case RecallColumn::SaldoQtdeAbate:
    case RecallColumn::SaldoPesoAbateGeral:
    case RecallColumn::SaldoQtdeAbateGeral:
    case RecallColumn::CortePesoAbate:
    case RecallColumn::CorteQtdeAbate:
        return true;
    default:
        return columnDef(c).measure != RecallMeasure::None;
    }
}

// The sums of one report row and the balances and differences derived from
// them: the one step from records to a row's figures.
class RecallSums {
public:
    void add(const std::array<std::optional<double>, kRecallMeasureCount> &measures);
    void add(const RecallContribution &c) { add(c.measures); }
    void add(const RecallSums &other);
    // A record's values as bits and numbers: `named` the measures its kind
    // names, `present` those of them it has; every other measure adds 0.
    void add(const std::array<double, kRecallMeasureCount> &values, quint16 named, quint16 present)
    {
        m_present |= quint16(~named & kAll) | present;
        for (int m = 0; m < kRecallMeasureCount; ++m)
            if (present & (1u << m))
                m_value[size_t(m)] += values[size_t(m)];
    }

    // A measure's sum rounded half away from zero to six decimals; missing
    // when every value was.
    std::optional<double> measure(RecallMeasure m) const;
    // A figure of the row (isFigureOfSums): a measure's column, a stock
    // balance (missing operands as 0) or a difference (missing operands make
    // it missing). No value for any other column.
    std::optional<double> figure(RecallColumn column) const;

private:
    static constexpr quint16 kAll = (1u << kRecallMeasureCount) - 1;
    std::array<double, kRecallMeasureCount> m_value{};
    quint16 m_present = 0;
};

// Half away from zero to six decimals, as the aggregate statement rounds:
// the same doubles summed in another order differ in the last bits only.
double roundToSixDecimals(double x);

} // namespace recall::reports
