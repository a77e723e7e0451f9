#include "RecallQuery.h"
#include "values/ValueText.h"
#include "RecallRowSource.h"
#include "RecallStatementParts.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QScopeGuard>
#include <QSqlError>
#include <QThread>
#include <algorithm>
#include <array>

namespace recall::reports {

namespace {

// A measure as the statement's branches name it.
QString measureName(RecallMeasure m) { return QLatin1String(columnDef(measureColumn(m)).name).toString().toLower(); }

// What differs between the dialects, as the backend writes it (its named
// statements); everything else is shared text.
struct DialectBits {
    // Parameter references, typed where the server cannot infer the type.
    QString dataBase, dataInicial, dataFinal, quebra, empresa, lote, sequencia;
    // The base day's end and start, both computed from the bound base date.
    QString fimDiaBase, inicioDiaBase;
    QString usuario;
    // Joins one table by an indexed column to each row of the date range:
    // %1 table, %2 alias, %3 its column, %4 the outer value.
    QString lookupText; // {table}, {alias}, {column}, {outer}
    QString sifText; // {date}: a date expression
    QString roundText; // {number}: a number expression
};

DialectBits bitsFor(const session::Backend &backend)
{
    auto bound = [&](QStringView kind, const char *parameter) {
        return backend.filled(kind, {{QStringLiteral("value"), QLatin1String(parameter)}});
    };
    DialectBits b;
    b.dataBase = bound(u"bound_timestamp", ":data_base");
    b.dataInicial = bound(u"bound_timestamp", ":data_inicial");
    b.dataFinal = bound(u"bound_timestamp", ":data_final");
    b.quebra = bound(u"bound_integer", ":quebrasequenciaabate");
    b.empresa = bound(u"bound_double", ":codigo_empresa");
    b.lote = bound(u"bound_double", ":numero_lote");
    b.sequencia = bound(u"bound_double", ":sequencia_abate");
    b.fimDiaBase = session::fillStatement(RecallQuery::namedStatement(backend, u"recall_base_day_end"),
                                          {{QStringLiteral("date"), b.dataBase}}, QStringLiteral("recall_base_day_end"));
    b.inicioDiaBase = backend.filled(u"day_start", {{QStringLiteral("date"), b.dataBase}});
    b.usuario = QStringLiteral("trim(%1)").arg(backend.statement(u"session_user"));
    b.lookupText = backend.statement(u"indexed_lookup");
    b.sifText = backend.statement(u"date_ddmmyyyy");
    b.roundText = backend.statement(u"round_6_decimals");
    return b;
}

using Measures = std::initializer_list<std::pair<RecallMeasure, QString>>;

// One branch's records: the six report keys and the measures the branch
// names (the others are 0 in it).
struct Branch {
    QString select;
    std::vector<RecallMeasure> measures;
};

class Builder {
public:
    explicit Builder(const session::Backend &backend) : m_b(bitsFor(backend)) { }

    QString statement() const;

private:
    QString round(const QString &expr) const
    {
        return session::fillStatement(m_b.roundText, {{QStringLiteral("number"), expr}}, QStringLiteral("round_6_decimals"));
    }
    QString sif(const QString &expr) const
    {
        return session::fillStatement(m_b.sifText, {{QStringLiteral("date"), expr}}, QStringLiteral("date_ddmmyyyy"))
               + QStringLiteral(" || 'ØØØØ'");
    }
    QString lookup(const char *table, const char *alias, const char *column, const char *outer) const
    {
        return session::fillStatement(m_b.lookupText,
                                      {{QStringLiteral("table"), QLatin1String(table)},
                                       {QStringLiteral("alias"), QLatin1String(alias)},
                                       {QStringLiteral("column"), QLatin1String(column)},
                                       {QStringLiteral("outer"), QLatin1String(outer)}},
                                      QStringLiteral("indexed_lookup"));
    }
    // The sequence key: the record's sequence only when rows split by it.
    QString sequenceKey() const
    {
        return QStringLiteral("CASE WHEN %1 = 1 THEN r.sequencia_abate END").arg(m_b.quebra);
    }
    // All-or-equal: the column equals the parameter, or, when the parameter
    // is 0, itself, which a missing value never does. `whenZero` replaces
    // "itself" by another column. Written without CASE so the planners can
    // estimate and simplify it once the value is known.
    static QString allOrEqual(const QString &column, const QString &param, const QString &whenZero = {})
    {
        if (whenZero.isEmpty())
            return QStringLiteral("(%2 = 0 AND %1 IS NOT NULL OR %1 = %2)").arg(column, param);
        return QStringLiteral("(%2 = 0 AND %1 = %3 OR %2 <> 0 AND %1 = %2)").arg(column, param, whenZero);
    }
    static QString measureList(Measures set);
    static std::vector<RecallMeasure> measuresOf(Measures set);
    static QString summed(const Branch &branch);
    static QString streamKeys(const QString &alias);

