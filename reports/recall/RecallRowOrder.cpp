/*
 * Reduces a result row to its five ordering values and compares two such keys, value by value,
 * until one pair differs. Missing values stay marked as missing in the key, by an empty optional
 * or an invalid date, so they can be placed last instead of being mistaken for zero.
 */
#include "RecallRowOrder.h"
#include "RecallColumns.h"

namespace recall::reports {

namespace {

std::optional<double> numberAt(const QVariantList &row, RecallColumn c)
{
    const QVariant &v = row[columnIndex(c)];
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// -1, 0 or 1 as `a` comes before, with or after `b`; missing last.
template <typename T>
int compareMissingLast(const T &a, bool aMissing, const T &b, bool bMissing)
{
    // Two missing values tie, which lets the next value of the key decide.
    if (aMissing || bMissing)
        return aMissing == bMissing ? 0 : (aMissing ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compare(const std::optional<double> &a, const std::optional<double> &b)
{
    // The 0 is only a filler: the missing flags decide before it could be compared, so a real lot
    // 0 still comes before a missing one.
    return compareMissingLast(a.value_or(0), !a, b.value_or(0), !b);
}

} // namespace

RecallRowKey RecallRowKey::of(const QVariantList &row)
{
    RecallRowKey k;
    k.empresa = numberAt(row, RecallColumn::CodigoEmpresa);
    const QVariant &day = row[columnIndex(RecallColumn::DataAbate)];
    if (!day.isNull())
        k.day = day.toDateTime();
    k.lote = numberAt(row, RecallColumn::NumeroLote);
    k.sequencia = numberAt(row, RecallColumn::SequenciaAbate);
    k.especie = numberAt(row, RecallColumn::IdEspecieGado);
    return k;
}

bool recallRowBefore(const RecallRowKey &a, const RecallRowKey &b)
{
    int c = compare(a.empresa, b.empresa);
    if (c == 0)
        c = compareMissingLast(a.day, !a.day.isValid(), b.day, !b.day.isValid());
    if (c == 0)
        c = compare(a.lote, b.lote);
    if (c == 0)
        c = compare(a.sequencia, b.sequencia);
    if (c == 0)
        c = compare(a.especie, b.especie);
    // Equal keys give false both ways, the strict ordering that standard sorts and merges require.
    return c < 0;
}

} // namespace recall::reports
