// The recall trace on a hand-made plant whose records show every state and
// every inconsistency, and on generated plants: the listed records always sum
// to the report's own rows, on SQLite and PostgreSQL.
#include "tests/common/TestPlant.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recall/RecallRowOrder.h"
#include "reports/recall/RecallTraceLots.h"
#include "reports/recalllayout/RecallRequest.h"
#include "reports/trace/RecallTraceBuilder.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QSqlQuery>
#include <QtTest>
#include <map>

using namespace recall;
using reports::RecallParameters;
using testplant::at;
using trace::RecallTrace;
using trace::TraceSection;
using trace::TraceSectionId;

namespace {

const QVariant null;

RecallParameters params(const char *first, const char *last, const char *base, int grouping = 0)
{
    RecallParameters p;
    p.dataInicial = QDate::fromString(QLatin1String(first), Qt::ISODate);
    p.dataFinal = QDate::fromString(QLatin1String(last), Qt::ISODate);
    p.dataBase = QDate::fromString(QLatin1String(base), Qt::ISODate);
    p.quebraSequenciaAbate = grouping;
    return p;
}

// The rows of a section whose column `heading` holds `value`.
std::vector<QVariantList> rowsWhere(const TraceSection &s, const char *heading, const QVariant &value)
{
    const int c = s.columnOf(QString::fromUtf8(heading));
    std::vector<QVariantList> out;
    for (const QVariantList &row : s.rows)
        if (row.value(c).toString() == value.toString())
            out.push_back(row);
    return out;
}

QVariant cellOf(const TraceSection &s, const QVariantList &row, const char *heading)
{
    return row.value(s.columnOf(QString::fromUtf8(heading)));
}

// Company 1 on line 10; a band-weighed species (BOVINO) and a single-weighed
// one (SUÍNO); lot 1000 (number 7) of an order with supplier and farm, lot
// 1001 (number 8) of the same order, lot 3000 (number 9) of an order with no
// company. Slaughter on 5 March 2024, base date 10 March.
//
// Lot 1000: record 1 (bovine) quartered into entry lot 901 (assigned to item
// 801, shipped) and 902 (deboned twice); record 2 into 903 (item 802, not
// shipped) and 904 (in stock), and once more after the base date into 906,
// deboned before it; record 3 half 1 quartered and reversed, still holding
// entry lot 905; record 4 unweighed; record 5 a single-weighed carcass with a
// quartering of a second half it does not have.
// Lot 1001: record 6, more quarters shipped and deboned than quartered.
// Lot 3000: record 7, under the order with no company.
void plant(testplant::Plant &f)
{
    f.insert("tulmo_fis.empresa", {{"codigo_empresa", 1}, {"razao_social", "Empresa 1"}});
    f.insert("tulmo_pcp.linha_producao", {{"id_linha_producao", 10}, {"codigo_empresa", 1}, {"descricao", "ABATE BOVINOS"}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 1}, {"descricao", "BOVINO"}, {"pesagem", "B"}, {"etiqueta_quarteio", null}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 2}, {"descricao", "SUÍNO"}, {"pesagem", "U"}, {"etiqueta_quarteio", "U"}});
    f.insert("tulmo_pec.ordem_compra_gado", {{"id_ordem_compra_gado", 100},
                                             {"id_linha_producao", 10},
                                             {"codigo_empresa", 1},
                                             {"nome_pecuarista", "João da Silva"},
                                             {"propriedade_rural", "Fazenda Boa Vista"}});
    f.insert("tulmo_pec.ordem_compra_gado", {{"id_ordem_compra_gado", 300},
                                             {"id_linha_producao", 10},
                                             {"codigo_empresa", null},
                                             {"nome_pecuarista", "Maria Souza"},
                                             {"propriedade_rural", "Sítio Alegre"}});
    for (auto [id, number, order] : {std::tuple{1000, 7, 100}, {1001, 8, 100}, {3000, 9, 300}})
        f.insert("tulmo_pec.lote_abate", {{"id_lote_abate", id}, {"numero_lote", number}, {"id_ordem_compra_gado", order}});
    f.insert("tulmo_ven.produto", {{"sequencial_produto", 50}, {"descricao", "QUARTO"}, {"tipo_classificacao", "CCO"}});

    struct Animal {
        int id, lot, number, species;
        QVariant peso1, peso2;
        int pieces;
    };
    const QList<Animal> animals{{1, 1000, 7, 1, 120.0, 118.0, 2}, {2, 1000, 7, 1, 110.0, 111.0, 2},
                                {3, 1000, 7, 1, 100.0, 100.0, 2}, {5, 1000, 7, 2, 90.0, null, 1},
                                {6, 1001, 8, 1, 100.0, 100.0, 2}, {7, 3000, 9, 1, 95.0, 96.0, 2}};
    for (const Animal &a : animals) {
        f.insert("tulmo_pec.registro_abate", {{"id_registro_abate", a.id},
                                              {"data_abate", at("2024-03-05")},
                                              {"sequencia_abate", a.id},
                                              {"id_carcaca_pesagem", 500 + a.id},
                                              {"id_especie", a.species},
                                              {"id_lote_abate", a.lot},
                                              {"codigo_empresa", 1},
                                              {"motivo_desclassificacao", null}});
        f.insert("tulmo_pec.carcaca_pesagem", {{"id_carcaca_pesagem", 500 + a.id},
                                               {"id_lote_abate", a.lot},
                                               {"id_especie_gado", a.species},
                                               {"peso1", a.peso1},
                                               {"peso2", a.peso2}});
        f.insert("tulmo.posicao_etiqueta",
                 {{"id_posicao_etiqueta", 700 + a.id}, {"tipo", "G"}, {"operacao", "E"}, {"id", 500 + a.id},
                  {"data_abate", at("2024-03-05")}, {"id_especie_gado", a.species}, {"id_linha_producao", 10},
                  {"id_lote_abate", a.lot}, {"numero_lote", a.number},
                  {"peso", a.peso1.toDouble() + a.peso2.toDouble()}, {"quantidade", a.pieces}});
    }
    f.insert("tulmo_pec.registro_abate", {{"id_registro_abate", 4},
                                          {"data_abate", at("2024-03-05")},
                                          {"sequencia_abate", 4},
                                          {"id_carcaca_pesagem", null},
                                          {"id_especie", 1},
                                          {"id_lote_abate", 1000},
                                          {"codigo_empresa", 1},
                                          {"motivo_desclassificacao", null}});

    for (auto [id, item, peso] : {std::tuple{801, 0, 58.0}, {802, 0, 54.0}, {803, 0, 49.0}})
        f.insert("tulmo_ven.item_pedido_lote", {{"id_item_pedido_lote", id}, {"peso", peso}});
    struct Entry {
        int id;
        double peso, quantidade;
        QVariant item;
        int expedido;
    };
    for (const Entry &e : QList<Entry>{{901, 60, 2, 801, 1},
                                       {902, 59, 2, null, 0},
                                       {903, 55, 2, 802, 0},
                                       {904, 54, 2, null, 0},
                                       {905, 50, 2, null, 0},
                                       {906, 53, 2, null, 0},
                                       {907, 50, 2, 803, 1},
                                       {908, 50, 2, null, 0}})
        f.insert("tulmo_pcp.lote_entrada", {{"id_lote_entrada", e.id},
                                            {"id_item_pedido_lote", e.item},
                                            {"peso", e.peso},
                                            {"quantidade", e.quantidade},
                                            {"expedido", e.expedido}});
    struct Cut {
        int id, record, band;
        const char *when;
        QVariant entry, reversed;
    };
    for (const Cut &q : QList<Cut>{{11, 1, 1, "2024-03-06", 901, null},
                                   {12, 1, 2, "2024-03-06", 902, null},
                                   {13, 2, 1, "2024-03-06", 903, null},
                                   {14, 2, 2, "2024-03-06", 904, null},
                                   {15, 3, 1, "2024-03-06", 905, at("2024-03-07")},
                                   {16, 5, 2, "2024-03-06", null, null},
                                   {17, 2, 1, "2024-03-20", 906, null},
                                   {18, 6, 1, "2024-03-06", 907, null},
                                   {19, 6, 2, "2024-03-06", 908, null}})
        f.insert("tulmo_pcp.quarteio", {{"id_quarteio", q.id},
                                        {"id_lote_entrada", q.entry},
                                        {"id_registro_abate", q.record},
                                        {"id_carcaca_pesagem", 500 + q.record},
                                        {"banda", q.band},
                                        {"sequencial_produto", 50},
                                        {"data_movimentacao", at(q.when)},
                                        {"data_estorno", q.reversed}});
    for (auto [id, entry, peso, when] : {std::tuple{71, 902, 55.0, "2024-03-08"}, {72, 902, 3.0, "2024-03-09"},
                                         {73, 906, 50.0, "2024-03-08"}, {74, 908, 48.0, "2024-03-08"}})
        f.insert("tulmo_pec.pesagem_desossa",
                 {{"id_pesagem_desossa", id}, {"id_lote_entrada", entry}, {"peso", peso}, {"data_movimento", at(when)}});
}