    QString weighedRecords() const;
    QString quarterings() const;
    Branch shippedEntryLots() const;
    Branch unweighedHeads() const;
    Branch debonedEntryLots() const;
    Branch weighedCarcasses() const;
    Branch carcassHalves() const;
    QString stream() const;
    QString columnExpression(RecallColumn column) const;

    DialectBits m_b;
};

QString Builder::measureList(Measures set)
{
    QStringList items;
    for (const auto &[name, expr] : set)
        items << QStringLiteral("%1 AS %2").arg(expr, measureName(name));
    return items.join(QStringLiteral(",\n       "));
}

std::vector<RecallMeasure> Builder::measuresOf(Measures set)
{
    std::vector<RecallMeasure> measures;
    for (const auto &[measure, expr] : set)
        measures.push_back(measure);
    return measures;
}

// The weighed slaughter records of the range with their carcass, lot,
// order, line and species: the shipped and deboned entry lots and the
// carcass halves all start from them. Both company tests are kept as flags,
// as the shipped and the deboned entry lots differ there.
QString Builder::weighedRecords() const
{
    return QStringLiteral("SELECT r.id_registro_abate, r.id_carcaca_pesagem, r.data_abate, %1 AS sequencia_abate,\n"
                          "       r.motivo_desclassificacao, c.peso1, c.peso2, lo.numero_lote,\n"
                          "       e.id_especie_gado, e.descricao AS descricao_especie, l.codigo_empresa,\n"
                          "       CASE WHEN %2 THEN 1 ELSE 0 END AS empresa_ordem,\n"
                          "       CASE WHEN %3 THEN 1 ELSE 0 END AS empresa_registro,\n"
                          // A species is single-weighed only when both marks are 'U'
                          // (a missing label mark reads 'X'); CASE takes an unknown test
                          // as false, so a missing PESAGEM makes it band-weighed.
                          "       CASE WHEN e.pesagem = 'U' AND COALESCE(e.etiqueta_quarteio, 'X') = 'U'\n"
                          "            THEN 1 ELSE 0 END AS pesagem_unica,\n"
                          // Which bands have a quartering made by the base day's
                          // midnight, reversed or not, whatever its product: 1 band 1,
                          // 2 band 2, 3 both. One probe of the quartering index per
                          // record, only where the halves count (the ordering company).
                          "       CASE WHEN %2 THEN (SELECT COALESCE(MAX(CASE WHEN q.banda = 1 THEN 1 ELSE 0 END), 0)\n"
                          "                           + COALESCE(MAX(CASE WHEN q.banda = 2 THEN 2 ELSE 0 END), 0)\n"
                          "                         FROM tulmo_pcp.quarteio q\n"
                          "                         WHERE q.id_registro_abate = r.id_registro_abate\n"
                          "                           AND q.data_movimentacao <= %9) ELSE 0 END AS bandas_quarteadas\n"
                          "FROM tulmo_pec.registro_abate r\n"
                          "%8\n"
                          "JOIN tulmo_pec.lote_abate lo ON lo.id_lote_abate = c.id_lote_abate\n"
                          "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado\n"
                          "JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao\n"
                          "JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = c.id_especie_gado\n"
                          "WHERE r.data_abate >= %4 AND r.data_abate <= %5\n"
                          "  AND %6\n  AND %7\n  AND (%2 OR %3)")
        .arg(sequenceKey(), allOrEqual(QStringLiteral("o.codigo_empresa"), m_b.empresa),
             // Deboning tests the record's company; with "all" it must
             // match its order's.
             allOrEqual(QStringLiteral("r.codigo_empresa"), m_b.empresa, QStringLiteral("o.codigo_empresa")),
             m_b.dataInicial, m_b.dataFinal, allOrEqual(QStringLiteral("lo.id_lote_abate"), m_b.lote),
             allOrEqual(QStringLiteral("r.sequencia_abate"), m_b.sequencia),
             lookup("tulmo_pec.carcaca_pesagem", "c", "id_carcaca_pesagem", "r.id_carcaca_pesagem"), m_b.inicioDiaBase);
}

// The quarterings of those records' own carcasses, not reversed, of a
// product classified 'CCO', with their entry lot: the shipped and the
// deboned entry lots start from them.
QString Builder::quarterings() const
{
    return QStringLiteral("SELECT w.id_registro_abate, w.data_abate, w.numero_lote, w.sequencia_abate,\n"
                          "       w.id_especie_gado, w.descricao_especie, w.codigo_empresa,\n"
                          "       w.empresa_ordem, w.empresa_registro, q.sequencial_produto, q.data_movimentacao,\n"
                          "       v.id_lote_entrada, v.id_item_pedido_lote, v.peso AS peso_lote,\n"
                          "       v.quantidade AS quantidade_lote, v.expedido\n"
                          "FROM pesados w\n%1\n"
                          "JOIN tulmo_pcp.lote_entrada v ON v.id_lote_entrada = q.id_lote_entrada\n"
                          "JOIN tulmo_ven.produto pr ON pr.sequencial_produto = q.sequencial_produto\n"
                          "WHERE q.id_carcaca_pesagem = w.id_carcaca_pesagem AND q.data_estorno IS NULL\n"
                          "  AND pr.tipo_classificacao = 'CCO'")
        .arg(lookup("tulmo_pcp.quarteio", "q", "id_registro_abate", "w.id_registro_abate"));
}

QString Builder::streamKeys(const QString &alias)
{
    return QStringLiteral("%1.data_abate, %1.numero_lote, %1.sequencia_abate, %1.id_especie_gado,\n"
                          "       %1.descricao_especie, %1.codigo_empresa")
        .arg(alias);
}

// Shipped entry lots: quarterings whose entry lot is assigned to a
// sales-order lot item, not reversed, made by the end of the base day.
Branch Builder::shippedEntryLots() const
{
    const Measures m{
        {RecallMeasure::PesoProducao, QStringLiteral("COALESCE(x.peso_lote, 0)")},
        {RecallMeasure::QtdeProducao, QStringLiteral("COALESCE(x.quantidade_lote, 0)")},
        {RecallMeasure::QtdeExpedido,
         QStringLiteral("CASE WHEN COALESCE(x.expedido, 0) = 1 THEN x.quantidade_lote ELSE 0 END")},
        {RecallMeasure::PesoExpedido, QStringLiteral("ipl.peso")},
        {RecallMeasure::PesoQuebra, QStringLiteral("ipl.peso - x.peso_lote")},
    };
    return {QStringLiteral("SELECT %1,\n       %2\n"
                           "FROM quarteados x\n"
                           "JOIN tulmo_ven.item_pedido_lote ipl ON ipl.id_item_pedido_lote = x.id_item_pedido_lote\n"
                           "WHERE x.empresa_ordem = 1 AND x.data_movimentacao <= %3")
                .arg(streamKeys(QStringLiteral("x")), measureList(m), m_b.fimDiaBase),
            measuresOf(m)};
}

// Unweighed heads: slaughter records without a carcass weighing, one head
// each.
Branch Builder::unweighedHeads() const
{
    const Measures m{{RecallMeasure::QtdeCabecas, QStringLiteral("1")}};
    return {QStringLiteral("SELECT r.data_abate, lo.numero_lote, %1 AS sequencia_abate, e.id_especie_gado,\n"
                           "       e.descricao AS descricao_especie, l.codigo_empresa,\n       %2\n"
                           "FROM tulmo_pec.registro_abate r\n"
                           "JOIN tulmo_pec.lote_abate lo ON lo.id_lote_abate = r.id_lote_abate\n"
                           "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = lo.id_ordem_compra_gado\n"
                           "  AND o.codigo_empresa = r.codigo_empresa\n"
                           "JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = o.id_linha_producao\n"
                           "JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = r.id_especie\n"
                           "WHERE r.data_abate >= %3 AND r.data_abate <= %4\n"
                           // Unary plus keeps this test off the carcass index:
                           // the date range drives the scan, however many
                           // unweighed records the plant's history holds.
                           "  AND +r.id_carcaca_pesagem IS NULL\n"
                           "  AND %5\n  AND %6\n  AND %7")
                .arg(sequenceKey(), measureList(m), m_b.dataInicial, m_b.dataFinal,
                     allOrEqual(QStringLiteral("o.codigo_empresa"), m_b.empresa),
                     allOrEqual(QStringLiteral("lo.id_lote_abate"), m_b.lote),
                     allOrEqual(QStringLiteral("r.sequencia_abate"), m_b.sequencia)),
            measuresOf(m)};
}

// Deboned entry lots: per slaughter record and entry lot, its deboning
// weighings up to the end of the base day. The entry lot's weight counts
// once per joined deboning weighing.
Branch Builder::debonedEntryLots() const
{
    const Measures m{
        {RecallMeasure::PesoProducao, QStringLiteral("SUM(COALESCE(x.peso_lote, 0))")},
        {RecallMeasure::QtdeProducao, QStringLiteral("SUM(COALESCE(x.quantidade_lote, 0))")},
        {RecallMeasure::PesoDesossa, QStringLiteral("SUM(pd.peso)")},
        {RecallMeasure::QtdeDesossa, QStringLiteral("1")},
        {RecallMeasure::PesoQuebra,
         QStringLiteral("CASE WHEN SUM(pd.peso) > 0 THEN SUM(pd.peso) - x.peso_lote ELSE 0 END")},
    };
    return {QStringLiteral("SELECT %1,\n       %2\n"
                           "FROM quarteados x\n"
                           "JOIN tulmo_pec.pesagem_desossa pd ON pd.id_lote_entrada = x.id_lote_entrada\n"
                           "WHERE x.empresa_registro = 1 AND pd.data_movimento <= %3\n"
                           "GROUP BY x.id_registro_abate, x.id_lote_entrada, x.sequencial_produto, x.peso_lote,\n"
                           "       %1")
                .arg(streamKeys(QStringLiteral("x")), measureList(m), m_b.fimDiaBase),
            measuresOf(m)};
}

// Weighed carcasses: from the label positions (type 'G',
// operation 'E'); heads are half the pieces for a band-weighed species.
Branch Builder::weighedCarcasses() const
{
    const Measures m{
        {RecallMeasure::PesoAbate, QStringLiteral("v.peso")},
        {RecallMeasure::QtdeAbate, QStringLiteral("v.quantidade")},
        {RecallMeasure::QtdeCabecas, QStringLiteral("CASE WHEN e.pesagem IS NOT NULL AND e.pesagem <> 'U' "
                                                    "THEN v.quantidade / 2 ELSE v.quantidade END")},
    };
    return {QStringLiteral("SELECT v.data_abate, v.numero_lote, %1 AS sequencia_abate, e.id_especie_gado,\n"
                           "       e.descricao AS descricao_especie, l.codigo_empresa,\n       %2\n"
                           "FROM tulmo.v_posicao_etiqueta v\n"
                           "%8\n"
                           "JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = v.id_especie_gado\n"
                           "JOIN tulmo_pcp.linha_producao l ON l.id_linha_producao = v.id_linha_producao\n"
                           "WHERE v.tipo = 'G' AND v.operacao = 'E'\n"
                           "  AND v.data_abate >= %3 AND v.data_abate <= %4\n"
                           "  AND %5\n  AND %6\n  AND %7")
                .arg(sequenceKey(), measureList(m), m_b.dataInicial, m_b.dataFinal,
                     allOrEqual(QStringLiteral("r.codigo_empresa"), m_b.empresa),
                     allOrEqual(QStringLiteral("v.id_lote_abate"), m_b.lote),
                     allOrEqual(QStringLiteral("r.sequencia_abate"), m_b.sequencia),
                     lookup("tulmo_pec.registro_abate", "r", "id_carcaca_pesagem", "v.id")),
            measuresOf(m)};
}

// Carcass halves, quartered or not, from the weighed records of the
// ordering company, both halves of a record at once: band 1 always, band 2
// for a band-weighed species. A half not quartered is left out when the
// carcass was disqualified 'GX'. A record's two halves are added
// the way a sum adds them: a missing weight is skipped, and both missing
// give a missing value.
Branch Builder::carcassHalves() const
{
    // A half's weight in the quartered or the not-quartered weight: its own
    // weight on that side, 0 on the other, missing for a left-out half.
    auto weightOf = [](int band, bool quarteredSide) {
        const QString weight = QStringLiteral("h.peso%1").arg(band);
        return QStringLiteral("CASE WHEN h.inclui%1 = 1 THEN CASE WHEN h.quarteada%1 = 1 THEN %2 ELSE %3 END END")
            .arg(QString::number(band), quarteredSide ? weight : QStringLiteral("0"),
                 quarteredSide ? QStringLiteral("0") : weight);
    };
    auto bothHalves = [&](bool quarteredSide) {
        return QStringLiteral("CASE WHEN (%1) IS NULL AND (%2) IS NULL THEN NULL "
                              "ELSE COALESCE(%1, 0) + COALESCE(%2, 0) END")
            .arg(weightOf(1, quarteredSide), weightOf(2, quarteredSide));
    };
    const Measures m{
        {RecallMeasure::PesoAbateQuarteado, bothHalves(true)},
        {RecallMeasure::QtdeAbateQuarteado, QStringLiteral("h.inclui1 * h.quarteada1 + h.inclui2 * h.quarteada2")},
        {RecallMeasure::QuantidadeNaoQuarteado,
         QStringLiteral("h.inclui1 * (1 - h.quarteada1) + h.inclui2 * (1 - h.quarteada2)")},
        {RecallMeasure::PesoNaoQuarteado, bothHalves(false)},
    };
    const QString notGx = QStringLiteral("COALESCE(w.motivo_desclassificacao, 'A') <> 'GX'");
    const QString bands =
        QStringLiteral("SELECT %1,\n"
                       "       w.peso1, w.peso2,\n"
                       "       CASE WHEN w.bandas_quarteadas IN (1, 3) THEN 1 ELSE 0 END AS quarteada1,\n"
                       "       CASE WHEN w.bandas_quarteadas IN (2, 3) THEN 1 ELSE 0 END AS quarteada2,\n"
                       "       CASE WHEN w.bandas_quarteadas IN (1, 3) OR %2 THEN 1 ELSE 0 END AS inclui1,\n"
                       "       CASE WHEN w.pesagem_unica = 0 AND (w.bandas_quarteadas IN (2, 3) OR %2) THEN 1 ELSE 0 "
                       "END AS inclui2\n"
                       "FROM pesados w\n"
                       "WHERE w.empresa_ordem = 1")
            .arg(streamKeys(QStringLiteral("w")), notGx);
    return {QStringLiteral("SELECT %1,\n       %2\n"
                           "FROM (\n%3\n) h\n"
                           "WHERE h.inclui1 = 1 OR h.inclui2 = 1")
                .arg(streamKeys(QStringLiteral("h")), measureList(m), bands),
            measuresOf(m)};
}

// Records summed per report key: the branch's own measures, the others 0.
// Each branch is summed before the branches meet, so the final grouping
// sorts a few rows per key instead of every record.
QString Builder::summed(const Branch &branch)
{
    QStringList items;
    for (int i = 0; i < kRecallMeasureCount; ++i) {
        const auto m = RecallMeasure(i);
        const bool named = std::find(branch.measures.begin(), branch.measures.end(), m) != branch.measures.end();
        items << (named ? QStringLiteral("SUM(t.%1) AS %1") : QStringLiteral("0 AS %1")).arg(measureName(m));
    }
    const QString keys = streamKeys(QStringLiteral("t"));
    return QStringLiteral("SELECT %1,\n       %2\nFROM (\n%3\n) t\nGROUP BY %1")
        .arg(keys, items.join(QStringLiteral(",\n       ")), branch.select);
}

QString Builder::stream() const
{
    // Each piece named in the text, so a reader of the statement finds it.
    auto piece = [](const char *what, const Branch &branch) {
        return QStringLiteral("-- %1\n").arg(QLatin1String(what)) + summed(branch);
    };
    const QStringList branches{
        piece("shipped entry lots", shippedEntryLots()), piece("unweighed heads", unweighedHeads()),
        piece("deboned entry lots", debonedEntryLots()), piece("weighed carcasses", weighedCarcasses()),
        piece("carcass halves", carcassHalves())};
    return QStringLiteral("WITH pesados AS MATERIALIZED (\n%1\n),\nquarteados AS MATERIALIZED (\n%2\n)\n%3")
        .arg(weighedRecords(), quarterings(), branches.join(QStringLiteral("\nUNION ALL\n")));
}

// What a column shows, from the rounded sums `f`.
QString Builder::columnExpression(RecallColumn column) const
{
    auto zero = [](RecallMeasure m) { return QStringLiteral("COALESCE(f.%1, 0)").arg(measureName(m)); };
    auto diff = [&](RecallMeasure a, RecallMeasure b) {
        return round(QStringLiteral("(f.%1 - f.%2)").arg(measureName(a), measureName(b)));
    };
    using C = RecallColumn;
    using M = RecallMeasure;
    switch (column) {
    case C::PesoAbate:
    case C::QtdeAbate:
    case C::QtdeCabecas:
    case C::PesoProducao:
    case C::QtdeProducao:
    case C::QtdeExpedido:
    case C::PesoExpedido:
    case C::PesoDesossa:
    case C::QtdeDesossa:
    case C::PesoQuebra:
    case C::PesoAbateQuarteado:
    case C::QtdeAbateQuarteado:
    case C::QuantidadeNaoQuarteado:
    case C::PesoNaoQuarteado:
        return QStringLiteral("f.") + measureName(columnDef(column).measure);
    case C::DataAbate:
        return QStringLiteral("f.data_abate");
    case C::IdEspecieGado:
        return QStringLiteral("f.id_especie_gado");
    case C::DescricaoEspecie:
        return QStringLiteral("f.descricao_especie");
    // Stock balances: missing operands count as 0.
    case C::SaldoQtdeQuartos:
        return round(QStringLiteral("(%1 - %2 - %3)")
                         .arg(zero(M::QtdeAbateQuarteado), zero(M::QtdeDesossa), zero(M::QtdeExpedido)));
    case C::SaldoPesoQuartos:
        return round(
            QStringLiteral("(%1 - %2 - %3 + %4)")
                .arg(zero(M::PesoAbateQuarteado), zero(M::PesoDesossa), zero(M::PesoExpedido), zero(M::PesoQuebra)));
    case C::PDataBase:
        return m_b.dataBase;
    case C::PDataInicial:
        return m_b.dataInicial;
    case C::PDataFinal:
        return m_b.dataFinal;
    case C::Usuario:
        return m_b.usuario;
    // A quartered weight of exactly 0 takes the greatest one of the same
    // day, lot number, sequence and species, whatever the company. A
    // missing sequence matches a missing one; a missing lot number
    // matches nothing, so the row gets no value. Day and species are
    // never missing.
    case C::DescPesoAbateQuarteado:
        return QStringLiteral("CASE WHEN f.peso_abate_quarteado = 0 THEN CASE WHEN f.numero_lote IS NOT NULL THEN "
                              "MAX(f.peso_abate_quarteado) OVER (PARTITION BY f.data_abate, f.numero_lote, "
                              "f.sequencia_abate, f.id_especie_gado) END "
                              "ELSE f.peso_abate_quarteado END");
    case C::Sif:
        return sif(QStringLiteral("f.data_abate"));
    case C::CodigoEmpresa:
        return QStringLiteral("f.codigo_empresa");
    case C::NumeroLote:
    case C::DescricaoLote:
        return QStringLiteral("f.numero_lote");
    case C::SequenciaAbate:
        return QStringLiteral("f.sequencia_abate");
    // Differences: a missing operand makes the result missing.
    case C::SaldoPesoAbate:
        return diff(M::PesoAbate, M::PesoAbateQuarteado);
    case C::SaldoQtdeAbate:
        return diff(M::QtdeAbate, M::QtdeAbateQuarteado);
    case C::SaldoPesoAbateGeral:
        return diff(M::PesoAbate, M::PesoProducao);
    case C::SaldoQtdeAbateGeral:
        return diff(M::QtdeAbate, M::QtdeProducao);
    case C::CortePesoAbate:
        return QStringLiteral("f.") + measureName(M::PesoProducao);
    case C::CorteQtdeAbate:
        return QStringLiteral("f.") + measureName(M::QtdeProducao);
    case C::Count:
        break;
    }
    return {};
}

QString Builder::statement() const
{
    // First grouping: the branches' sums summed per report key (a sum skips
    // missing values); then every sum rounded once, so the balances below
    // start from the same doubles on every backend.
    std::vector<RecallMeasure> all;
    QStringList rounded;
    for (int i = 0; i < kRecallMeasureCount; ++i) {
        const QString m = measureName(RecallMeasure(i));
        all.push_back(RecallMeasure(i));
        rounded << QStringLiteral("%1 AS %2").arg(round(QStringLiteral("s.") + m), m);
    }
    const QString roundedSel =
        QStringLiteral("SELECT %1,\n       %2\nFROM (\n%3\n) s")
            .arg(streamKeys(QStringLiteral("s")), rounded.join(QStringLiteral(",\n       ")), summed({stream(), all}));
    QStringList select;
    for (int c = 0; c < kRecallColumnCount; ++c)
        select << columnExpression(RecallColumn(c))
                      + QStringLiteral(" AS \"%1\"").arg(QLatin1String(kRecallColumns[size_t(c)].name));
    // Missing keys sort after present ones on both backends.
    return QStringLiteral("SELECT %1\nFROM (\n%2\n) f\n"
                          "ORDER BY f.codigo_empresa NULLS LAST, f.data_abate NULLS LAST, "
                          "f.numero_lote NULLS LAST, f.sequencia_abate NULLS LAST, "
                          "f.id_especie_gado NULLS LAST")
        .arg(select.join(QStringLiteral(",\n       ")), roundedSel);
}

} // namespace

const QStringList &RecallQuery::columnNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const RecallColumnDef &c : kRecallColumns)
            n << QLatin1String(c.name);
        return n;
    }();
    return names;
}

