/*
 * Turns planned company-days into rows for the plant's tables, with one TableWriter per table. Ids
 * come from counters in m_ids that run on across days and companies, so rows can refer to one
 * another without asking the database. writePlan works in passes over lots, heads, bands and then
 * the inconsistent lots, keeping ids in vectors indexed like the plan for later passes to look up.
 * Rows are buffered, so flushAll has to run before the caller commits. Random draws come from the
 * caller's stream, and adding, dropping or moving one changes the data after it.
 */
#include "DemoPlantWriter_p.h"

#include <algorithm>
#include <cmath>

namespace recall::tools::demo {

// Each column list fixes the order in which add() must be given its values. The 1 after the
// company columns sends each company row in a statement of its own. The Rng is kept by reference
// and must outlive the writer.
PlantWriter::PlantWriter(QSqlDatabase &db, Rng &rng)
    : m_rng(rng), m_empresa(db, QStringLiteral("tulmo_fis.empresa"), {"codigo_empresa", "razao_social", "logotipo"}, 1),
      m_linha(db, QStringLiteral("tulmo_pcp.linha_producao"), {"id_linha_producao", "codigo_empresa", "descricao"}),
      m_especie(db, QStringLiteral("tulmo_pec.especie_gado"),
                {"id_especie_gado", "descricao", "pesagem", "etiqueta_quarteio"}),
      m_produto(db, QStringLiteral("tulmo_ven.produto"), {"sequencial_produto", "descricao", "tipo_classificacao"}),
      m_ordem(db, QStringLiteral("tulmo_pec.ordem_compra_gado"),
              {"id_ordem_compra_gado", "id_linha_producao", "codigo_empresa", "nome_pecuarista", "propriedade_rural"}),
      m_lote(db, QStringLiteral("tulmo_pec.lote_abate"), {"id_lote_abate", "numero_lote", "id_ordem_compra_gado"}),
      m_carcaca(db, QStringLiteral("tulmo_pec.carcaca_pesagem"),
                {"id_carcaca_pesagem", "id_lote_abate", "id_especie_gado", "peso1", "peso2"}),
      m_registro(db, QStringLiteral("tulmo_pec.registro_abate"),
                 {"id_registro_abate", "data_abate", "sequencia_abate", "id_carcaca_pesagem", "id_especie",
                  "id_lote_abate", "codigo_empresa", "motivo_desclassificacao"}),
      m_quarteio(db, QStringLiteral("tulmo_pcp.quarteio"),
                 {"id_quarteio", "id_lote_entrada", "id_registro_abate", "id_carcaca_pesagem", "banda",
                  "sequencial_produto", "data_movimentacao", "data_estorno"}),
      m_loteEntrada(db, QStringLiteral("tulmo_pcp.lote_entrada"),
                    {"id_lote_entrada", "id_item_pedido_lote", "peso", "quantidade", "expedido"}),
      m_item(db, QStringLiteral("tulmo_ven.item_pedido_lote"), {"id_item_pedido_lote", "peso"}),
      m_desossa(db, QStringLiteral("tulmo_pec.pesagem_desossa"),
                {"id_pesagem_desossa", "id_lote_entrada", "peso", "data_movimento"}),
      m_posicao(db, QStringLiteral("tulmo.posicao_etiqueta"),
                {"id_posicao_etiqueta", "tipo", "operacao", "id", "data_abate", "id_especie_gado", "id_linha_producao",
                 "id_lote_abate", "numero_lote", "peso", "quantidade"})
{
}

void PlantWriter::writeReference(int companies)
{
    for (int c = 1; c <= companies; ++c) {
        const QString name = companyName(c);
        m_empresa.add({c, name, companyLogo(c, name)});
        for (int l = 0; l < kLinesPerCompany; ++l)
            m_linha.add({lineId(c, l), c, lineName(l)});
    }
    for (const SpeciesInfo &s : kSpecies)
        m_especie.add({s.id, QString::fromUtf8(s.descricao), textOrNull(s.pesagem), textOrNull(s.etiquetaQuarteio)});
    for (const ProductInfo &p : kProducts)
        m_produto.add({p.sequencial, QString::fromUtf8(p.descricao), QString::fromUtf8(p.classe)});
}

void PlantWriter::flushAll()
{
    for (TableWriter *w : writers())
        w->flush();
}

// Counts flushed rows only, so the sum is complete just after flushAll.
qint64 PlantWriter::rowsWritten()
{
    qint64 n = 0;
    for (TableWriter *w : writers())
        n += w->written();
    return n;
}

// A table missing from this list would keep its last partial batch in memory, and its rows would
// be absent from rowsWritten.
std::vector<TableWriter *> PlantWriter::writers()
{
    return {&m_empresa,  &m_linha,    &m_especie,     &m_produto, &m_ordem,   &m_lote,   &m_carcaca,
            &m_registro, &m_quarteio, &m_loteEntrada, &m_item,    &m_desossa, &m_posicao};
}

// One entry lot made by quartering, with whatever became of it.
qint64 PlantWriter::writeEntryLot(double peso, Fate fate, Stamp quartered, const QString &slaughterDay,
                                  const HeadPlan &h, const LotPlan &lot, qint64 lotId, int numero)
{
    const qint64 id = ++m_ids.loteEntrada;
    QVariant item = nullInt;
    int expedido = 0;
    if (fate == Fate::Sold || fate == Fate::SoldUnshipped) {
        // The order item is weighed again at loading: never quite the same.
        double itemPeso = round1(peso * m_rng.uniform(0.992, 1.004));
        // A factor close to 1 can round back to the same weight: 120.0 times 1.0002 gives 120.0
        // again, so 119.9 is used. The exact comparison works because callers pass weights already
        // rounded by round1.
        if (itemPeso == peso)
            itemPeso = round1(peso - 0.1);
        const qint64 itemId = ++m_ids.item;
        m_item.add({itemId, itemPeso});
        item = itemId;
        expedido = fate == Fate::Sold ? 1 : 0;
    }
    m_loteEntrada.add({id, item, peso, 1.0, expedido});
    if (fate == Fate::Deboned || fate == Fate::DebonedTwice) {
        const double total = peso * m_rng.uniform(0.990, 0.999);
        Stamp at = quartered + m_rng.between64(2 * kHour, 30 * kHour);
        if (fate == Fate::Deboned) {
            m_desossa.add({++m_ids.desossa, id, round1(total), stampText(at)});
        } else {
            // Forequarter and hindquarter weighed one after the other.
            const double fore = round1(total * m_rng.uniform(0.38, 0.45));
            m_desossa.add({++m_ids.desossa, id, fore, stampText(at)});
            at += m_rng.between64(5 * kMinute, 40 * kMinute);
            // The second weight is what is left of the total, so the pair adds up to it within
            // rounding: a total of 118.8 and a factor of 0.40 give 47.5 and 71.3.
            m_desossa.add({++m_ids.desossa, id, round1(total - fore), stampText(at)});
        }
    }
    // The draw stands first so that it is made for each entry lot, pending or not; the other way
    // round, the first lot would skip it and shift the random stream. The pending flag makes sure
    // the first entry lot gets a label.
    if (m_rng.chance(0.05) || m_otherLabelPending) {
        m_otherLabelPending = false;
        m_posicao.add({++m_ids.posicao, QStringLiteral("Q"), QStringLiteral("E"), id, slaughterDay, h.species,
                       lineId(lot.lineCompany, lot.line), lotId, numero, peso, 1.0});
    }
    return id;
}

void PlantWriter::writePlan(const CompanyDay &plan, const std::vector<std::vector<Supplier>> &suppliers)
{
    const QString slaughterDay = stampText(dayStart(plan.day));
    std::vector<qint64> lotIds(plan.lots.size());
    std::vector<int> numeros(plan.lots.size());
    int numero = 0;
    qint64 orderId = 0;
    for (size_t i = 0; i < plan.lots.size(); ++i) {
        const LotPlan &lot = plan.lots[i];
        // A split lot gets its own id but shares number and order with the one before: with the
        // third lot split from the second, the numbers run 1, 2, 2. The first lot of a plan must
        // therefore not be a split, or it would refer to order 0.
        if (!lot.splitFromPrevious) {
            ++numero;
            orderId = ++m_ids.ordem;
            const Supplier &s = suppliers[size_t(plan.company - 1)][size_t(lot.supplier)];
            m_ordem.add({orderId, lineId(lot.lineCompany, lot.line),
                         lot.orderCompany ? QVariant(lot.orderCompany) : nullInt, s.nome, s.propriedade});
        }
        lotIds[i] = ++m_ids.lote;
        numeros[i] = numero;
        m_lote.add({lotIds[i], numero, orderId});
    }

    std::vector<qint64> recordIds(plan.heads.size());
    // A 0 stays for a head that was not weighed, and idOrNull turns it into a null in the
    // slaughter record.
    std::vector<qint64> carcassIds(plan.heads.size(), 0);
    int sequence = 0;
    for (size_t i = 0; i < plan.heads.size(); ++i) {
        const HeadPlan &h = plan.heads[i];
        const LotPlan &lot = plan.lots[size_t(h.lot)];
        const SpeciesInfo &s = species(h.species);
        const qint64 lotId = lotIds[size_t(h.lot)];
        if (h.weighed) {
            carcassIds[i] = ++m_ids.carcaca;
            m_carcaca.add({carcassIds[i], lotId, h.species, h.peso1, realOrNull(h.peso2)});
        }
        recordIds[i] = ++m_ids.registro;
        // A head without a sequence number does not use one up: three heads with the middle one
        // unnumbered get 1, null, 2.
        m_registro.add({recordIds[i], slaughterDay, h.nullSequence ? nullInt : QVariant(++sequence),
                        idOrNull(carcassIds[i]), h.species, lotId, h.recordCompany, textOrNull(h.motivo)});
        if (!h.weighed)
            continue;
        // A NaN peso2 stands for no second weight and counts as zero, as adding it would make the
        // whole total NaN.
        const double total = h.peso1 + (std::isnan(h.peso2) ? 0.0 : h.peso2);
        const double labels = s.twoHalves ? 2.0 : 1.0;
        const qint64 line = lineId(lot.lineCompany, lot.line);
        const int numeroLote = numeros[size_t(h.lot)];
        m_posicao.add({++m_ids.posicao, QStringLiteral("G"), QStringLiteral("E"), carcassIds[i], slaughterDay,
                       h.species, line, lotId, numeroLote, round1(total), labels});
        // Now and then the carcass's exit from the chilling room is on record too.
        if (h.bandsQuartered > 0 && m_rng.chance(0.05))
            m_posicao.add({++m_ids.posicao, QStringLiteral("G"), QStringLiteral("S"), carcassIds[i], slaughterDay,
                           h.species, line, lotId, numeroLote, round1(total), labels});
    }

    // A band needs a weighed head and, unless it is band 1, a second weight: the carcass id and
    // bandPeso are used without a null check.
    for (const BandPlan &b : plan.bands) {
        const HeadPlan &h = plan.heads[size_t(b.head)];
        const LotPlan &lot = plan.lots[size_t(h.lot)];
        const qint64 lotId = lotIds[size_t(h.lot)];
        const int numeroLote = numeros[size_t(h.lot)];
        const size_t hi = size_t(b.head);
        const double bandPeso = b.banda == 1 ? h.peso1 : h.peso2;
        Stamp when = b.when;
        // A reversed band gets a first quartering row that carries both times. If it is redone,
        // the ordinary path below writes a second row with a later time, for example quartered
        // 08:00, undone 09:30, quartered again 09:50; if not, b.fate is never used.
        if (b.reversed) {
            // A reversal gives up its entry lot; the one that goes on holds
            // it, and it is deboned all the same.
            QVariant entry = nullInt;
            if (b.reversedGoesOn) {
                const double peso = round1(bandPeso * m_rng.uniform(0.985, 0.998));
                entry = writeEntryLot(peso, Fate::Deboned, when, slaughterDay, h, lot, lotId, numeroLote);
            }
            const Stamp undone = when + m_rng.between64(10 * kMinute, 3 * kHour);
            m_quarteio.add({++m_ids.quarteio, entry, recordIds[hi], carcassIds[hi], b.banda, b.product, stampText(when),
                            stampText(undone)});
            if (!b.redone)
                continue;
            when = undone + m_rng.between64(5 * kMinute, 60 * kMinute);
        }
        // The entry lot weighs 98.5 to 99.8 percent of the band: 140.0 gives 137.9 to 139.7.
        const double peso = round1(bandPeso * m_rng.uniform(0.985, 0.998));
        const qint64 entry = writeEntryLot(peso, b.fate, when, slaughterDay, h, lot, lotId, numeroLote);
        m_quarteio.add(
            {++m_ids.quarteio, entry, recordIds[hi], carcassIds[hi], b.banda, b.product, stampText(when), nullText});
        // Both quarterings keep a null data_estorno, and the second entry lot is shipped whatever
        // b.fate gave the first.
        if (b.quarteredTwice) {
            // The same band quartered again, the first not reversed: a half too many.
            const Stamp again = when + m_rng.between64(5 * kMinute, 30 * kMinute);
            const double pesoAgain = round1(bandPeso * m_rng.uniform(0.985, 0.998));
            const qint64 entryAgain =
                writeEntryLot(pesoAgain, Fate::Sold, again, slaughterDay, h, lot, lotId, numeroLote);
            m_quarteio.add({++m_ids.quarteio, entryAgain, recordIds[hi], carcassIds[hi], b.banda, b.product,
                            stampText(again), nullText});
        }
    }

    for (size_t i = 0; i < plan.lots.size(); ++i) {
        if (!plan.lots[i].inconsistent)
            continue;
        // An entry lot labelled for the lot and deboned, with no quartering
        // it came from.
        const auto first =
            std::find_if(plan.heads.begin(), plan.heads.end(), [i](const HeadPlan &h) { return h.lot == int(i); });
        // The species is that of the lot's first head; a lot with no heads falls back to species
        // id 1.
        const int especie = first != plan.heads.end() ? first->species : 1;
        const qint64 id = ++m_ids.loteEntrada;
        const double peso = round1(m_rng.uniform(110.0, 140.0));
        m_loteEntrada.add({id, nullInt, peso, 1.0, 0});
        // A fixed moment, 09:00 two days after slaughter, with 0.5 percent lost: 120.0 becomes
        // 119.4.
        m_desossa.add(
            {++m_ids.desossa, id, round1(peso * 0.995), stampText(dayStart(plan.day) + 2 * kDay + 9 * kHour)});
        // This label is the one row that ties the entry lot to the cattle lot.
        m_posicao.add({++m_ids.posicao, QStringLiteral("Q"), QStringLiteral("E"), id, slaughterDay, especie,
                       lineId(plan.lots[i].lineCompany, plan.lots[i].line), lotIds[i], numeros[i], peso, 1.0});
    }
}

} // namespace recall::tools::demo
