/*
 * Turns one lot's query rows into the rows of the trace's sections, and puts into words how a
 * record reaches the report or why it does not. The cursor rows build slaughter records and one
 * shared vector of quarterings that the records index, while the report's contributions stay in
 * the caller's vector, held by pointer. The section builders and the two explanations of a report
 * row read both without changing them, so all reading and setting comes first. Joining the order
 * items works on the finished trace, after the lots have added their rows.
 */
#include "TraceRecords.h"
#include "session/RowCursor.h"
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <values/ValueText.h>

namespace recall::trace {

using reports::RecallContribution;
using reports::RecallRecordKind;
using K = RecallRecordKind;

namespace {

// trace_registros' columns, in SELECT order.
enum RecordColumn {
    // The values are cursor positions counted from 0, so a column added to the SELECT has to take
    // the same place here. The product's name comes last, away from the other Q columns, for that
    // reason.
    RId,
    RDay,
    RSequence,
    RCompany,
    RCarcass,
    RWeight1,
    RWeight2,
    RReason,
    RSpecies,
    QId,
    QBand,
    QMoved,
    QReversed,
    QProduct,
    QClass,
    VId,
    VWeight,
    VQuantity,
    VShipped,
    IplId,
    IplWeight,
    PdId,
    PdWeight,
    PdWhen,
    VMade,
    QProductName
};

// Keeps a null column apart from a stored 0, which the tests on company, carcass and entry lot
// depend on.
std::optional<qint64> integer(const session::RowCursor &c, int column)
{
    return c.isNull(column) ? std::nullopt : std::optional<qint64>(c.integer(column));
}
std::optional<double> number(const session::RowCursor &c, int column)
{
    return c.isNull(column) ? std::nullopt : std::optional<double>(c.real(column));
}
// An empty optional becomes a null QVariant, so the cell stays blank instead of showing 0.
template <typename T>
QVariant cell(const std::optional<T> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}
QVariant cell(const QDateTime &t) { return t.isValid() ? QVariant(t) : QVariant(); }
QVariant dayCell(const QDateTime &t) { return t.isValid() ? QVariant(t.date()) : QVariant(); }

QString dayText(const QDate &d) { return d.toString(valuetext::shortDateFormat()); }

bool isQuartered(K k) { return k == K::BandQuartered || k == K::SingleQuartered; }
// Relies on the declaration order of RecallRecordKind: BandNotQuartered and all kinds after it
// count as halves. A kind of another sort added behind it would be taken for a half here.
bool isHalf(K k) { return k >= K::BandNotQuartered; }

} // namespace

QString weightText(double kg) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(kg, 'f', 2); }

QString rowDayText(const QDateTime &day)
{
    if (!day.isValid())
        return {};
    // Midnight stands for "no time of day", so a record stamped exactly 00:00:00 prints as a bare
    // date.
    return day.time() == QTime(0, 0) ? dayText(day.date()) : day.toString(valuetext::shortDateTimeFormat());
}

bool sameRow(const reports::RecallRowKey &a, const reports::RecallRowKey &b)
{
    // Derives equality from the report's own ordering: two keys are one row when neither sorts
    // before the other. The trace thus groups as the report does without a second list of key
    // fields to keep in step.
    return !reports::recallRowBefore(a, b) && !reports::recallRowBefore(b, a);
}

LotRecords::LotRecords(qint64 lot, const reports::RecallParameters &parameters, QHash<qint64, QString> species)
    : m_lot(lot), m_p(parameters), m_species(std::move(species))
{
}

// Reads from column 1 on; column 0 is not used. A second call replaces the values of the first.
void LotRecords::readOrigin(const session::RowCursor &c)
{
    m_hasOrigin = true;
    m_number = integer(c, 1);
    m_order = integer(c, 2);
    m_orderCompany = integer(c, 3);
    m_supplier = c.value(4).toString();
    m_farm = c.value(5).toString();
    m_line = integer(c, 6);
    m_lineCompany = integer(c, 7);
    m_lineName = c.value(8).toString();
}