RecallColumnKind RecallQuery::columnKind(int column) { return kRecallColumns.at(size_t(column)).kind; }

int RecallQuery::columnIndex(const QString &name) { return int(columnNames().indexOf(name.toUpper())); }

const QStringList &RecallQuery::parameterNames()
{
    static const QStringList names{
        QStringLiteral("DATA_BASE"),       QStringLiteral("DATA_INICIAL"),
        QStringLiteral("DATA_FINAL"),      QStringLiteral("QUEBRASEQUENCIAABATE"),
        QStringLiteral("CODIGO_EMPRESA"),  QStringLiteral("NUMERO_LOTE"),
        QStringLiteral("SEQUENCIA_ABATE"),
    };
    return names;
}

QString RecallQuery::statementText(const session::Backend &backend) { return Builder(backend).statement(); }

QString RecallQuery::namedStatement(const session::Backend &backend, QStringView name)
{
    return backend.statementOf(u"reports/recall", name);
}

QVariant RecallQuery::normalizedValue(int column, const QVariant &raw)
{
    if (raw.isNull())
        return {};
    switch (columnKind(column)) {
    case RecallColumnKind::Date:
        return dateValue(raw);
    case RecallColumnKind::Number: {
        const double v = raw.toDouble();
        return v == 0 ? 0.0 : v; // no negative zero
    }
    case RecallColumnKind::Text:
        return raw.toString();
    }
    return {};
}

