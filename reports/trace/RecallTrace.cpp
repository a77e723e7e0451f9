/*
 * Reads a trace's stored sections without altering them: a column's sum, a column's place, the
 * outcome of the check. balanced() finds the check through section(), then its "Confere" column
 * through columnOf(), and reads that cell row by row.
 */
#include "RecallTrace.h"

namespace recall::trace {

QString sectionTitle(TraceSectionId id)
{
    switch (id) {
    case TraceSectionId::Origem:
        return QStringLiteral("Origem");
    case TraceSectionId::Animais:
        return QStringLiteral("Animais");
    case TraceSectionId::Quartos:
        return QStringLiteral("Quartos e lotes de entrada");
    case TraceSectionId::ItensPedido:
        return QStringLiteral("Itens de pedido");
    case TraceSectionId::Etiquetas:
        return QStringLiteral("Etiquetas");
    case TraceSectionId::Conferencia:
        return QStringLiteral("Conferência");
    case TraceSectionId::Inconsistencias:
        return QStringLiteral("Inconsistências");
    }
    return {};
}

QVariant TraceSection::total(int column) const
{
    if (column < 0 || size_t(column) >= columns.size() || !columns[size_t(column)].totalled)
        return {};
    double sum = 0;
    bool any = false;
    for (const QVariantList &row : rows) {
        // A row may be shorter than the column list; its absent cell counts as missing, as a null
        // does: 120.5, null and 80 give 200.5.
        if (column >= row.size() || row[column].isNull())
            continue;
        sum += row[column].toDouble();
        any = true;
    }
    return any ? QVariant(sum) : QVariant();
}

int TraceSection::columnOf(const QString &heading) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].heading == heading)
            return int(i);
    return -1;
}

const TraceSection &RecallTrace::section(TraceSectionId id) const
{
    for (const TraceSection &s : sections)
        if (s.id == id)
            return s;
    // Static, so the reference returned for an absent section outlives the call.
    static const TraceSection none;
    return none;
}

bool RecallTrace::balanced() const
{
    const TraceSection &check = section(TraceSectionId::Conferencia);
    const int equal = check.columnOf(QStringLiteral("Confere"));
    // With no rows the trace counts as balanced; with rows, an absent column or any text but the
    // "Sim" that traceLot() writes makes it false.
    for (const QVariantList &row : check.rows)
        if (equal < 0 || row.value(equal).toString() != QLatin1String("Sim"))
            return false;
    return true;
}

} // namespace recall::trace
