// The recall trace on a hand-made plant whose records show every state and
// every inconsistency, and on generated plants: the listed records always sum
// to the report's own rows, on SQLite and PostgreSQL.
#include "tests/common/TestPlant.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recall/RecallRowOrder.h"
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
    f.insert("tulmo_pcp.linha_producao", {{"id_linha_producao", 10}, {"codigo_empresa", 1}});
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
                    const QString key = QStringList{row[1].toString(), row[2].toString(), row[3].toString(),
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
                                      v("DATA_ABATE").toDateTime().date().toString(Qt::ISODate),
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