void LotRecords::readRecordRow(const session::RowCursor &c)
{
    const qint64 id = c.integer(RId);
    // Compares with the last record alone, so the rows of one record must arrive together: ids 7,
    // 7, 9 make two animals, while 7, 9, 7 would make three.
    if (m_animals.empty() || m_animals.back().id != id) {
        Animal a;
        a.id = id;
        a.day = c.dateTime(RDay);
        a.sequence = integer(c, RSequence);
        a.company = integer(c, RCompany);
        a.carcass = integer(c, RCarcass);
        a.weight1 = number(c, RWeight1);
        a.weight2 = number(c, RWeight2);
        a.reason = c.value(RReason).toString();
        a.species = c.value(RSpecies).toString();
        m_animals.push_back(std::move(a));
    }
    // A slaughter record without quarterings still comes as one row, with the quartering columns
    // null; the animal is kept and nothing more is read.
    if (c.isNull(QId))
        return;
    Animal &a = m_animals.back();
    const qint64 q = c.integer(QId);
    // The same grouping one level down: the row repeats for each deboning weighing of a
    // quartering. The empty test must come first, since back() needs an element.
    if (a.quarterings.empty() || m_quarterings[a.quarterings.back()].id != q) {
        Quartering r;
        r.id = q;
        r.registro = id;
        r.band = integer(c, QBand);
        r.moved = c.dateTime(QMoved);
        r.reversed = c.dateTime(QReversed);
        r.product = integer(c, QProduct);
        r.productName = c.value(QProductName).toString();
        r.classification = c.value(QClass).toString();
        r.entryLot = integer(c, VId);
        r.lotWeight = number(c, VWeight);
        r.lotQuantity = number(c, VQuantity);
        // A null shipped column counts as not shipped, and so does a value other than 1.
        r.shipped = !c.isNull(VShipped) && c.real(VShipped) == 1;
        r.item = integer(c, IplId);
        r.itemWeight = number(c, IplWeight);
        r.entryMade = c.dateTime(VMade);
        // Taken before the push, the size is the index the new quartering will have. Indexes stay
        // valid when the vector grows and moves its elements, which pointers would not.
        a.quarterings.push_back(m_quarterings.size());
        m_quarterings.push_back(std::move(r));
    }
    // The last quartering is the one of this row: it was either just added or matched above as the
    // current animal's latest.
    if (!c.isNull(PdId))
        m_quarterings.back().debonings.push_back({c.integer(PdId), number(c, PdWeight), c.dateTime(PdWhen)});
}

// The base day's two cut-offs, as the report takes them: its end (midnight
// plus 0.9999 day, in whole seconds) and its midnight.
bool LotRecords::byBaseDayEnd(const QDateTime &t) const
{
    // A missing date fails both cut-offs, so callers that negate the result treat it as "not by
    // then". The end lies 86391 whole seconds after midnight (0.9999 × 86400 = 86391.36), at
    // 23:59:51.
    return t.isValid() && t <= reports::baseDayEnd(m_p);
}
bool LotRecords::byBaseDayStart(const QDateTime &t) const { return t.isValid() && t <= reports::baseDayStart(m_p); }

// Needs setContributions before it, because the section builders dereference m_listing. The
// listing is not copied and must outlive this object's use of it. Rows are added behind those
// already in the trace, so several lots can be appended in turn.
void LotRecords::appendTo(RecallTrace &trace) const
{
    appendOrigin(trace);
    appendAnimals(trace);
    appendQuarters(trace);
    appendItems(trace);
    appendLabels(trace);
    appendInconsistencies(trace);
}

void LotRecords::appendOrigin(RecallTrace &trace) const
{
    QStringList days;
    for (const QDate &d : m_days)
        days << dayText(d);
    // Heads by species, as the report counts them.
    std::map<qint64, double> heads;
    // Null and zero counts create no entry, so a species without heads gets no row. A contribution
    // without species is summed under code 0, and the map gives the rows in ascending species
    // code.
    for (const RecallContribution &c : *m_listing)
        if (const auto &h = c.measures[size_t(reports::RecallMeasure::QtdeCabecas)]; h && *h != 0)
            heads[qint64(c.key.especie.value_or(0))] += *h;
    // The line's company is shown when there is one, else the purchase order's.
    auto row = [&](const QVariant &species, const QVariant &count) {
        return QVariantList{cell(m_lineCompany ? m_lineCompany : m_orderCompany), m_lineName, cell(m_line), cell(m_order),
                            m_supplier, m_farm, cell(m_number), m_lot, days.join(QStringLiteral(", ")), species,
                            count};
    };
    TraceSection &s = trace.sections[size_t(TraceSectionId::Origem)];
    // A lot without counted heads still shows its origin, in a single row with species and count
    // blank.
    if (heads.empty())
        s.rows.push_back(row({}, {}));
    for (const auto &[species, count] : heads)
        s.rows.push_back(row(m_species.value(species), count));
}

