/*
 * Finds which lots come from the suppliers and farms a user names, and explains in a message when
 * the names do not fit. lotsOfScope() loads the candidate lots, and lotsOfOrigin() filters them,
 * checks the names and notes farms shared by several suppliers. Names are compared through
 * session::searchKey() on both sides, while messages show them as written. A choice carries either
 * a problem text or its lots, not both.
 */
#include "RecallLotOrigin.h"
#include "RecallTraceLots.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/RowCursor.h"
#include "session/TextCase.h"
#include <QSet>
#include <algorithm>

namespace recall::reports {

std::vector<LotOrigin> lotsOfScope(const session::GlobalLibrary &library, const RecallLookupScope &scope)
{
    const session::Backend &backend = library.backend();
    // Columns: SEL, ID, Nº Lote, Pecuarista, Propriedade rural, Abate, Empresa.
    const std::unique_ptr<session::RowCursor> c =
        backend.openCursor(library.connection(), traceLotPickStatement(backend, scope), {});
    // Column 0, the SEL mark, is skipped, and Empresa (6) goes in ahead of the names: the values
    // fill LotOrigin by position, so their order must follow its members. Trimming turns a
    // blank-filled name into an empty one, which distinctNames() then leaves out.
    std::vector<LotOrigin> lots;
    while (c->next())
        lots.push_back({c->integer(1), c->integer(2), c->integer(6), c->value(3).toString().trimmed(),
                        c->value(4).toString().trimmed()});
    return lots;
}

namespace {

// Edits (insert, delete, change) from `a` to `b`.
int editDistance(const QString &a, const QString &b)
{
    // One row of the distance table is enough: before pass i, row[j] holds the edits from the
    // first i-1 characters of `a` to the first j of `b`. From "ab" to "b" it goes 0 1, then 1 1,
    // then 2 1, and the last cell gives 1.
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Keeps the old cell before the next step needs it as its upper-left neighbour; row[j]
            // itself has already been overwritten.
            diagonal = above;
        }
    }
    return row.back();
}

// Up to three names of `names` nearest `wanted`: those holding it or held
// in it first, then by edits.
QStringList closestNames(const QString &wanted, const QStringList &names)
{
    const QString key = session::searchKey(wanted);
    std::vector<std::pair<int, QString>> ranked;
    for (const QString &name : names) {
        const QString other = session::searchKey(name);
        // Different keys are at least one edit apart, so 0 puts a partial name ahead of every
        // merely similar one.
        const int distance = other.contains(key) || key.contains(other) ? 0 : editDistance(key, other);
        ranked.emplace_back(distance, name);
    }
    // Stability keeps names of equal distance in the order given, which is alphabetical when they
    // come from distinctNames().
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    QStringList out;
    for (size_t i = 0; i < ranked.size() && i < 3; ++i)
        out << ranked[i].second;
    return out;
}

QSet<QString> keysOf(const QStringList &names)
{
    QSet<QString> keys;
    for (const QString &n : names)
        keys.insert(session::searchKey(n));
    return keys;
}