// What an audit of the trace's words found, each on records of its own.
// Companies 1 (line 10) and 2 (line 20); BOVINO band-weighed and OVINO weighed
// in one piece (PESAGEM 'U', no quartering-label mark: the report counts two
// halves per head and one label piece per head). Slaughter on 5 March 2024.
//
// Order 200 of company 1 on line 20 (printed under company 2):
// - lot 2000 (number 5): record 201 weighed, record company 1; record 202
//   unweighed, company 1 (counts); record 204 unweighed, company 2 (its
//   order's is 1: left out); record 205 weighed, disqualified 'GX' and
//   never quartered; record 203 weighed at 13:12 (a row of its own). Record 201 band 1 into entry lot 2901; band 2 quartered only after
//   the base date into 2902, then reversed. Record 203 band 1 into 2903,
//   reversed.
// - lot 2001 (number 6): record 211; band 1 into 2901 as well (item 2801
//   holds quarters of lots 2000 and 2001), band 2 into 2903, standing, before
//   2903's deboning 2971.
// - lot 2002 (number 7): records 221 and 222, OVINO, one weight each.
// - lot 2003 (number 8): record 231, band 1 quartered on the base day (10
//   March) at 08:00 into 2931, shipped in item 2831.
void auditPlant(testplant::Plant &f)
{
    f.insert("tulmo_fis.empresa", {{"codigo_empresa", 1}, {"razao_social", "Empresa 1"}});
    f.insert("tulmo_fis.empresa", {{"codigo_empresa", 2}, {"razao_social", "Empresa 2"}});
    f.insert("tulmo_pcp.linha_producao", {{"id_linha_producao", 10}, {"codigo_empresa", 1}});
    f.insert("tulmo_pcp.linha_producao", {{"id_linha_producao", 20}, {"codigo_empresa", 2}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 1}, {"descricao", "BOVINO"}, {"pesagem", "B"}, {"etiqueta_quarteio", null}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 3}, {"descricao", "OVINO"}, {"pesagem", "U"}, {"etiqueta_quarteio", null}});
    f.insert("tulmo_pec.ordem_compra_gado", {{"id_ordem_compra_gado", 200},
                                             {"id_linha_producao", 20},
                                             {"codigo_empresa", 1},
                                             {"nome_pecuarista", "Ana Lima"},
                                             {"propriedade_rural", "Fazenda Ipê"}});
    for (auto [id, number] : {std::pair{2000, 5}, {2001, 6}, {2002, 7}, {2003, 8}})
        f.insert("tulmo_pec.lote_abate", {{"id_lote_abate", id}, {"numero_lote", number}, {"id_ordem_compra_gado", 200}});
    f.insert("tulmo_ven.produto", {{"sequencial_produto", 50}, {"descricao", "QUARTO"}, {"tipo_classificacao", "CCO"}});

    struct Animal {
        int id, lot, number, species;
        const char *when;
        QVariant peso2;
        int pieces;
    };
    for (const Animal &a : {Animal{201, 2000, 5, 1, "2024-03-05", 100.0, 2}, {205, 2000, 5, 1, "2024-03-05", 100.0, 2},
                            {203, 2000, 5, 1, "2024-03-05 13:12:00", 100.0, 2},
                            {211, 2001, 6, 1, "2024-03-05", 100.0, 2}, {221, 2002, 7, 3, "2024-03-05", null, 1},
                            {222, 2002, 7, 3, "2024-03-05", null, 1}, {231, 2003, 8, 1, "2024-03-05", 100.0, 2}}) {
        f.insert("tulmo_pec.registro_abate", {{"id_registro_abate", a.id},
                                              {"data_abate", at(a.when)},
                                              {"sequencia_abate", a.id},
                                              {"id_carcaca_pesagem", 5000 + a.id},
                                              {"id_especie", a.species},
                                              {"id_lote_abate", a.lot},
                                              {"codigo_empresa", 1},
                                              {"motivo_desclassificacao", a.id == 205 ? QVariant("GX") : null}});
        f.insert("tulmo_pec.carcaca_pesagem", {{"id_carcaca_pesagem", 5000 + a.id},
                                               {"id_lote_abate", a.lot},
                                               {"id_especie_gado", a.species},
                                               {"peso1", 100.0},
                                               {"peso2", a.peso2}});
        f.insert("tulmo.posicao_etiqueta",
                 {{"id_posicao_etiqueta", 7000 + a.id}, {"tipo", "G"}, {"operacao", "E"}, {"id", 5000 + a.id},
                  {"data_abate", at(a.when)}, {"id_especie_gado", a.species}, {"id_linha_producao", 20},
                  {"id_lote_abate", a.lot}, {"numero_lote", a.number}, {"peso", 100.0 + a.peso2.toDouble()},
                  {"quantidade", a.pieces}});
    }
    for (auto [id, company] : {std::pair{202, 1}, {204, 2}})
        f.insert("tulmo_pec.registro_abate", {{"id_registro_abate", id},
                                              {"data_abate", at("2024-03-05")},
                                              {"sequencia_abate", id},
                                              {"id_carcaca_pesagem", null},
                                              {"id_especie", 1},
                                              {"id_lote_abate", 2000},
                                              {"codigo_empresa", company},
                                              {"motivo_desclassificacao", null}});
    for (auto [id, peso] : {std::pair{2801, 99.0}, {2831, 49.0}})
        f.insert("tulmo_ven.item_pedido_lote", {{"id_item_pedido_lote", id}, {"peso", peso}});
    for (auto [id, item, expedido] : {std::tuple{2901, QVariant(2801), 1}, {2902, null, 0}, {2903, null, 0},
                                      {2931, QVariant(2831), 1}})
        f.insert("tulmo_pcp.lote_entrada", {{"id_lote_entrada", id},
                                            {"id_item_pedido_lote", item},
                                            {"peso", 50.0},
                                            {"quantidade", 1},
                                            {"expedido", expedido}});
    struct Cut {
        int id, record, band;
        const char *when;
        int entry;
        QVariant reversed;
    };
    for (const Cut &q : {Cut{2011, 201, 1, "2024-03-06", 2901, null}, {2012, 201, 2, "2024-03-20", 2902, at("2024-03-21")},
                         {2013, 203, 1, "2024-03-06", 2903, at("2024-03-07")}, {2021, 211, 1, "2024-03-06", 2901, null},
                         {2022, 211, 2, "2024-03-06", 2903, null}, {2031, 231, 1, "2024-03-10 08:00:00", 2931, null}})
        f.insert("tulmo_pcp.quarteio", {{"id_quarteio", q.id},
                                        {"id_lote_entrada", q.entry},
                                        {"id_registro_abate", q.record},
                                        {"id_carcaca_pesagem", 5000 + q.record},
                                        {"banda", q.band},
                                        {"sequencial_produto", 50},
                                        {"data_movimentacao", at(q.when)},
                                        {"data_estorno", q.reversed}});
    f.insert("tulmo_pec.pesagem_desossa",
             {{"id_pesagem_desossa", 2971}, {"id_lote_entrada", 2903}, {"peso", 48.0}, {"data_movimento", at("2024-03-08")}});
}