QVariant RecallQuery::dateValue(const QVariant &raw)
{
    const QDateTime dt = raw.isNull() ? QDateTime() : session::Backend::toDateTime(raw);
    return dt.isValid() ? QVariant(dt) : QVariant();
}

void RecallQuery::open(session::GlobalLibrary &library) { open(library, library.connection()); }

void RecallQuery::open(session::GlobalLibrary &library, const QSqlDatabase &db, std::stop_token stop)
{
    openRows(&library, db, library.backend(), std::move(stop));
}

void RecallQuery::open(const QSqlDatabase &db, const session::Backend &backend, std::stop_token stop)
{
    openRows(nullptr, db, backend, std::move(stop));
}

// The one place a run's rows are chosen: the program's sums where the rows
// never cross a network; on a server the statement, read in parts at once
// over a range of some weeks when the session can open more connections.
void RecallQuery::openRows(session::GlobalLibrary *library, const QSqlDatabase &db, const session::Backend &backend,
                           std::stop_token stop)
{
    close();
    m_lastError = QSqlError();
    const RecallParameters &p = m_parameters;
    const int parts = m_parts > 0 ? m_parts : std::clamp(QThread::idealThreadCount(), 2, 4);
    const bool inParts =
        library && sourceFor(backend) == Source::Statement && !backend.rowsAreLocal() && parts > 1
        && (m_parts > 0 || p.dataInicial.daysTo(p.dataFinal) + 1 >= RecallStatementParts::kMinimumDays);
    try {
        if (stop.stop_requested())
            throw session::SessionError(session::StatementLimit::cancelledText(), session::StatementEnd::Cancelled);
        if (sourceFor(backend) == Source::Program)
            m_rows = programRows(RecallAggregation::run(db, backend, p, m_parts, stop));
        else if (inParts)
            m_rows = partRows(RecallStatementParts(*library).run(p, parts, db, stop));
        else
            m_rows = statementRows(executed(db, backend), db);
    } catch (const session::SessionError &e) {
        if (m_lastError.type() == QSqlError::NoError)
            m_lastError = QSqlError(QString(), e.message(), QSqlError::StatementError);
        throw;
    }
}

