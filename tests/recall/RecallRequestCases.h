#pragma once
// The recall report's requests that the report window and recall-report must
// refuse alike: one plant, one table, a driver in each test program.
#include "reports/recalllayout/RecallRequest.h"
#include "tests/common/TestPlant.h"
#include <QDate>
#include <QString>
#include <QtTest>

namespace recalltest {

using testplant::at;
const QVariant null;
const QDate kDay1(2026, 3, 10);
const QDate kDay2(2026, 3, 11);

// Companies 1 and 2 (3 exists but a restricted user may not see it); lots
// 1000 and 1001 of company 1, 2000 of company 2, 3000 of company 3.
// 10/03: lot 1000 sequences 1 and 2 (weighed); 11/03: lot 1001 sequence 1
// (not weighed) and 5, lot 2000 sequence 3, lot 3000 sequence 4.
inline void fillPlant(testplant::Plant &f)
{
    const QStringList names{QStringLiteral("Frigorífico Um"), QStringLiteral("Frigorífico Dois"),
                            QStringLiteral("Frigorífico Três")};
    for (int c = 1; c <= 3; ++c) {
        f.insert(QStringLiteral("tulmo_fis.empresa"), {{"codigo_empresa", c}, {"razao_social", names[c - 1]}});
        f.insert(QStringLiteral("tulmo_pcp.linha_producao"), {{"id_linha_producao", 10 * c}, {"codigo_empresa", c}});
        f.insert(QStringLiteral("tulmo_pec.ordem_compra_gado"),
                 {{"id_ordem_compra_gado", 100 * c},
                  {"id_linha_producao", 10 * c},
                  {"codigo_empresa", c},
                  {"nome_pecuarista", QStringLiteral("Pecuarista %1").arg(c)},
                  {"propriedade_rural", QStringLiteral("Fazenda %1").arg(c)}});
    }
    f.insert(QStringLiteral("tulmo_pec.especie_gado"),
             {{"id_especie_gado", 1}, {"descricao", "BOVINO"}, {"pesagem", "B"}, {"etiqueta_quarteio", null}});
    const QList<std::tuple<int, int, int>> lots{{1000, 7, 100}, {1001, 8, 100}, {2000, 9, 200}, {3000, 5, 300}};
    for (const auto &[id, number, order] : lots)
        f.insert(QStringLiteral("tulmo_pec.lote_abate"),
                 {{"id_lote_abate", id}, {"numero_lote", number}, {"id_ordem_compra_gado", order}});
    struct Rec {
        int id;
        const char *when;
        int seq;
        int lot;
        int company;
        bool weighed;
    };
    const Rec recs[] = {{1, "2026-03-10", 1, 1000, 1, true},  {2, "2026-03-10", 2, 1000, 1, true},
                        {3, "2026-03-11", 1, 1001, 1, false}, {4, "2026-03-11", 3, 2000, 2, true},
                        {5, "2026-03-11", 4, 3000, 3, true},  {6, "2026-03-11", 5, 1001, 1, true}};
    for (const Rec &r : recs) {
        f.insert(QStringLiteral("tulmo_pec.registro_abate"),
                 {{"id_registro_abate", r.id},
                  {"data_abate", at(r.when)},
                  {"sequencia_abate", r.seq},
                  {"id_carcaca_pesagem", r.weighed ? QVariant(500 + r.id) : null},
                  {"id_especie", 1},
                  {"id_lote_abate", r.lot},
                  {"codigo_empresa", r.company},
                  {"motivo_desclassificacao", null}});
        if (!r.weighed)
            continue;
        f.insert(QStringLiteral("tulmo_pec.carcaca_pesagem"), {{"id_carcaca_pesagem", 500 + r.id},
                                                               {"id_lote_abate", r.lot},
                                                               {"id_especie_gado", 1},
                                                               {"peso1", 123.45 + r.id},
                                                               {"peso2", 111.11}});
        // The carcass's weighing label: the slaughter weight the report sums.
        f.insert(QStringLiteral("tulmo.posicao_etiqueta"), {{"id_posicao_etiqueta", r.id},
                                                            {"tipo", "G"},
                                                            {"operacao", "E"},
                                                            {"id", 500 + r.id},
                                                            {"data_abate", at(r.when)},
                                                            {"id_especie_gado", 1},
                                                            {"id_linha_producao", 10 * r.company},
                                                            {"id_lote_abate", r.lot},
                                                            {"numero_lote", r.lot == 1000   ? 7
                                                                            : r.lot == 1001 ? 8
                                                                                            : 9},
                                                            {"peso", 234.56 + r.id},
                                                            {"quantidade", 1}});
    }
}

// Columns: backend, empresa (code), the three dates as typed, lot and
// sequence as typed, what the refusal says and the field it points at.
inline void addRefusedRequestRows()
{
    using recall::reports::RecallField;
    QTest::addColumn<QString>("backend");
    QTest::addColumn<qint64>("empresa");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("says");
    QTest::addColumn<RecallField>("field");
    const QString d10 = QStringLiteral("10/03/2026"), d11 = QStringLiteral("11/03/2026");
    struct Case {
        const char *tag;
        QString from, to, base, lote, sequencia, says;
        RecallField field;
    };
    const Case cases[] = {
        // A sequence belongs to a lot: none without one.
        {"sequence without lot", d10, d11, d11, QStringLiteral("0"), QStringLiteral("2"),
         QStringLiteral("ATENÇÃO! É necessário informar o Lote primeiro."), RecallField::Sequencia},
        // Lot 1001 was slaughtered on 11/03 only: not a lot of the 10th.
        {"lot outside the dates", d10, d10, d11, QStringLiteral("1001"), QStringLiteral("0"),
         QStringLiteral("Lote não encontrado!"), RecallField::Lote},
        // Lot 2000 is company 2's.
        {"lot of another company", d10, d11, d11, QStringLiteral("2000"), QStringLiteral("0"),
         QStringLiteral("Lote não encontrado!"), RecallField::Lote},
        // Lot 1000 has sequences 1 and 2 only.
        {"sequence not of the lot", d10, d11, d11, QStringLiteral("1000"), QStringLiteral("5"),
         QStringLiteral("Lote/Sequência não encontrados!"), RecallField::Sequencia},
        // A date that does not exist is not an empty one.
        {"base date not a date", d10, d11, QStringLiteral("31/02/2026"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("ATENÇÃO! Data Base Produção inválida: 31/02/2026. Por favor verifique."),
         RecallField::DataBase},
        {"start date not a date", QStringLiteral("30/02/2026"), d11, d11, QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("ATENÇÃO! Data inicial inválida: 30/02/2026"), RecallField::DataInicial},
        // Past any lot: refused before any statement is built.
        {"lot of 400 digits", d10, d11, d11, QString(400, QLatin1Char('9')), QStringLiteral("0"),
         QStringLiteral("ATENÇÃO! Lote inválido: "), RecallField::Lote},
    };
    for (const QString &b : testplant::backendNames())
        for (const Case &c : cases)
            QTest::addRow("%s %s", qPrintable(b), c.tag)
                << b << qint64(1) << c.from << c.to << c.base << c.lote << c.sequencia << c.says << c.field;
}

} // namespace recalltest