// Why a slaughter record adds nothing to the report: the tests the report
// puts it to (a sequence, its purchase order's company against the company
// chosen and, for an unweighed record, its own company equal to its
// order's).
QString LotRecords::leftOutReason(const Animal &a) const
{
    // The tests run in this order and the first that fails gives the reason; an empty result means
    // that none of them explains the omission. The later tests may dereference m_orderCompany
    // because its absence has returned by then.
    if (!a.sequence)
        return QStringLiteral("registro sem sequência de abate");
    if (!m_orderCompany)
        return QStringLiteral("ordem de compra sem empresa");
    // A chosen company of 0 means no choice, so the test is skipped. With 3 chosen and an order of
    // company 5, the text names company 5.
    if (m_p.codigoEmpresa != 0 && double(*m_orderCompany) != m_p.codigoEmpresa)
        return QStringLiteral("empresa da ordem de compra (%1) não é a empresa escolhida").arg(*m_orderCompany);
    // An absent record company also differs from the order's and is written as "nenhuma". Weighed
    // records skip this test.
    if (!a.carcass && a.company != m_orderCompany)
        return QStringLiteral("empresa do registro (%1) difere da empresa da ordem de compra (%2)")
            .arg(a.company ? QString::number(*a.company) : QStringLiteral("nenhuma"))
            .arg(*m_orderCompany);
    if (a.species.isEmpty())
        return QStringLiteral("espécie não cadastrada");
    return {};
}