RecallQuery::Source RecallQuery::sourceFor(const session::Backend &backend) const
{
    return m_source.value_or(backend.rowsAreLocal() ? Source::Program : Source::Statement);
}

RecallStatementError RecallQuery::failure(const QString &what, session::StatementEnd end, const QString &line)
{
    if (end == session::StatementEnd::Failed || end == session::StatementEnd::Done)
        return RecallStatementError(QStringLiteral("%1: %2").arg(what, line), end, line);
    return RecallStatementError(line, end, line);
}

void RecallQuery::bindParameters(QSqlQuery &q, const session::Backend &backend, const RecallParameters &p,
                                 const QDateTime &dataFinal)
{
    auto day = [&](const QDate &d) { return backend.bindDay(d); };
    // Bound in the report window's order.
    q.bindValue(QStringLiteral(":codigo_empresa"), p.codigoEmpresa);
    q.bindValue(QStringLiteral(":data_base"), day(p.dataBase));
    q.bindValue(QStringLiteral(":data_inicial"), day(p.dataInicial));
    q.bindValue(QStringLiteral(":data_final"),
                dataFinal.isValid() ? backend.bindDateTime(dataFinal) : day(p.dataFinal));
    q.bindValue(QStringLiteral(":quebrasequenciaabate"), p.quebraSequenciaAbate);
    q.bindValue(QStringLiteral(":numero_lote"), p.numeroLote);
    q.bindValue(QStringLiteral(":sequencia_abate"), p.sequenciaAbate);
}