// The inconsistencies of a trace as "what/identifier/lot", sorted.
QStringList inconsistencies(const RecallTrace &t)
{
    const TraceSection &odd = t.section(TraceSectionId::Inconsistencias);
    QStringList found;
    for (const QVariantList &row : odd.rows)
        found << cellOf(odd, row, "Inconsistência").toString() + QLatin1Char('/')
                     + cellOf(odd, row, "Identificador").toString() + QLatin1Char('/')
                     + cellOf(odd, row, "ID do lote").toString();
    found.sort();
    return found;
}

} // namespace

class TstRecallTrace : public QObject {
    Q_OBJECT

    RecallTrace traceOf(session::GlobalLibrary &lib, const RecallParameters &p, const std::vector<qint64> &lots,
                        std::stop_token stop = {})
    {
        return trace::buildRecallTrace(lib.connection(), lib.backend(), p, {}, lots, stop);
    }

    // Every line of the Conferência equal, or the failing lines said.
    static void verifyBalanced(const RecallTrace &t)
    {
        const TraceSection &check = t.section(TraceSectionId::Conferencia);
        QVERIFY(!check.rows.empty());
        for (const QVariantList &row : check.rows) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << v.toString();
            QVERIFY2(row.last().toString() == QLatin1String("Sim"), qPrintable(cells.join(QLatin1Char('|'))));
        }
        QVERIFY(t.balanced());
    }


    // The trace of `lots` of the audit plant, company 0, March 2024, base
    // date 10 March.
    RecallTrace auditTrace(const QString &backend, const std::vector<qint64> &lots)
    {
        auto f = testplant::create(backend);
        auditPlant(*f);
        session::GlobalLibrary lib;
        f->configure(lib, QStringLiteral("0"));
        lib.open();
        const RecallTrace t = traceOf(lib, params("2024-03-01", "2024-03-31", "2024-03-10"), lots);
        verifyBalanced(t);
        return t;
    }