// The member pointer lets one function serve both suppliers and farms. Of several spellings with
// the same key, the first one met in `lots` is kept.
QStringList distinctNames(const std::vector<LotOrigin> &lots, QString LotOrigin::*field)
{
    QStringList names;
    QSet<QString> seen;
    for (const LotOrigin &lot : lots) {
        const QString &name = lot.*field;
        if (!name.isEmpty() && !seen.contains(session::searchKey(name))) {
            seen.insert(session::searchKey(name));
            names << name;
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

OriginChoice lotsOfOrigin(const std::vector<LotOrigin> &lots, const QStringList &pecuaristas,
                          const QStringList &propriedades)
{
    OriginChoice choice;
    const QSet<QString> suppliers = keysOf(pecuaristas);
    const QSet<QString> farms = keysOf(propriedades);
    // An empty set means no restriction, so with no names at all every lot is taken. With both
    // kinds named, a lot must match one supplier and one farm.
    const auto takes = [&](const LotOrigin &lot) {
        return (suppliers.isEmpty() || suppliers.contains(session::searchKey(lot.pecuarista)))
               && (farms.isEmpty() || farms.contains(session::searchKey(lot.propriedade)));
    };
    for (const LotOrigin &lot : lots)
        if (takes(lot))
            choice.lots.push_back(lot);

    // Each name must be one the lots carry; the closest ones otherwise.
    const auto known = [&](const QStringList &names, QString LotOrigin::*field, const QString &notFound) {
        for (const QString &name : names) {
            const QString key = session::searchKey(name);
            // Once a problem is set, all later names are skipped, also in the second call, so the
            // message is about the first unknown name, suppliers before farms.
            if (!choice.problem.isEmpty()
                || std::any_of(lots.begin(), lots.end(),
                               [&](const LotOrigin &l) { return session::searchKey(l.*field) == key; }))
                continue;
            choice.problem = QStringLiteral("%1 nos lotes da empresa e das datas informadas: %2")
                                 .arg(notFound, name.trimmed());
            // Suggestions come from all lots of the scope, not from the filtered ones, which may
            // be empty because of this very name.
            const QStringList near = closestNames(name, distinctNames(lots, field));
            choice.problem += near.isEmpty()
                                  ? QStringLiteral(" (nenhum lote nessas datas)")
                                  : QStringLiteral(". Nomes mais próximos: %1").arg(near.join(QStringLiteral("; ")));
        }
    };
    known(pecuaristas, &LotOrigin::pecuarista, QStringLiteral("Pecuarista não encontrado"));
    known(propriedades, &LotOrigin::propriedade, QStringLiteral("Propriedade rural não encontrada"));
    // Both kinds named: each farm must be one of the suppliers named.
    if (choice.problem.isEmpty() && !suppliers.isEmpty()) {
        // A farm may exist in the scope and still belong only to other suppliers. It is therefore
        // looked up among the named suppliers' lots, whose farms also fill the message.
        std::vector<LotOrigin> ofSuppliers;
        for (const LotOrigin &l : lots)
            if (suppliers.contains(session::searchKey(l.pecuarista)))
                ofSuppliers.push_back(l);
        for (const QString &farm : propriedades) {
            const QString key = session::searchKey(farm);
            if (std::none_of(ofSuppliers.begin(), ofSuppliers.end(),
                             [&](const LotOrigin &l) { return session::searchKey(l.propriedade) == key; })) {
                choice.problem = QStringLiteral("Propriedade rural sem lote do pecuarista informado: %1. "
                                                "Propriedades do pecuarista: %2")
                                     .arg(farm.trimmed(),
                                          distinctNames(ofSuppliers, &LotOrigin::propriedade).join(QStringLiteral("; ")));
                break;
            }
        }
    }
    // ...and each supplier must have one of the farms named.
    if (choice.problem.isEmpty() && !farms.isEmpty()) {
        // With suppliers X and Y and a farm that only X has, the farm check passes, yet Y would
        // add no lot; this loop reports Y. choice.lots is already limited to the named farms, so
        // having no lot there is the test.
        for (const QString &supplier : pecuaristas) {
            const QString key = session::searchKey(supplier);
            if (std::none_of(choice.lots.begin(), choice.lots.end(),
                             [&](const LotOrigin &l) { return session::searchKey(l.pecuarista) == key; })) {
                choice.problem =
                    QStringLiteral("Pecuarista sem lote das propriedades informadas: %1").arg(supplier.trimmed());
                break;
            }
        }
    }
    // The filter ran before the checks, so the lots it took are dropped here and a caller cannot
    // go on with a partial selection.
    if (!choice.problem.isEmpty()) {
        choice.lots.clear();
        return choice;
    }

    // Notes each named farm whose chosen lots have more than one supplier, as "farm: A, B". Farms
    // that were not named are passed over. If suppliers were named too, only those can appear,
    // because the chosen lots hold no others.
    for (const QString &farm : distinctNames(choice.lots, &LotOrigin::propriedade)) {
        const QString key = session::searchKey(farm);
        if (!farms.contains(key))
            continue;
        std::vector<LotOrigin> ofFarm;
        for (const LotOrigin &l : choice.lots)
            if (session::searchKey(l.propriedade) == key)
                ofFarm.push_back(l);
        // Lots without a supplier name do not count as another owner, since distinctNames() skips
        // empty names.
        const QStringList owners = distinctNames(ofFarm, &LotOrigin::pecuarista);
        if (owners.size() > 1)
            choice.sharedFarms << QStringLiteral("%1: %2").arg(farm, owners.join(QStringLiteral(", ")));
    }
    return choice;
}

QString lotOriginsText(const std::vector<qint64> &ids, const std::vector<LotOrigin> &known)
{
    QStringList parts;
    for (qint64 id : ids) {
        // An id absent from `known` is listed as its bare number, so no id is lost from the text.
        // For the others, both names are filled in by one arg() call, so a "%3" inside the first
        // name is not taken for a placeholder.
        const auto it = std::find_if(known.begin(), known.end(), [id](const LotOrigin &l) { return l.id == id; });
        if (it == known.end())
            parts << QString::number(id);
        else
            parts << QStringLiteral("%1 - %2 - %3").arg(id).arg(it->pecuarista, it->propriedade);
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace recall::reports