// The aggregate statement, bound and executed on `db`.
QSqlQuery RecallQuery::executed(const QSqlDatabase &db, const session::Backend &backend)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statementText(backend))) {
        m_lastError = q.lastError();
        throw failure(QStringLiteral("Falha ao preparar a consulta do relatório"), session::statementEnd(db, m_lastError),
                      session::failureLine(db, m_lastError));
    }
    bindParameters(q, backend, m_parameters);
    if (!q.exec()) {
        m_lastError = q.lastError();
        throw failure(QStringLiteral("Falha ao executar a consulta do relatório"), session::statementEnd(db, m_lastError),
                      session::failureLine(db, m_lastError));
    }
    return q;
}

RecallQuery::RecallQuery() = default;
RecallQuery::~RecallQuery() = default;

void RecallQuery::close() { m_rows.reset(); }

bool RecallQuery::next()
{
    if (!m_rows)
        return false;
    QSqlError error;
    try {
        return m_rows->next(error);
    } catch (const session::SessionError &e) {
        m_lastError = error.type() != QSqlError::NoError ? error
                                                         : QSqlError(QString(), e.message(), QSqlError::StatementError);
        throw;
    }
}

QVariant RecallQuery::value(int column) const { return m_rows ? m_rows->value(column) : QVariant(); }

QSqlQuery &RecallQuery::cursor() { return *m_rows->cursor(); }

QVariant RecallQuery::value(const QString &name) const
{
    const int column = columnIndex(name);
    return column < 0 ? QVariant() : value(column);
}

QVariantList RecallQuery::row() const
{
    QVariantList values;
    values.reserve(kRecallColumnCount);
    for (int c = 0; c < kRecallColumnCount; ++c)
        values << value(c);
    return values;
}

} // namespace recall::reports