private slots:
    void initTestCase() { testplant::useTestModuleSettings(); }

    // The report's and the trace's statements are written for both dialects.
    void statementsForBothDialects()
    {
        for (const char *owner : {":/reports/recall/sql", ":/reports/trace/sql"}) {
            const QStringList sqlite = QDir(QLatin1String(owner) + QStringLiteral("/sqlite")).entryList(QDir::Files);
            QVERIFY2(!sqlite.isEmpty(), owner);
            QCOMPARE(QDir(QLatin1String(owner) + QStringLiteral("/postgres")).entryList(QDir::Files), sqlite);
        }
    }

    void handMadePlant_data() { testplant::addBackendRows(); }
    void handMadePlant()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            auto f = testplant::create(backend);
            plant(*f);
            session::GlobalLibrary lib;
            f->configure(lib, QStringLiteral("0"));
            lib.open();
            const RecallParameters p = params("2024-03-01", "2024-03-31", "2024-03-10");
            for (int grouping : {0, 1}) {
                RecallParameters g = p;
                g.quebraSequenciaAbate = grouping;
                verifyBalanced(traceOf(lib, g, {1000, 1001, 3000}));
            }
            const RecallTrace t = traceOf(lib, p, {1000, 1001, 3000});

            // One step back: supplier, farm, days and heads by species.
            const TraceSection &origin = t.section(TraceSectionId::Origem);
            const auto lot1000 = rowsWhere(origin, "ID do lote", 1000);
            QCOMPARE(int(lot1000.size()), 2);
            QCOMPARE(cellOf(origin, lot1000[0], "Pecuarista").toString(), QStringLiteral("João da Silva"));
            QCOMPARE(cellOf(origin, lot1000[0], "Propriedade rural").toString(), QStringLiteral("Fazenda Boa Vista"));
            QCOMPARE(cellOf(origin, lot1000[0], "Dias de abate").toString(), QStringLiteral("05/03/2024"));
            QCOMPARE(cellOf(origin, lot1000[0], "Espécie").toString(), QStringLiteral("BOVINO"));
            QCOMPARE(cellOf(origin, lot1000[0], "Cabeças").toDouble(), 4.0); // three weighed, one not
            QCOMPARE(cellOf(origin, lot1000[1], "Cabeças").toDouble(), 1.0);
            // The line and the products by the plant's names, the codes beside them.
            QCOMPARE(cellOf(origin, lot1000[0], "Linha de produção").toString(), QStringLiteral("ABATE BOVINOS"));
            QCOMPARE(cellOf(origin, lot1000[0], "Cód. linha").toLongLong(), 10);

            // Each entry lot's state at the base date, the reversed one last,
            // the one quartered after the base date absent.
            const TraceSection &quarters = t.section(TraceSectionId::Quartos);
            QStringList states;
            for (const QVariantList &row : rowsWhere(quarters, "ID do lote", 1000))
                states << cellOf(quarters, row, "Quarteio").toString() + QLatin1Char('=')
                              + cellOf(quarters, row, "Situação na data base").toString();
            QCOMPARE(states, QStringList({"11=Expedido", "12=Desossado", "13=Em pedido, não expedido",
                                          "14=Em estoque", "16=Sem lote de entrada", "15=Quarteio estornado"}));
            const QVariantList deboned = rowsWhere(quarters, "Quarteio", 12).at(0);
            QCOMPARE(cellOf(quarters, deboned, "Produto").toString(), QStringLiteral("QUARTO"));
            QCOMPARE(cellOf(quarters, deboned, "Cód. produto").toLongLong(), 50);
            QCOMPARE(cellOf(quarters, deboned, "Classificação").toString(), QStringLiteral("CCO"));
            QCOMPARE(cellOf(quarters, deboned, "Peso desossado").toDouble(), 58.0);
            QVERIFY(cellOf(quarters, deboned, "Conta no relatório como").toString().contains(QStringLiteral("desossado")));
            QCOMPARE(cellOf(quarters, rowsWhere(quarters, "Quarteio", 14).at(0), "Conta no relatório como").toString(),
                     QStringLiteral("Banda quarteada"));

            // One step forward: the items, shipped or not.
            const TraceSection &items = t.section(TraceSectionId::ItensPedido);
            QCOMPARE(cellOf(items, rowsWhere(items, "Item de pedido", 801).at(0), "Expedido").toString(), QStringLiteral("Sim"));
            QCOMPARE(cellOf(items, rowsWhere(items, "Item de pedido", 802).at(0), "Expedido").toString(), QStringLiteral("Não"));
            QCOMPARE(cellOf(items, rowsWhere(items, "Item de pedido", 803).at(0), "Lotes de abate").toString(),
                     QStringLiteral("1001"));

            // The halves at the base date.
            const TraceSection &animals = t.section(TraceSectionId::Animais);
            const QVariantList third = rowsWhere(animals, "Registro de abate", 3).at(0);
            QCOMPARE(cellOf(animals, third, "Banda 1 na data base").toString(), QStringLiteral("Quarteada (quarteio 15)"));
            QCOMPARE(cellOf(animals, third, "Banda 2 na data base").toString(), QStringLiteral("Inteira"));
            QCOMPARE(cellOf(animals, rowsWhere(animals, "Registro de abate", 4).at(0), "Banda 1 na data base").toString(),
                     QStringLiteral("Sem pesagem de carcaça"));

            // Labels: one per weighed carcass, heads halved for the bovines.
            const TraceSection &labels = t.section(TraceSectionId::Etiquetas);
            QCOMPARE(int(labels.rows.size()), 6);
            QCOMPARE(labels.total(labels.columnOf(QStringLiteral("Cabeças"))).toDouble(), 5 + 1.0);

            // Every kind of inconsistency, with its record.
            const TraceSection &odd = t.section(TraceSectionId::Inconsistencias);
            QStringList found;
            for (const QVariantList &row : odd.rows)
                found << cellOf(odd, row, "Inconsistência").toString() + QLatin1Char('/')
                             + cellOf(odd, row, "Identificador").toString() + QLatin1Char('/')
                             + cellOf(odd, row, "ID do lote").toString();
            found.sort();
            QCOMPARE(found, QStringList({"Desossa sem quarteio/73/1000", "Mais bandas que a carcaça tem/5/1000",
                                         "Ordem de compra sem empresa/300/3000",
                                         "Quarteio estornado ainda com lote de entrada/15/1000",
                                         "Saldo de quartos abaixo de zero//1001"}));
        });
    }

    // A row of a report over every company, double-clicked: its trace runs
    // under the report's own company (0), not the row's (the production
    // line's, while the filter tests the order's and the record's), over the
    // row's day; its Conferência line for that row is the printed row, the
    // row's time of day included (a record at 13:12 is a row of its own),
    // and its words name that row.
    void rowTraceIsThatRow_data() { testplant::addBackendRows(); }
    void rowTraceIsThatRow()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            auto f = testplant::create(backend);
            auditPlant(*f);
            session::GlobalLibrary lib;
            f->configure(lib, QStringLiteral("0"));
            lib.open();
            const RecallParameters p = params("2024-03-01", "2024-03-31", "2024-03-10");
            reports::RecallQuery report;
            report.setParameters(p);
            report.open(lib);
            const QString moment = QStringLiteral("yyyy-MM-dd HH:mm:ss");
            QStringList subjects;
            while (report.next()) {
                auto v = [&](const char *name) { return report.value(QString::fromLatin1(name)); };
                if (v("NUMERO_LOTE").toLongLong() != 5)
                    continue;
                reports::RecallRowLot key;
                key.empresa = v("CODIGO_EMPRESA").toLongLong();
                key.dataAbate = v("DATA_ABATE").toDateTime();
                key.numeroLote = 5;
                key.especie = v("ID_ESPECIE_GADO").toLongLong();
                const reports::RecallRowTrace row =
                    reports::traceOfReportRow(lib, p, key, v("DESCRICAO_ESPECIE").toString());
                subjects << row.subject;
                QCOMPARE(row.lots, std::vector<qint64>{2000});
                QCOMPARE(row.parameters.codigoEmpresa, 0.0);
                QCOMPARE(row.parameters.dataInicial, QDate(2024, 3, 5));
                // A row at 13:12 needs the day's end: a range ends at its last midnight.
                QCOMPARE(row.parameters.dataFinal, QDate(2024, 3, key.dataAbate.time() == QTime(0, 0) ? 5 : 6));
                const RecallTrace t = traceOf(lib, row.parameters, row.lots);
                verifyBalanced(t);
                const TraceSection &check = t.section(TraceSectionId::Conferencia);
                std::vector<QVariantList> lines;
                for (const QVariantList &line : check.rows)
                    if (cellOf(check, line, "Data de abate").toDateTime().toString(moment)
                        == key.dataAbate.toString(moment))
                        lines.push_back(line);
                QCOMPARE(int(lines.size()), 1);
                QCOMPARE(cellOf(check, lines[0], "Cab (relatório)").toDouble(), v("QTDE_CABECAS").toDouble());
                QCOMPARE(cellOf(check, lines[0], "Carcaças kg (relatório)").toDouble(), v("PESO_ABATE").toDouble());
            }
            QCOMPARE(subjects, QStringList({QStringLiteral("Lote 5 de 05/03/2024, empresa 2 - BOVINO"),
                                            QStringLiteral("Lote 5 de 05/03/2024 13:12:00, empresa 2 - BOVINO")}));
        });
    }

    // The Conferência keeps the report's slaughter moment: two rows of one
    // day (midnight and 13:12) are two keys.
    void conferenciaKeepsTheTimeOfDay_data() { testplant::addBackendRows(); }
    void conferenciaKeepsTheTimeOfDay()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            const RecallTrace t = auditTrace(backend, {2000});
            const TraceSection &check = t.section(TraceSectionId::Conferencia);
            QStringList days;
            for (const QVariantList &line : check.rows)
                days << cellOf(check, line, "Data de abate").toDateTime().toString(QStringLiteral("dd/MM HH:mm"));
            QCOMPARE(days, QStringList({QStringLiteral("05/03 00:00"), QStringLiteral("05/03 13:12")}));
        });
    }

    // The Conferência states the row's two weight balances and names the
    // records behind a difference: a carcass disqualified 'GX' and never
    // quartered is slaughtered weight that is neither whole nor produced.
    void conferenciaStatesTheBalances_data() { testplant::addBackendRows(); }
    void conferenciaStatesTheBalances()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            const RecallTrace t = auditTrace(backend, {2000});
            const TraceSection &check = t.section(TraceSectionId::Conferencia);
            const QString midnight = cellOf(check, check.rows.at(0), "Balanços").toString();
            QCOMPARE(midnight,
                     QStringLiteral("Carcaças 400,00 kg = inteiras 100,00 + produzidos 100,00 + 200,00 kg: 200,00 kg "
                                    "de bandas desclassificadas (GX) não quarteadas (registro 205). Produzidos 100,00 "
                                    "kg = desossados 0,00 + expedidos 99,00 + saldo 50,00 − quebra 49,00"));
            QCOMPARE(cellOf(check, check.rows.at(1), "Balanços").toString(),
                     QStringLiteral("Carcaças 200,00 kg = inteiras 100,00 + produzidos 100,00. Produzidos 100,00 kg = "
                                    "desossados 0,00 + expedidos 0,00 + saldo 100,00 − quebra 0,00"));
        });
    }

    // A lot the report prints for the company and dates is accepted by the
    // one lot check (window, recall-report, recall-trace), on both backends
    // alike: lot 3000's order has no company, its label counts through the
    // slaughter record's company 1.
    void printedLotIsAccepted_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<qint64>("empresa");
        QTest::addColumn<QString>("from");
        QTest::addColumn<double>("sequencia");
        QTest::addColumn<bool>("accepted");
        for (const QString &b : testplant::backendNames()) {
            QTest::addRow("%s all companies", qPrintable(b)) << b << qint64(0) << QStringLiteral("01/03/2024") << 0.0 << true;
            QTest::addRow("%s company 1", qPrintable(b)) << b << qint64(1) << QStringLiteral("01/03/2024") << 0.0 << true;
            QTest::addRow("%s company 1 sequence", qPrintable(b)) << b << qint64(1) << QStringLiteral("01/03/2024") << 7.0 << true;
            QTest::addRow("%s other dates", qPrintable(b)) << b << qint64(1) << QStringLiteral("06/03/2024") << 0.0 << false;
        }
    }
    void printedLotIsAccepted()
    {
        QFETCH(QString, backend);
        QFETCH(qint64, empresa);
        QFETCH(QString, from);
        QFETCH(double, sequencia);
        QFETCH(bool, accepted);
        testplant::guarded([&] {
            auto f = testplant::create(backend);
            plant(*f);
            session::GlobalLibrary lib;
            f->configure(lib, QStringLiteral("0"));
            lib.open();
            reports::RecallAsk ask;
            ask.empresa = empresa;
            ask.dataInicial = from;
            ask.dataFinal = QStringLiteral("31/03/2024");
            ask.dataBase = QStringLiteral("10/03/2024");
            ask.lote = 3000;
            ask.sequencia = sequencia;
            const reports::RecallValidation checked = reports::validateRecallRequest(lib, ask);
            if (!accepted) {
                QVERIFY(checked.problem);
                QCOMPARE(checked.problem->message, QStringLiteral("Lote não encontrado!"));
                return;
            }
            QVERIFY2(checked.request, qPrintable(checked.problem ? checked.problem->message : QString()));
            QCOMPARE(checked.request->header.lote, QStringLiteral("3000 - Maria Souza - Sítio Alegre"));
            if (sequencia != 0)
                QCOMPARE(checked.request->header.sequencia, QStringLiteral("7 - 05/03/2024"));
            const RecallTrace t = traceOf(lib, checked.request->parameters, {3000});
            verifyBalanced(t);
            const TraceSection &check = t.section(TraceSectionId::Conferencia);
            QCOMPARE(cellOf(check, check.rows.at(0), "Cab (relatório)").toDouble(), 1.0);
        });
    }

    // An order item holding quarters of two traced lots names both.
    void orderItemNamesEveryLot_data() { testplant::addBackendRows(); }
    void orderItemNamesEveryLot()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            const RecallTrace t = auditTrace(backend, {2000, 2001});
            const TraceSection &items = t.section(TraceSectionId::ItensPedido);
            const auto item = rowsWhere(items, "Item de pedido", 2801);
            QCOMPARE(int(item.size()), 1);
            QCOMPARE(cellOf(items, item[0], "Lotes de abate").toString(), QStringLiteral("2000, 2001"));
            QCOMPARE(cellOf(items, item[0], "Lotes de entrada").toString(), QStringLiteral("2901"));
            QCOMPARE(cellOf(items, item[0], "Peso dos lotes").toDouble(), 50.0);
        });
    }

    // Inconsistencies follow the base date and the report's rules: a
    // quartering made (and reversed) after the base date is not yet there; a
    // deboning of an entry lot another lot's standing quartering made is no
    // fault; halves of a species weighed in one piece are two per head; a
    // stock below zero that the base day's two cut-offs make is said so,
    // with its quartering, apart from a real shortfall.
    void inconsistenciesFollowTheReport_data() { testplant::addBackendRows(); }
    void inconsistenciesFollowTheReport()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            const RecallTrace t = auditTrace(backend, {2000, 2002, 2003});
            QCOMPARE(inconsistencies(t),
                     QStringList({"Quarteio estornado ainda com lote de entrada/2013/2000",
                                  "Saldo abaixo de zero pelo corte do dia base//2003"}));
            const TraceSection &odd = t.section(TraceSectionId::Inconsistencias);
            const QString cutOff = cellOf(odd, rowsWhere(odd, "ID do lote", 2003).at(0), "Detalhe").toString();
            QVERIFY2(cutOff.contains(QStringLiteral("quarteio 2031 no dia base após a meia-noite")), qPrintable(cutOff));
        });
    }

    // What each record is at the base date, as the report counts it: an
    // unweighed record left out says so and why; the second half of a
    // carcass weighed in one piece is whole with no weight of its own.
    void animalsSayWhatCounts_data() { testplant::addBackendRows(); }
    void animalsSayWhatCounts()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            const RecallTrace t = auditTrace(backend, {2000, 2002});
            const TraceSection &animals = t.section(TraceSectionId::Animais);
            auto state = [&](int record, const char *band) {
                return cellOf(animals, rowsWhere(animals, "Registro de abate", record).at(0), band).toString();
            };
            QCOMPARE(state(202, "Banda 1 na data base"), QStringLiteral("Sem pesagem de carcaça"));
            QCOMPARE(state(204, "Banda 1 na data base"),
                     QStringLiteral("Sem pesagem de carcaça: não conta no relatório (empresa do registro (2) difere "
                                    "da empresa da ordem de compra (1))"));
            QCOMPARE(state(221, "Banda 1 na data base"), QStringLiteral("Inteira"));
            QCOMPARE(state(221, "Banda 2 na data base"), QStringLiteral("Inteira, sem peso (carcaça pesada em uma peça)"));
            QCOMPARE(state(201, "Banda 2 na data base"), QStringLiteral("Inteira"));
        });
    }

    // A trace asked to stop ends with the session's own stop.
    void stopEndsTheTrace()
    {
        testplant::guarded([&] {
            auto f = testplant::create(QStringLiteral("sqlite"));
            plant(*f);
            session::GlobalLibrary lib;
            f->configure(lib, QStringLiteral("0"));
            lib.open();
            std::stop_source stop;
            stop.request_stop();
            try {
                traceOf(lib, params("2024-03-01", "2024-03-31", "2024-03-10"), {1000}, stop.get_token());
                QFAIL("a stopped trace returned");
            } catch (const session::SessionError &e) {
                QCOMPARE(e.end(), session::StatementEnd::Cancelled);
            }
        });
    }

    // On a generated plant, every lot traced: each lot's listed records sum
    // to its report rows, and all lots together sum to every row of the
    // report over all lots (two lots may share a printed number and so a
    // row), for both groupings, on both backends.
    void generatedPlantSumsToTheReport_data() { testplant::addBackendRows(); }
    void generatedPlantSumsToTheReport()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            auto f = testplant::create(backend, testplant::processLogin(QStringLiteral("rt_demo")));
            f->fillWithDemo(QStringLiteral(RECALL_DB_BIN), {"--days", "4", "--heads-per-day", "60", "--seed", "11",
                                                            "--end-date", "2026-11-30"});
            session::GlobalLibrary lib;
            f->configure(lib, QStringLiteral("0"));
            lib.open();

            std::vector<qint64> lots;
            QSqlQuery q(lib.connection());
            QVERIFY(q.exec(QStringLiteral("SELECT id_lote_abate FROM tulmo_pec.lote_abate ORDER BY 1")));
            while (q.next())
                lots.push_back(q.value(0).toLongLong());
            QVERIFY(lots.size() > 3);

            for (int grouping : {0, 1}) {
                const RecallParameters p = params("2026-11-27", "2026-11-30", "2026-11-29", grouping);
                const RecallTrace t = traceOf(lib, p, lots);
                verifyBalanced(t);

                // The lots' records together against the report of all lots.
                const TraceSection &check = t.section(TraceSectionId::Conferencia);
                std::map<QString, std::vector<double>> traced;
                for (const QVariantList &row : check.rows) {
                    const QString key = QStringList{row[1].toString(), row[2].toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                    row[3].toString(),
                                                    row[4].toString(), row[5].toString()}
                                            .join(QLatin1Char('|'));
                    auto &sums = traced[key];
                    sums.resize(14);
                    for (int i = 0; i < 14; ++i)
                        sums[size_t(i)] += row[7 + 2 * i].toDouble(); // the records' side
                }
                reports::RecallQuery report;
                report.setParameters(p);
                report.open(lib);
                int rows = 0;
                const QString species = QStringLiteral("DESCRICAO_ESPECIE");
                while (report.next()) {
                    ++rows;
                    auto v = [&](const char *name) { return report.value(QString::fromLatin1(name)); };
                    const QString key
                        = QStringList{v("CODIGO_EMPRESA").isNull() ? QString() : QString::number(v("CODIGO_EMPRESA").toLongLong()),
                                      v("DATA_ABATE").toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                      QString::number(v("NUMERO_LOTE").toLongLong()),
                                      v("SEQUENCIA_ABATE").isNull() ? QString()
                                                                    : QString::number(v("SEQUENCIA_ABATE").toLongLong()),
                                      report.value(species).toString()}
                              .join(QLatin1Char('|'));
                    QVERIFY2(traced.count(key), qPrintable(QStringLiteral("row not traced: ") + key));
                    const char *figures[] = {"QTDE_CABECAS",        "QTDE_ABATE",         "PESO_ABATE",
                                             "QUANTIDADE_NAO_QUARTEADO", "PESO_NAO_QUARTEADO", "QTDE_ABATE_QUARTEADO",
                                             "PESO_ABATE_QUARTEADO", "QTDE_DESOSSA",      "PESO_DESOSSA",
                                             "QTDE_EXPEDIDO",       "PESO_EXPEDIDO",      "SALDO_QTDE_QUARTOS",
                                             "SALDO_PESO_QUARTOS",  "PESO_QUEBRA"};
                    for (int i = 0; i < 14; ++i)
                        QVERIFY2(std::fabs(traced[key][size_t(i)] - v(figures[i]).toDouble()) < 1e-5,
                                 qPrintable(key + QLatin1Char(' ') + QLatin1String(figures[i])));
                    traced.erase(key);
                }
                QVERIFY(rows > 0);
                QVERIFY2(traced.empty(), "traced keys the report does not have");
            }
        });
    }
};

QTEST_GUILESS_MAIN(TstRecallTrace)
#include "tst_recalltrace.moc"