QString LotRecords::bandState(const Animal &a, int band) const
{
    // The record's species as the report weighs it.
    int halvesPerHead = 2, piecesPerHead = 1;
    // A record absent from the listing keeps the defaults, two halves weighed apart, and so gets a
    // text for band 2 as well.
    for (const RecallContribution &c : *m_listing)
        if (c.registro == a.id) {
            halvesPerHead = c.halvesPerHead;
            piecesPerHead = c.piecesPerHead;
        }
    for (const RecallContribution &c : *m_listing) {
        if (c.registro != a.id || !isHalf(c.kind))
            continue;
        if (c.band != band)
            continue;
        if (!isQuartered(c.kind)) {
            // A second half the report counts of a carcass weighed in one
            // piece: it has no weight of its own.
            const std::optional<double> &w = band == 1 ? a.weight1 : a.weight2;
            // Needs both signs: no second weight, and a species weighed in one piece. A band 2
            // without weight in a species weighed in two pieces is plain "Inteira".
            if (band == 2 && !w && piecesPerHead == 1)
                return QStringLiteral("Inteira, sem peso (carcaça pesada em uma peça)");
            return QStringLiteral("Inteira");
        }
        QStringList by;
        for (size_t i : a.quarterings) {
            const Quartering &q = m_quarterings[i];
            // Uses the midnight cut-off, the one by which the report takes a half as quartered. A
            // quartering made at 10:00 on the base day is therefore not named here.
            if (q.band == band && byBaseDayStart(q.moved))
                by << QString::number(q.id);
        }
        return QStringLiteral("Quarteada (quarteio %1)").arg(by.join(QStringLiteral(", ")));
    }
    // Without a carcass weighing there are no halves to tell apart, so the state is written once,
    // under band 1, and band 2 stays blank.
    if (!a.carcass) {
        if (band != 1)
            return QString();
        for (const RecallContribution &c : *m_listing)
            if (c.registro == a.id && c.kind == K::UnweighedSlaughter)
                return QStringLiteral("Sem pesagem de carcaça");
        const QString why = leftOutReason(a);
        return QStringLiteral("Sem pesagem de carcaça: não conta no relatório%1")
            .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    // A single-weighed carcass has no second half.
    if (band == 2 && halvesPerHead == 1)
        return QString();
    // Reached when the listing holds no half of this record for this band. A GX half that does
    // count, for instance once quartered, has already returned its state above.
    if (a.reason == QLatin1String("GX"))
        return QStringLiteral("Inteira, desclassificada (GX): fora do relatório");
    const QString why = leftOutReason(a);
    return QStringLiteral("Não conta no relatório%1").arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
}

void LotRecords::appendAnimals(RecallTrace &trace) const
{
    TraceSection &s = trace.sections[size_t(TraceSectionId::Animais)];
    for (const Animal &a : m_animals)
        s.rows.push_back({m_lot, cell(m_number), dayCell(a.day), cell(a.sequence), a.id, a.species, cell(a.company),
                          cell(a.carcass), cell(a.weight1), cell(a.weight2), a.reason, bandState(a, 1),
                          bandState(a, 2)});
}

// Stays empty when no weighing with a weight falls by the base day's end, which keeps "not
// weighed" apart from 0 kg. Weighings of 10.5, null and 20 give 30.5.
std::optional<double> LotRecords::debonedWeight(const Quartering &q) const
{
    std::optional<double> sum;
    for (const Deboning &d : q.debonings)
        if (d.weight && byBaseDayEnd(d.when))
            sum = sum.value_or(0) + *d.weight;
    return sum;
}

// The first state that fits wins: a reversal hides all else, and deboning comes before the sales
// order, so a lot both deboned and on an order reads "Desossado". A deboning without weight is
// enough for that.
QString LotRecords::quarteringState(const Quartering &q) const
{
    if (q.reversed.isValid())
        return QStringLiteral("Quarteio estornado");
    if (!q.entryLot)
        return QStringLiteral("Sem lote de entrada");
    for (const Deboning &d : q.debonings)
        if (byBaseDayEnd(d.when))
            return QStringLiteral("Desossado");
    if (q.item)
        return q.shipped ? QStringLiteral("Expedido") : QStringLiteral("Em pedido, não expedido");
    return QStringLiteral("Em estoque");
}

// Which kinds of record this quartering reaches the report through.
QString LotRecords::reportUse(const Quartering &q) const
{
    QStringList kinds;
    for (const RecallContribution &c : *m_listing) {
        // A contribution is matched in one of three ways: produced quarters by the quartering's
        // id, a deboned lot by record and entry lot, a quartered half by record and band if
        // quartered by midnight. Two quarterings of one record into the same entry lot thus both
        // claim its deboning.
        const bool match = (c.kind == K::ProducedQuarters && c.quarteio == q.id)
                           || (c.kind == K::DebonedLot && c.registro == q.registro && q.entryLot
                               && c.loteEntrada == *q.entryLot)
                           || (isQuartered(c.kind) && c.registro == q.registro && q.band == c.band
                               && byBaseDayStart(q.moved));
        // Several contributions of one kind name it once.
        if (match && !kinds.contains(reports::recordKindText(c.kind)))
            kinds << reports::recordKindText(c.kind);
    }
    if (!kinds.isEmpty())
        return kinds.join(QStringLiteral("; "));
    // The explanations below serve a quartering that nothing in the listing matches; the reversal
    // is given ahead of the product's class.
    if (q.reversed.isValid())
        return QStringLiteral("Não conta: quarteio estornado");
    if (q.classification != QLatin1String("CCO"))
        return QStringLiteral("Não conta: produto fora da classificação CCO");
    return QStringLiteral("Não conta");
}

void LotRecords::appendQuarters(RecallTrace &trace) const
{
    TraceSection &s = trace.sections[size_t(TraceSectionId::Quartos)];
    // Those standing first, the reversed ones after them.
    for (bool reversed : {false, true})
        for (const Quartering &q : m_quarterings) {
            // Each quartering passes in one of the two rounds at most, and keeps its reading order
            // there. Those made after the base day, or without a date, are left out.
            if (q.reversed.isValid() != reversed || !byBaseDayEnd(q.moved))
                continue;
            QStringList weighings;
            // Takes the same cut-off as debonedWeight, so the weighings listed and the sum beside
            // them cover the same days.
            for (const Deboning &d : q.debonings)
                if (byBaseDayEnd(d.when))
                    weighings << QStringLiteral("%1: %2 kg em %3")
                                     .arg(QString::number(d.id), d.weight ? weightText(*d.weight) : QString(),
                                          dayText(d.when.date()));
            s.rows.push_back({m_lot, q.registro, cell(q.band), q.id, cell(q.moved), cell(q.reversed),
                              q.productName, cell(q.product), q.classification, cell(q.entryLot), cell(q.lotWeight),
                              cell(q.lotQuantity), quarteringState(q), cell(q.item), cell(debonedWeight(q)),
                              weighings.join(QStringLiteral("; ")), reportUse(q)});
        }
}

void LotRecords::appendItems(RecallTrace &trace) const
{
    TraceSection &s = trace.sections[size_t(TraceSectionId::ItensPedido)];
    for (const Quartering &q : m_quarterings) {
        if (!q.item || q.reversed.isValid() || !byBaseDayEnd(q.moved))
            continue;
        // mergeOrderItems reads this row by position: item at 0, entry lot at 2, its weight and
        // quantity at 3 and 4, shipped at 5, lot at 6. The two lots are text because it joins them
        // into lists. A missing entry lot is written "0".
        s.rows.push_back({*q.item, cell(q.itemWeight), QString::number(q.entryLot.value_or(0)), cell(q.lotWeight),
                          cell(q.lotQuantity), q.shipped ? QStringLiteral("Sim") : QStringLiteral("Não"),
                          QString::number(m_lot)});
    }
}

void LotRecords::appendLabels(RecallTrace &trace) const
{
    TraceSection &s = trace.sections[size_t(TraceSectionId::Etiquetas)];
    using M = reports::RecallMeasure;
    for (const RecallContribution &c : *m_listing) {
        if (c.kind != K::WeighedCarcass)
            continue;
        // The key holds its codes as doubles; the cast shows them as whole numbers, and a missing
        // one stays blank.
        auto key = [](const std::optional<double> &v) { return v ? QVariant(qint64(*v)) : QVariant(); };
        s.rows.push_back({c.key.day.isValid() ? QVariant(c.key.day.date()) : QVariant(), key(c.key.lote), m_lot,
                          m_species.value(qint64(c.key.especie.value_or(0))), key(c.key.empresa), c.pesagemCarcaca,
                          c.registro, key(c.key.sequencia), cell(c.measures[size_t(M::PesoAbate)]),
                          cell(c.measures[size_t(M::QtdeAbate)]), cell(c.measures[size_t(M::QtdeCabecas)])});
    }
}

void LotRecords::appendInconsistencies(RecallTrace &trace) const
{
    TraceSection &s = trace.sections[size_t(TraceSectionId::Inconsistencias)];
    auto add = [&](const QString &what, const QString &record, qint64 id, const QString &detail) {
        s.rows.push_back({what, record, id, m_lot, detail});
    };
    if (m_hasOrigin && m_order && !m_orderCompany)
        add(QStringLiteral("Ordem de compra sem empresa"), QStringLiteral("Ordem de compra"), *m_order,
            QStringLiteral("Os registros do lote ficam fora das linhas que testam a empresa da ordem"));
    // As every section, up to the base date: a quartering made after it is
    // not yet there.
    for (const Quartering &q : m_quarterings)
        if (q.reversed.isValid() && q.entryLot && byBaseDayEnd(q.moved))
            add(QStringLiteral("Quarteio estornado ainda com lote de entrada"), QStringLiteral("Quarteio"), q.id,
                QStringLiteral("Lote de entrada %1").arg(*q.entryLot));

    // Deboning of an entry lot that no standing quartering made by then, of
    // this lot or of any other.
    std::set<qint64> reported;
    // entryMade is invalid when the entry lot has no standing quartering at all, and that passes
    // the negated test too. With base day 5 March, a deboning on the 4th of a lot first made on
    // the 7th is reported; one made on the 5th at 10:00 is not. The set keeps a weighing shared by
    // several quarterings to one row.
    for (const Quartering &q : m_quarterings)
        if (q.entryLot && !byBaseDayEnd(q.entryMade))
            for (const Deboning &d : q.debonings)
                if (byBaseDayEnd(d.when) && reported.insert(d.id).second)
                    add(QStringLiteral("Desossa sem quarteio"), QStringLiteral("Pesagem de desossa"), d.id,
                        QStringLiteral("Lote de entrada %1: nenhum quarteio válido dele até a data base")
                            .arg(*q.entryLot));

    // A half quartered twice, or a half the carcass does not have.
    for (const Animal &a : m_animals) {
        bool single = false;
        // The listing is what tells a single-carcass species, so a record that adds nothing to the
        // report is not taken as one.
        for (const RecallContribution &c : *m_listing)
            if (c.registro == a.id && c.halvesPerHead == 1)
                single = true;
        std::map<qint64, QStringList> byBand;
        for (size_t i : a.quarterings) {
            const Quartering &q = m_quarterings[i];
            // A quartering without a band is filed under 0, which the first test below reports as
            // a band the carcass does not have.
            if (!q.reversed.isValid() && byBaseDayEnd(q.moved))
                byBand[q.band.value_or(0)] << QString::number(q.id);
        }
        for (const auto &[band, ids] : byBand) {
            // One message per band, the first that fits: band 3 quartered twice gives a single row
            // that names both quarterings.
            if (band != 1 && band != 2)
                add(QStringLiteral("Mais bandas que a carcaça tem"), QStringLiteral("Registro de abate"), a.id,
                    QStringLiteral("Banda %1 quarteada (quarteio %2)").arg(band).arg(ids.join(QStringLiteral(", "))));
            else if (band == 2 && single)
                add(QStringLiteral("Mais bandas que a carcaça tem"), QStringLiteral("Registro de abate"), a.id,
                    QStringLiteral("Espécie de carcaça única com banda 2 quarteada (quarteio %1)")
                        .arg(ids.join(QStringLiteral(", "))));
            else if (ids.size() > 1)
                add(QStringLiteral("Banda quarteada mais de uma vez"), QStringLiteral("Registro de abate"), a.id,
                    QStringLiteral("Banda %1: quarteios %2").arg(band).arg(ids.join(QStringLiteral(", "))));
        }
    }
}

LotRecords::QuarteredAfterMidnight LotRecords::quarteredAfterMidnight(const reports::RecallRowKey &key) const
{
    // Tells whether the same half had been quartered by midnight already; a later quartering of it
    // is then no cause, since the report does not count that half as whole. Two absent bands
    // compare equal.
    auto byMidnight = [&](qint64 registro, const std::optional<qint64> &band) {
        for (const Quartering &q : m_quarterings)
            if (q.registro == registro && q.band == band && byBaseDayStart(q.moved))
                return true;
        return false;
    };
    // Holds quarterings later than the base day's midnight and not later than its end. The map
    // orders them by id, and its pointers stay good because nothing here changes m_quarterings.
    std::map<qint64, const Quartering *> late;
    for (const Quartering &q : m_quarterings)
        if (!byBaseDayStart(q.moved) && byBaseDayEnd(q.moved) && !byMidnight(q.registro, q.band))
            late[q.id] = &q;
    QuarteredAfterMidnight out;
    std::set<qint64> named;
    for (const RecallContribution &c : *m_listing) {
        if (!sameRow(c.key, key))
            continue;
        for (const auto &[id, q] : late) {
            const bool made = (c.kind == K::ProducedQuarters && c.quarteio == id)
                              || (c.kind == K::DebonedLot && c.registro == q->registro && q->entryLot
                                  && c.loteEntrada == *q->entryLot);
            if (!made)
                continue;
            out.made.add(c);
            if (named.insert(id).second)
                out.quarterings << QString::number(id);
            // A contribution is added once even when two late quarterings of a record went into
            // the same entry lot; the one with the lowest id is named for it.
            break;
        }
    }
    return out;
}

// Splits the gap cause by cause, positive where the labels hold more than the row's halves and
// negative the other way round. For a label of 250 kg with one half of 124 kg in the row and a GX
// half of 125 kg out of it, the causes are 125 kg of GX and 1 kg of label difference.
QStringList LotRecords::slaughterDifference(const reports::RecallRowKey &key) const
{
    using M = reports::RecallMeasure;
    struct Cause {
        double kg = 0;
        QStringList records;
    };
    std::map<QString, Cause> causes;
    auto note = [&](const QString &what, double kg, qint64 registro) {
        // Weights add up under the cause's text, so two records left out for the same reason share
        // a line, while a record number is listed once.
        Cause &c = causes[what];
        c.kg += kg;
        if (!c.records.contains(QString::number(registro)))
            c.records << QString::number(registro);
    };
    auto halfWeight = [](const RecallContribution &c) {
        // A half's weight sits in a different measure depending on whether it was quartered.
        return c.measures[size_t(isQuartered(c.kind) ? M::PesoAbateQuarteado : M::PesoNaoQuarteado)];
    };
    std::set<qint64> labelled;
    for (const RecallContribution &label : *m_listing) {
        if (label.kind != K::WeighedCarcass || !sameRow(label.key, key))
            continue;
        labelled.insert(label.registro);
        const auto animal = std::find_if(m_animals.begin(), m_animals.end(),
                                         [&](const Animal &a) { return a.id == label.registro; });
        double accounted = 0;
        for (int band = 1; band <= label.halvesPerHead; ++band) {
            double weight = 0; // the half's own weighing
            if (animal != m_animals.end())
                weight = (band == 1 ? animal->weight1 : animal->weight2).value_or(0);
            // The half must be in the same report row as the label; one that the report holds in
            // another row goes on to the branches for missing halves.
            const auto half = std::find_if(m_listing->begin(), m_listing->end(), [&](const RecallContribution &c) {
                return isHalf(c.kind) && c.registro == label.registro && c.band == band && sameRow(c.key, key);
            });
            if (half != m_listing->end()) {
                // A half without weight shifts nothing, so it is noted with 0 kg just to name the
                // record.
                if (!halfWeight(*half))
                    note(QStringLiteral("bandas sem peso"), 0, label.registro);
                accounted += halfWeight(*half).value_or(0);
            } else if (animal != m_animals.end() && animal->reason == QLatin1String("GX")) {
                note(QStringLiteral("bandas desclassificadas (GX) não quarteadas"), weight, label.registro);
                accounted += weight;
            } else {
                const QString why = animal == m_animals.end() ? QString() : leftOutReason(*animal);
                note(QStringLiteral("bandas fora do relatório%1").arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)),
                     weight, label.registro);
                accounted += weight;
            }
        }
        // What remains is the label's weight less that of its halves, present or missing. Anything
        // under 0.005 kg would print as 0,00 and may come from adding doubles, so it is dropped.
        const double rest = label.measures[size_t(M::PesoAbate)].value_or(0) - accounted;
        if (std::fabs(rest) >= 0.005)
            note(QStringLiteral("peso da etiqueta diferente do das bandas"), rest, label.registro);
    }
    // The halves left over have no label in this row, so their weight counts against the
    // difference, hence the minus sign.
    for (const RecallContribution &c : *m_listing)
        if (isHalf(c.kind) && sameRow(c.key, key) && !labelled.count(c.registro))
            note(QStringLiteral("bandas sem etiqueta nesta linha"), -halfWeight(c).value_or(0), c.registro);
    QStringList out;
    for (const auto &[what, cause] : causes)
        out << QStringLiteral("%1 kg de %2 (registro %3)")
                   .arg(weightText(cause.kg), what, cause.records.join(QStringLiteral(", ")));
    return out;
}

