/*
 * Turns per-record measures into a report row's printable figures. Values gather in a running sum
 * per measure, with a bit mask telling which measures had a value, so an absent measure stays
 * distinct from a sum of 0. Sums stay unrounded while adding; rounding happens only on reading,
 * where figure() builds balances and differences from measure().
 */
#include "RecallContribution.h"
#include <cmath>

namespace recall::reports {

QString recordKindText(RecallRecordKind kind)
{
    switch (kind) {
    case RecallRecordKind::ProducedQuarters:
        return QStringLiteral("Quartos produzidos em item de pedido");
    case RecallRecordKind::UnweighedSlaughter:
        return QStringLiteral("Abate sem pesagem de carcaça");
    case RecallRecordKind::DebonedLot:
        return QStringLiteral("Lote de entrada desossado");
    case RecallRecordKind::WeighedCarcass:
        return QStringLiteral("Carcaça pesada (etiqueta)");
    case RecallRecordKind::BandNotQuartered:
        return QStringLiteral("Banda não quarteada");
    case RecallRecordKind::BandQuartered:
        return QStringLiteral("Banda quarteada");
    case RecallRecordKind::SingleNotQuartered:
        return QStringLiteral("Carcaça única não quarteada");
    case RecallRecordKind::SingleQuartered:
        return QStringLiteral("Carcaça única quarteada");
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new kind lacks a text.
    return {};
}

double roundToSixDecimals(double x)
{
    // The negative branch mirrors the positive one: a scaled 2.5 gives floor(3.0) = 3 and a scaled
    // -2.5 gives -3, where a plain floor(x + 0.5) would give -2.
    return x < 0 ? -std::floor(0.5 - x * 1000000.0) / 1000000.0 : std::floor(x * 1000000.0 + 0.5) / 1000000.0;
}

void RecallSums::add(const std::array<std::optional<double>, kRecallMeasureCount> &measures)
{
    for (size_t m = 0; m < measures.size(); ++m)
        if (measures[m]) {
            m_value[m] += *measures[m];
            m_present |= quint16(1u << m);
        }
}

void RecallSums::add(const RecallSums &other)
{
    // A measure is present in the total once either side has it; the other side's untouched 0 adds
    // nothing.
    m_present |= other.m_present;
    for (size_t m = 0; m < m_value.size(); ++m)
        m_value[m] += other.m_value[m];
}

std::optional<double> RecallSums::measure(RecallMeasure m) const
{
    // None is tested first so that it never becomes a shift count or an index.
    if (m == RecallMeasure::None || !(m_present & (1u << int(m))))
        return std::nullopt;
    return roundToSixDecimals(m_value[size_t(m)]);
}

std::optional<double> RecallSums::figure(RecallColumn column) const
{
    using M = RecallMeasure;
    using Opt = std::optional<double>;
    const M own = columnDef(column).measure;
    if (own != M::None)
        return measure(own);
    auto z = [&](M m) { return measure(m).value_or(0); };
    // Differences: a missing operand makes the result missing.
    auto diff = [&](M a, M b) {
        // The operands come already rounded, but subtracting doubles can bring a tail back (0.3 -
        // 0.1 gives 0.19999999999999998), hence the second rounding.
        const Opt x = measure(a), y = measure(b);
        return x && y ? Opt(roundToSixDecimals(*x - *y)) : std::nullopt;
    };
    switch (column) {
    // Stock balances: a missing operand counts as 0.
    case RecallColumn::SaldoQtdeQuartos:
        // With 10 quartered, 4 deboned and nothing shipped recorded, this gives 10 - 4 - 0 = 6;
        // with all three missing it gives 0, not a missing value.
        return roundToSixDecimals(z(M::QtdeAbateQuarteado) - z(M::QtdeDesossa) - z(M::QtdeExpedido));
    case RecallColumn::SaldoPesoQuartos:
        return roundToSixDecimals(z(M::PesoAbateQuarteado) - z(M::PesoDesossa) - z(M::PesoExpedido)
                                  + z(M::PesoQuebra));
    case RecallColumn::SaldoPesoAbate:
        return diff(M::PesoAbate, M::PesoAbateQuarteado);
    case RecallColumn::SaldoQtdeAbate:
        return diff(M::QtdeAbate, M::QtdeAbateQuarteado);
    case RecallColumn::SaldoPesoAbateGeral:
        return diff(M::PesoAbate, M::PesoProducao);
    case RecallColumn::SaldoQtdeAbateGeral:
        return diff(M::QtdeAbate, M::QtdeProducao);
    case RecallColumn::CortePesoAbate:
        return measure(M::PesoProducao);
    case RecallColumn::CorteQtdeAbate:
        return measure(M::QtdeProducao);
    default:
        return std::nullopt;
    }
}

} // namespace recall::reports