// Run it after the lots have added their rows; it rewrites the section in ascending item id.
void mergeOrderItems(RecallTrace &trace)
{
    TraceSection &s = trace.sections[size_t(TraceSectionId::ItensPedido)];
    std::map<qint64, QVariantList> items;
    auto addText = [](QVariant &list, const QString &text) {
        QStringList l = list.toString().split(QStringLiteral(", "), Qt::SkipEmptyParts);
        // Compares whole entries of the list, so lot 12 is not mistaken for part of 123.
        if (!l.contains(text))
            l << text;
        list = l.join(QStringLiteral(", "));
    };
    auto addNumber = [](QVariant &sum, const QVariant &v) {
        // Two blanks stay blank, while a blank and a number give the number.
        if (!v.isNull())
            sum = sum.toDouble() + v.toDouble();
    };
    for (const QVariantList &row : s.rows) {
        // The first row of an item is kept as it stands, and later ones are folded into it. The
        // item's own weight, at 1, is not summed.
        auto [it, inserted] = items.try_emplace(row[0].toLongLong(), row);
        if (inserted)
            continue;
        QVariantList &m = it->second;
        // Every lot whose quarters the item holds is named; an entry lot met
        // twice (two quarterings into it, of one lot or of two) counts once.
        addText(m[6], row[6].toString());
        // The weights belong to the entry lot, so a repeated one must not add them again. Rows
        // (900, 120 kg, lot 3), (900, 120 kg, lot 4) and (901, 80 kg, lot 4) give entry lots "900,
        // 901", 200 kg and lots "3, 4".
        if (m[2].toString().split(QStringLiteral(", ")).contains(row[2].toString()))
            continue;
        addText(m[2], row[2].toString());
        addNumber(m[3], row[3]);
        addNumber(m[4], row[4]);
        // Once "Parcial", it equals neither "Sim" nor "Não", so later rows leave it so.
        if (m[5] != row[5])
            m[5] = QStringLiteral("Parcial");
    }
    s.rows.clear();
    for (auto &[id, row] : items)
        s.rows.push_back(std::move(row));
}

} // namespace recall::trace
