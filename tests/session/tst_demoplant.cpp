// The demonstration plant: deterministic, complete for the recall report,
// internally consistent, and the same on SQLite and PostgreSQL.
#include "tools/recall-db/DemoPlant.h"
#include "tests/common/TestPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SessionError.h"

#include <QCoreApplication>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using recall::tools::DemoOptions;
using recall::tools::fillDemoPlant;

namespace {

// Read by the fingerprint and by the check that a failed fill leaves nothing. A table missing here
// would be neither counted in the one nor verified empty in the other.
const char *const kTables[] = {
    "tulmo_fis.empresa",         "tulmo_pcp.linha_producao",    "tulmo_pec.especie_gado",
    "tulmo_ven.produto",         "tulmo_pec.ordem_compra_gado", "tulmo_pec.lote_abate",
    "tulmo_pec.carcaca_pesagem", "tulmo_pec.registro_abate",    "tulmo_pcp.quarteio",
    "tulmo_pcp.lote_entrada",    "tulmo_ven.item_pedido_lote",  "tulmo_pec.pesagem_desossa",
    "tulmo.posicao_etiqueta",
};

// The checks below repeat these numbers: 3 days of 40 heads make 120 slaughters, and the days run
// from 3 to 5 March 2025. A change here has to be carried into the SQL date limits, the 40 and 120
// checks and the failing trigger. The fixed end date keeps the rows independent of the day the
// test runs.
DemoOptions smallPlant(quint32 seed = 7)
{
    DemoOptions opt;
    opt.days = 3;
    opt.headsPerDay = 40;
    opt.seed = seed;
    opt.endDate = QDate(2025, 3, 5);
    return opt;
}

// Stops at the first statement that fails and reports it with the driver's message; those before
// it stay applied. The error text is left alone on success.
bool execAll(QSqlDatabase &db, const QStringList &statements, QString *error)
{
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            *error = sql + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    }
    return true;
}

// An empty plant on SQLite, made the way recall-db init makes it.
QSqlDatabase openSqlitePlant(const QString &dir, const QString &connection, QString *error)
{
    const QString folder = dir + QStringLiteral("/plant");
    // A SessionError becomes text, so each caller can report it in its own way. On failure the
    // handle returned is not usable, so callers look at the error first. Success does not clear
    // the text, hence they pass in an empty string.
    try {
        recall::session::initPlantDatabase(
            {folder, QStringLiteral("demo"), QStringLiteral("senha-demo"), {}, QStringLiteral("senha-papel")});
        return recall::session::openWritableConnection(folder, connection);
    } catch (const recall::session::SessionError &e) {
        *error = e.message();
        return {};
    }
}

// Gives -1 when the query fails. That is neither above 0 nor equal to an expected 0 or 1, so a
// broken statement cannot pass for one that found no rows.
qint64 count(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return -1;
    }
    return q.value(0).toLongLong();
}

// PostgreSQL hands out its numeric sums as text.
bool isNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// Row counts of every table and sums that change with any weight, id or date.
QStringList fingerprint(QSqlDatabase &db)
{
    // The result is a list of text lines, so two plants compare with one QCOMPARE, even when they
    // live on different database engines.
    QStringList out;
    for (const char *table : kTables)
        out << QStringLiteral("%1=%2")
                   .arg(QLatin1String(table))
                   .arg(count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
    // Each statement gives a single row of aggregates, so the order in which an engine returns
    // table rows cannot affect the result.
    const char *const sums[] = {
        "SELECT SUM(peso1), SUM(peso2), SUM(id_lote_abate), SUM(id_especie_gado) FROM tulmo_pec.carcaca_pesagem",
        "SELECT SUM(sequencia_abate), SUM(id_carcaca_pesagem), SUM(codigo_empresa), MIN(data_abate), MAX(data_abate) "
        "FROM tulmo_pec.registro_abate",
        "SELECT SUM(peso), SUM(quantidade), SUM(expedido), SUM(id_item_pedido_lote) FROM tulmo_pcp.lote_entrada",
        "SELECT SUM(peso) FROM tulmo_ven.item_pedido_lote",
        "SELECT SUM(peso), MIN(data_movimento), MAX(data_movimento) FROM tulmo_pec.pesagem_desossa",
        "SELECT SUM(banda), SUM(sequencial_produto), MIN(data_movimentacao), MAX(data_movimentacao), "
        "MAX(data_estorno) FROM tulmo_pcp.quarteio",
        "SELECT SUM(peso), SUM(quantidade), SUM(id), SUM(numero_lote) FROM tulmo.posicao_etiqueta",
        "SELECT SUM(numero_lote), SUM(id_ordem_compra_gado) FROM tulmo_pec.lote_abate",
        "SELECT MIN(nome_pecuarista), MAX(propriedade_rural), SUM(codigo_empresa) FROM tulmo_pec.ordem_compra_gado",
    };
    for (const char *sql : sums) {
        QSqlQuery q(db);
        // A failed query leaves its error in the list instead of cutting it short, so the failure
        // shows up at its own place in the comparison.
        if (!q.exec(QLatin1String(sql)) || !q.next()) {
            out << QStringLiteral("error: %1").arg(q.lastError().text());
            continue;
        }
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) {
            // The engines hand back the same value in different types. A QDateTime is written in
            // the form SQLite stores as text, other text is kept, and everything numeric gets two
            // decimals: 1234.5 as a double and "1234.50" as text both become 1234.50. The rounding
            // also hides the tiny differences left by summing floating-point weights.
            const QVariant v = q.value(i);
            if (v.metaType().id() == QMetaType::QDateTime)
                values << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (v.metaType().id() == QMetaType::QString && !isNumber(v.toString()))
                values << v.toString(); // names, and SQLite's dates
            else
                values << QString::number(v.toDouble(), 'f', 2);
        }
        out << values.join(QLatin1Char(';'));
    }
    return out;
}

// Returns the progress lines that fillDemoPlant reports through its callback. An exception goes
// straight on to the caller, which the refusal and failure tests rely on.
QStringList fill(QSqlDatabase &db, const DemoOptions &opt)
{
    QStringList lines;
    fillDemoPlant(db, opt, [&lines](const QString &line) { lines << line; });
    return lines;
}

} // namespace

// The SQL checks read plants that are filled once per seed and then shared, so no test may change
// those. Tests that fill, break or compare plants of their own open separate databases.
class TestDemoPlant : public QObject {
    Q_OBJECT

private slots:
    void sameSeedSameRows();
    void holdsEveryCaseOfTheRecallReport_data();
    void holdsEveryCaseOfTheRecallReport();
    void rowsAreConsistent_data();
    void rowsAreConsistent();
    void logosAreBitmaps();
    void refusesBadOptionsAndFilledDatabases();
    void failureLeavesTheDatabaseEmpty();
    void postgresGetsTheSameRows();

private:
    // The default seed must stay the same as smallPlant's, because the PostgreSQL test compares a
    // plant filled with one default against a plant fetched with the other.
    QSqlDatabase &filledSqlite(quint32 seed = 7);

    // Holds the database files behind the handles in m_filled. Being declared first, it is
    // destroyed after them.
    QTemporaryDir m_filledDir;
    QMap<quint32, QSqlDatabase> m_filled;
    int m_connections = 0;
    // Qt registers connections by name, and adding one under a name in use replaces the earlier
    // one. Counting up gives demo1, demo2 and so on, so no test takes over a connection another
    // still holds.
    QString newConnectionName() { return QStringLiteral("demo%1").arg(++m_connections); }
};

// Small plants shared by the read-only checks, one per seed.
QSqlDatabase &TestDemoPlant::filledSqlite(quint32 seed)
{
    // Filling waits for the first request, so a single test run alone still finds its plant, and
    // the many SQL rows do not generate it again.
    if (!m_filled.contains(seed)) {
        QString error;
        QSqlDatabase db =
            openSqlitePlant(m_filledDir.path() + QStringLiteral("/seed%1").arg(seed), newConnectionName(), &error);
        // Ends the whole run, because the checking macros use a plain return and cannot be used in
        // a function that has to return a reference.
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        // The plant enters the map only after it is filled: if filling throws, no half-made plant
        // is handed to later tests.
        fill(db, smallPlant(seed));
        m_filled.insert(seed, db);
    }
    return m_filled[seed];
}

// The seeds the content checks run on: the cases must not hang on one lucky seed.
const quint32 kSeeds[] = {7, 1, 2024};

// Opens three databases of its own, since filledSqlite would give back the same plant for the same
// seed and compare it with itself.
void TestDemoPlant::sameSeedSameRows()
{
    QTemporaryDir a, b, c;
    QString error;
    QSqlDatabase dbA = openSqlitePlant(a.path(), newConnectionName(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QSqlDatabase dbB = openSqlitePlant(b.path(), newConnectionName(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QSqlDatabase dbC = openSqlitePlant(c.path(), newConnectionName(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QStringList progress = fill(dbA, smallPlant(11));
    fill(dbB, smallPlant(11));
    fill(dbC, smallPlant(12));
    // Reference data, then one line per day, then the summary.
    QCOMPARE(progress.size(), 1 + 3 + 1);
    QVERIFY2(progress.last().startsWith(QStringLiteral("Planta de demonstração gerada: 120 abates")),
             qPrintable(progress.last()));

    const QStringList first = fingerprint(dbA);
    QCOMPARE(first, fingerprint(dbB));
    // Another seed must give other values; without this, a generator that ignored its seed, or a
    // fingerprint too coarse to notice, would pass the comparison above.
    QVERIFY(first != fingerprint(dbC));
    QCOMPARE(count(dbA, QStringLiteral("SELECT COUNT(*) FROM tulmo_pec.registro_abate")), 120);
}

void TestDemoPlant::holdsEveryCaseOfTheRecallReport_data()
{
    // Each statement counts the rows, or the groups, that show one case, and the test wants more
    // than 0. Where groups are sought, the outer COUNT(*) turns the list into the single number
    // that count() reads.
    QTest::addColumn<QString>("sql");
    QTest::newRow("slaughter without weighing")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate WHERE id_carcaca_pesagem IS NULL";
    QTest::newRow("slaughter without sequence")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate WHERE sequencia_abate IS NULL";
    // Requiring a weighing keeps out animals that never reached the scale. The subquery does not
    // look at data_estorno, so a carcass whose quartering was reversed counts as quartered here.
    QTest::newRow("GX never quartered")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate r WHERE r.motivo_desclassificacao = 'GX' "
           "AND r.id_carcaca_pesagem IS NOT NULL "
           "AND NOT EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q WHERE q.id_registro_abate = r.id_registro_abate)";
    QTest::newRow("GX quartered")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate r WHERE r.motivo_desclassificacao = 'GX' "
           "AND EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q WHERE q.id_registro_abate = r.id_registro_abate)";
    // Comparing NULL with 'GX' is not true in SQL, so carcasses without any disqualification drop
    // out by themselves.
    QTest::newRow("other disqualification")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate WHERE motivo_desclassificacao <> 'GX'";
    QTest::newRow("sound carcass never quartered")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate r WHERE r.motivo_desclassificacao IS NULL "
           "AND r.id_carcaca_pesagem IS NOT NULL "
           "AND NOT EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q WHERE q.id_registro_abate = r.id_registro_abate)";
    // A second weight is required because a carcass weighed in one piece has no band 2 that could
    // be left over.
    QTest::newRow("band 1 quartered, band 2 not")
        << "SELECT COUNT(*) FROM tulmo_pec.carcaca_pesagem c WHERE c.peso2 IS NOT NULL "
           "AND EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q WHERE q.id_carcaca_pesagem = c.id_carcaca_pesagem AND "
           "q.banda = 1) "
           "AND NOT EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q WHERE q.id_carcaca_pesagem = c.id_carcaca_pesagem AND "
           "q.banda = 2)";
    // The repeat has to be of the same slaughter and band, still valid, and later than the
    // reversal, not merely later than the first quartering.
    QTest::newRow("reversed quartering done again")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio q WHERE q.data_estorno IS NOT NULL AND EXISTS "
           "(SELECT 1 FROM tulmo_pcp.quarteio o WHERE o.id_registro_abate = q.id_registro_abate "
           "AND o.banda = q.banda AND o.data_estorno IS NULL AND o.data_movimentacao > q.data_estorno)";
    QTest::newRow("reversed quartering left so")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio q WHERE q.data_estorno IS NOT NULL AND NOT EXISTS "
           "(SELECT 1 FROM tulmo_pcp.quarteio o WHERE o.id_registro_abate = q.id_registro_abate "
           "AND o.banda = q.banda AND o.data_estorno IS NULL)";
    QTest::newRow("product not CCO") << "SELECT COUNT(*) FROM tulmo_pcp.quarteio q JOIN tulmo_ven.produto p "
                                        "ON p.sequencial_produto = q.sequencial_produto WHERE p.tipo_classificacao <> "
                                        "'CCO' AND q.data_estorno IS NULL";
    QTest::newRow("entry lot with two deboning weighings")
        << "SELECT COUNT(*) FROM (SELECT id_lote_entrada FROM tulmo_pec.pesagem_desossa "
           "GROUP BY id_lote_entrada HAVING COUNT(*) = 2) x";
    QTest::newRow("entry lot with one deboning weighing")
        << "SELECT COUNT(*) FROM (SELECT id_lote_entrada FROM tulmo_pec.pesagem_desossa "
           "GROUP BY id_lote_entrada HAVING COUNT(*) = 1) x";
    QTest::newRow("assigned entry lot not shipped")
        << "SELECT COUNT(*) FROM tulmo_pcp.lote_entrada WHERE id_item_pedido_lote IS NOT NULL AND expedido = 0";
    QTest::newRow("entry lot shipped")
        << "SELECT COUNT(*) FROM tulmo_pcp.lote_entrada WHERE id_item_pedido_lote IS NOT NULL AND expedido = 1";
    // In stock means neither way out was taken: no order item is assigned and no deboning weighing
    // exists.
    QTest::newRow("entry lot in stock")
        << "SELECT COUNT(*) FROM tulmo_pcp.lote_entrada v WHERE v.id_item_pedido_lote IS NULL AND NOT EXISTS "
           "(SELECT 1 FROM tulmo_pec.pesagem_desossa d WHERE d.id_lote_entrada = v.id_lote_entrada)";
    // The join makes sure that the order has at least one lot, so the case can turn up in a report
    // on slaughtered lots and not just in an unused order.
    QTest::newRow("order without company")
        << "SELECT COUNT(*) FROM tulmo_pec.ordem_compra_gado o JOIN tulmo_pec.lote_abate l "
           "ON l.id_ordem_compra_gado = o.id_ordem_compra_gado WHERE o.codigo_empresa IS NULL";
    // Orders with no company are not counted, as a comparison with NULL is not true; the row
    // before covers those.
    QTest::newRow("order on another company's line")
        << "SELECT COUNT(*) FROM tulmo_pec.ordem_compra_gado o JOIN tulmo_pcp.linha_producao l "
           "ON l.id_linha_producao = o.id_linha_producao WHERE o.codigo_empresa <> l.codigo_empresa";
    QTest::newRow("slaughter of another company than its order")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate r JOIN tulmo_pec.lote_abate l ON l.id_lote_abate = "
           "r.id_lote_abate "
           "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = l.id_ordem_compra_gado "
           "WHERE r.codigo_empresa <> o.codigo_empresa";
    // The grouping is by order, so the lots counted here share both their number and the order
    // they hang from.
    QTest::newRow("two lots with one number, day and company")
        << "SELECT COUNT(*) FROM (SELECT l.numero_lote, l.id_ordem_compra_gado FROM tulmo_pec.lote_abate l "
           "GROUP BY l.numero_lote, l.id_ordem_compra_gado HAVING COUNT(*) > 1) x";
    // Shows that a day and a lot number are not enough to tell lots apart: the same pair must
    // occur under at least two companies.
    QTest::newRow("lot number repeated across companies")
        << "SELECT COUNT(*) FROM (SELECT r.data_abate, l.numero_lote FROM tulmo_pec.registro_abate r "
           "JOIN tulmo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate "
           "GROUP BY r.data_abate, l.numero_lote HAVING COUNT(DISTINCT r.codigo_empresa) > 1) x";
    // Asking for band 2 proves that a second half went through quartering, which a singly weighed
    // carcass cannot offer.
    QTest::newRow("band-weighed species quartered")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio q JOIN tulmo_pec.carcaca_pesagem c "
           "ON c.id_carcaca_pesagem = q.id_carcaca_pesagem JOIN tulmo_pec.especie_gado e "
           "ON e.id_especie_gado = c.id_especie_gado WHERE e.pesagem = 'B' AND q.banda = 2";
    QTest::newRow("single-weighed species quartered")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio q JOIN tulmo_pec.carcaca_pesagem c "
           "ON c.id_carcaca_pesagem = q.id_carcaca_pesagem JOIN tulmo_pec.especie_gado e "
           "ON e.id_especie_gado = c.id_especie_gado WHERE e.pesagem = 'U' AND e.etiqueta_quarteio = 'U'";
    QTest::newRow("species without weighing mode weighed")
        << "SELECT COUNT(*) FROM tulmo_pec.carcaca_pesagem c JOIN tulmo_pec.especie_gado e "
           "ON e.id_especie_gado = c.id_especie_gado WHERE e.pesagem IS NULL";
    QTest::newRow("weighed singly without quartering-label mode")
        << "SELECT COUNT(*) FROM tulmo_pec.carcaca_pesagem c JOIN tulmo_pec.especie_gado e "
           "ON e.id_especie_gado = c.id_especie_gado WHERE e.pesagem = 'U' AND e.etiqueta_quarteio IS NULL";
    QTest::newRow("label positions of other types")
        << "SELECT COUNT(*) FROM tulmo.v_posicao_etiqueta WHERE NOT (tipo = 'G' AND operacao = 'E')";
    // SQLite keeps these dates as text, so a pattern can test the time: '2025-03-04 06:30:00' is
    // counted and '2025-03-04 00:00:00' is not.
    QTest::newRow("quartering after midnight of a later day")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio WHERE data_movimentacao NOT LIKE '% 00:00:00'";

    // What a trace of one lot, or of a supplier's or a farm's lots, shows.
    auto lotWith = [](const QString &entryLot) {
        // Gives a condition that holds when the lot has a valid quartering whose entry lot meets
        // the one passed in. The text relies on names: the statement around it must call
        // lote_abate l, and the condition passed in refers to the entry lot as v.
        return QStringLiteral("EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q JOIN tulmo_pec.registro_abate r "
                              "ON r.id_registro_abate = q.id_registro_abate JOIN tulmo_pcp.lote_entrada v "
                              "ON v.id_lote_entrada = q.id_lote_entrada WHERE r.id_lote_abate = l.id_lote_abate "
                              "AND q.data_estorno IS NULL AND %1)")
            .arg(entryLot);
    };
    // Counts the deboning weighings of the entry lot v, so it makes sense only inside a condition
    // given to lotWith.
    const QString debonings = QStringLiteral("(SELECT COUNT(*) FROM tulmo_pec.pesagem_desossa d "
                                             "WHERE d.id_lote_entrada = v.id_lote_entrada)");
    // One lot must show everything at once: a quarter in stock, one deboned once, one deboned
    // twice, one shipped, one assigned but not shipped, and a reversal. Different quarters may
    // meet the different conditions. The reversal is written out because lotWith accepts only
    // quarterings that were not reversed.
    QTest::newRow("lot with quarters in every state and a reversal")
        << QStringLiteral("SELECT COUNT(*) FROM tulmo_pec.lote_abate l WHERE %1 AND %2 AND %3 AND %4 AND %5 AND "
                          "EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q JOIN tulmo_pec.registro_abate r "
                          "ON r.id_registro_abate = q.id_registro_abate WHERE r.id_lote_abate = l.id_lote_abate "
                          "AND q.data_estorno IS NOT NULL)")
               .arg(lotWith(QStringLiteral("v.id_item_pedido_lote IS NULL AND %1 = 0").arg(debonings)),
                    lotWith(QStringLiteral("%1 = 1").arg(debonings)), lotWith(QStringLiteral("%1 = 2").arg(debonings)),
                    lotWith(QStringLiteral("v.id_item_pedido_lote IS NOT NULL AND v.expedido = 1")),
                    lotWith(QStringLiteral("v.id_item_pedido_lote IS NOT NULL AND v.expedido = 0")));
    // Compares a supplier's distinct slaughter days with those of the whole plant, so the
    // statement itself needs no fixed number of days. In this plant a supplier and farm must
    // appear on all three.
    QTest::newRow("supplier with lots on every day")
        << "SELECT COUNT(*) FROM (SELECT o.nome_pecuarista FROM tulmo_pec.ordem_compra_gado o "
           "JOIN tulmo_pec.lote_abate l ON l.id_ordem_compra_gado = o.id_ordem_compra_gado "
           "JOIN tulmo_pec.registro_abate r ON r.id_lote_abate = l.id_lote_abate "
           "GROUP BY o.nome_pecuarista, o.propriedade_rural HAVING COUNT(DISTINCT r.data_abate) = "
           "(SELECT COUNT(DISTINCT data_abate) FROM tulmo_pec.registro_abate)) x";
    // The division is between integers, so line ids 3, 4 and 5 all give 1 and fall into one group.
    // The join yields one row per lot, so the last condition asks for at least three lots, from
    // two or more suppliers.
    QTest::newRow("farm with lots of several suppliers")
        << "SELECT COUNT(*) FROM (SELECT o.propriedade_rural FROM tulmo_pec.ordem_compra_gado o "
           "JOIN tulmo_pec.lote_abate l ON l.id_ordem_compra_gado = o.id_ordem_compra_gado "
           "GROUP BY o.id_linha_producao / 3, o.propriedade_rural HAVING COUNT(DISTINCT o.nome_pecuarista) > 1 "
           "AND COUNT(*) > 2) x";
    // Records a trace lists as inconsistent.
    QTest::newRow("entry lot labelled for a lot and deboned, never quartered")
        << "SELECT COUNT(*) FROM tulmo_pcp.lote_entrada v JOIN tulmo.posicao_etiqueta p ON p.id = v.id_lote_entrada "
           "AND p.tipo = 'Q' WHERE NOT EXISTS (SELECT 1 FROM tulmo_pcp.quarteio q WHERE q.id_lote_entrada = "
           "v.id_lote_entrada) AND EXISTS (SELECT 1 FROM tulmo_pec.pesagem_desossa d WHERE d.id_lote_entrada = "
           "v.id_lote_entrada)";
    // The halves quartered against the quarters shipped or deboned, per lot
    // and species, as the report counts them with a base date after all.
    QTest::newRow("more quarters gone out than halves quartered")
        << "SELECT COUNT(*) FROM (SELECT c.id_lote_abate FROM tulmo_pcp.quarteio q "
           "JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = q.id_carcaca_pesagem "
           "JOIN tulmo_ven.produto p ON p.sequencial_produto = q.sequencial_produto "
           "JOIN tulmo_pcp.lote_entrada v ON v.id_lote_entrada = q.id_lote_entrada "
           "GROUP BY c.id_lote_abate, c.id_especie_gado "
           "HAVING COUNT(DISTINCT q.id_registro_abate * 2 + q.banda) < SUM(CASE WHEN q.data_estorno IS NULL "
           "AND p.tipo_classificacao = 'CCO' AND (v.expedido = 1 OR EXISTS (SELECT 1 FROM tulmo_pec.pesagem_desossa "
           "d WHERE d.id_lote_entrada = v.id_lote_entrada)) THEN 1 ELSE 0 END)) x";
}

void TestDemoPlant::holdsEveryCaseOfTheRecallReport()
{
    QFETCH(QString, sql);
    // Each seed must show the case by itself, and the message names the seed and the statement,
    // enough to repeat the query by hand.
    for (quint32 seed : kSeeds) {
        const qint64 n = count(filledSqlite(seed), sql);
        QVERIFY2(n > 0, qPrintable(QStringLiteral("seed %1: %2 gave %3").arg(seed).arg(sql).arg(n)));
    }
}

// Each statement counts rows that break a rule of the plant's life; all must
// be 0 but for the one record of each kind the plant breaks it with on
// purpose, for a trace to list.
void TestDemoPlant::rowsAreConsistent_data()
{
    QTest::addColumn<QString>("sql");
    // The number is matched exactly, not as an upper limit, so the test also fails when a
    // deliberate exception disappears from the plant.
    QTest::addColumn<int>("onPurpose");
    // Comparing the number of labels with 1 catches a missing label and a duplicate alike.
    QTest::newRow("weighed carcass without exactly one G/E label")
        << "SELECT COUNT(*) FROM tulmo_pec.carcaca_pesagem c WHERE (SELECT COUNT(*) FROM tulmo.posicao_etiqueta p "
           "WHERE p.tipo = 'G' AND p.operacao = 'E' AND p.id = c.id_carcaca_pesagem) <> 1"
        << 0;
    // The label carries the weight of the whole carcass, so a missing second half counts as 0.
    // Halves of 120.4 and 118.6 kg allow a label of 239.03 but not one of 239.10. The quantity is
    // 1 only for mode 'U'; a species without a mode falls to the ELSE and needs 2.
    QTest::newRow("G/E label disagreeing with its carcass and slaughter")
        << "SELECT COUNT(*) FROM tulmo.posicao_etiqueta p JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = "
           "p.id "
           "JOIN tulmo_pec.registro_abate r ON r.id_carcaca_pesagem = c.id_carcaca_pesagem "
           "JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = c.id_especie_gado "
           "JOIN tulmo_pec.lote_abate l ON l.id_lote_abate = c.id_lote_abate "
           "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = l.id_ordem_compra_gado "
           "WHERE p.tipo = 'G' AND p.operacao = 'E' AND (ABS(p.peso - c.peso1 - COALESCE(c.peso2, 0)) > 0.05 "
           "OR p.quantidade <> CASE WHEN e.pesagem = 'U' THEN 1 ELSE 2 END OR p.data_abate <> r.data_abate "
           "OR p.id_lote_abate <> c.id_lote_abate OR p.numero_lote <> l.numero_lote "
           "OR p.id_especie_gado <> c.id_especie_gado OR p.id_linha_producao <> o.id_linha_producao)"
        << 0;
    QTest::newRow("carcass disagreeing with its slaughter record")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate r JOIN tulmo_pec.carcaca_pesagem c "
           "ON c.id_carcaca_pesagem = r.id_carcaca_pesagem "
           "WHERE c.id_lote_abate <> r.id_lote_abate OR c.id_especie_gado <> r.id_especie"
        << 0;
    // A species without a weighing mode is held to the rules for two halves, because COALESCE
    // turns its NULL into 'B'. BETWEEN includes its ends, so exactly 100 or 175 kg is allowed.
    QTest::newRow("half weight outside 100-175 kg or second half of a single carcass")
        << "SELECT COUNT(*) FROM tulmo_pec.carcaca_pesagem c JOIN tulmo_pec.especie_gado e "
           "ON e.id_especie_gado = c.id_especie_gado WHERE (e.pesagem = 'U' AND c.peso2 IS NOT NULL) "
           "OR (COALESCE(e.pesagem, 'B') <> 'U' AND (c.peso1 NOT BETWEEN 100 AND 175 OR c.peso2 NOT BETWEEN 100 AND "
           "175))"
        << 0;
    QTest::newRow("slaughter dated with a time of day")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate WHERE data_abate NOT LIKE '% 00:00:00'" << 0;
    // The dates compare as text. '2025-03-03 00:00:00' sorts after its own shorter beginning, so
    // the first day passes, and the upper limit needs the time written out for the last day to
    // pass too.
    QTest::newRow("slaughter outside the three days")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate WHERE data_abate < '2025-03-03' OR data_abate > '2025-03-05 "
           "00:00:00'"
        << 0;
    QTest::newRow("day without exactly 40 heads")
        << "SELECT COUNT(*) FROM (SELECT data_abate FROM tulmo_pec.registro_abate GROUP BY data_abate "
           "HAVING COUNT(*) <> 40) x"
        << 0;
    // Two comparisons are needed to prove 1 to N for positive numbers: 1, 2, 4 has a maximum of 4
    // but three entries, while 1, 1, 3 has matching totals and only two distinct values.
    // Slaughters without a sequence are left out of the counts. An order without a company is
    // counted under the company of its production line.
    QTest::newRow("sequences of a company-day not 1..N")
        << "SELECT COUNT(*) FROM (SELECT r.data_abate, COALESCE(o.codigo_empresa, lp.codigo_empresa) "
           "FROM tulmo_pec.registro_abate r JOIN tulmo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate "
           "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = l.id_ordem_compra_gado "
           "JOIN tulmo_pcp.linha_producao lp ON lp.id_linha_producao = o.id_linha_producao "
           "GROUP BY r.data_abate, COALESCE(o.codigo_empresa, lp.codigo_empresa) "
           "HAVING MAX(r.sequencia_abate) <> COUNT(r.sequencia_abate) "
           "OR COUNT(DISTINCT r.sequencia_abate) <> COUNT(r.sequencia_abate)) x"
        << 0;
    // datetime() is SQLite's own function and returns the same text form as the stored dates, so
    // the two compare correctly. A slaughter on '2025-03-03 00:00:00' may be quartered from
    // '2025-03-04 00:00:00' on.
    QTest::newRow("quartering less than a day after slaughter or of a missing band")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio q JOIN tulmo_pec.registro_abate r "
           "ON r.id_registro_abate = q.id_registro_abate JOIN tulmo_pec.carcaca_pesagem c "
           "ON c.id_carcaca_pesagem = q.id_carcaca_pesagem "
           "WHERE q.data_movimentacao < datetime(r.data_abate, '+1 day') "
           "OR c.id_carcaca_pesagem <> r.id_carcaca_pesagem OR (q.banda = 2 AND c.peso2 IS NULL)"
        << 0;
    // Quarterings that were never reversed have a NULL here and are not counted. A reversal at the
    // very moment of its quartering does break the rule.
    QTest::newRow("reversal before its quartering")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio WHERE data_estorno <= data_movimentacao" << 0;
    // The one exception is the entry lot that was labelled and deboned without ever being
    // quartered.
    QTest::newRow("entry lot not made by exactly one quartering")
        << "SELECT COUNT(*) FROM tulmo_pcp.lote_entrada v WHERE (SELECT COUNT(*) FROM tulmo_pcp.quarteio q "
           "WHERE q.id_lote_entrada = v.id_lote_entrada) <> 1"
        << 1;
    // A quarter may weigh as much as its band but not more, and the band decides which of the two
    // weights is the limit.
    QTest::newRow("entry lot heavier than its band")
        << "SELECT COUNT(*) FROM tulmo_pcp.lote_entrada v JOIN tulmo_pcp.quarteio q ON q.id_lote_entrada = "
           "v.id_lote_entrada "
           "JOIN tulmo_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = q.id_carcaca_pesagem "
           "WHERE v.peso > CASE q.banda WHEN 1 THEN c.peso1 ELSE c.peso2 END OR v.quantidade <> 1"
        << 0;
    // The order item has its own weight, which must differ from the entry lot's by at most 2
    // percent: for 100 kg, anything from 98 to 102 except 100 itself. The last condition keeps one
    // item from serving two entry lots.
    QTest::newRow("order item weighing the same as its entry lot, or shared")
        << "SELECT COUNT(*) FROM tulmo_pcp.lote_entrada v JOIN tulmo_ven.item_pedido_lote i "
           "ON i.id_item_pedido_lote = v.id_item_pedido_lote WHERE i.peso = v.peso OR ABS(i.peso - v.peso) > 0.02 * "
           "v.peso "
           "OR (SELECT COUNT(*) FROM tulmo_pcp.lote_entrada w WHERE w.id_item_pedido_lote = v.id_item_pedido_lote) <> "
           "1"
        << 0;
    // The join finds only reversed quarterings that still point to an entry lot, so the exception
    // here is the same record that the "still holding an entry lot" rule lets through.
    QTest::newRow("reversed entry lot going on")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio q JOIN tulmo_pcp.lote_entrada v ON v.id_lote_entrada = "
           "q.id_lote_entrada "
           "WHERE q.data_estorno IS NOT NULL AND (v.id_item_pedido_lote IS NOT NULL OR EXISTS "
           "(SELECT 1 FROM tulmo_pec.pesagem_desossa d WHERE d.id_lote_entrada = v.id_lote_entrada))"
        << 1;
    // Deboning and sale exclude each other for an entry lot, and a deboning at the same moment as
    // the quartering already counts as too early.
    QTest::newRow("deboning before quartering, or of a sold entry lot")
        << "SELECT COUNT(*) FROM tulmo_pec.pesagem_desossa d JOIN tulmo_pcp.quarteio q ON q.id_lote_entrada = "
           "d.id_lote_entrada "
           "JOIN tulmo_pcp.lote_entrada v ON v.id_lote_entrada = d.id_lote_entrada "
           "WHERE d.data_movimento <= q.data_movimentacao OR v.id_item_pedido_lote IS NOT NULL"
        << 0;
    // The inner joins follow the whole chain from lot to order to production line, plus species
    // and company. A single missing link leaves the subquery empty, and the record is reported.
    QTest::newRow("slaughter record pointing nowhere")
        << "SELECT COUNT(*) FROM tulmo_pec.registro_abate r WHERE NOT EXISTS (SELECT 1 FROM tulmo_pec.lote_abate l "
           "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = l.id_ordem_compra_gado "
           "JOIN tulmo_pcp.linha_producao lp ON lp.id_linha_producao = o.id_linha_producao "
           "JOIN tulmo_pec.especie_gado e ON e.id_especie_gado = r.id_especie "
           "JOIN tulmo_fis.empresa em ON em.codigo_empresa = r.codigo_empresa "
           "WHERE l.id_lote_abate = r.id_lote_abate)"
        << 0;
    QTest::newRow("reversed quartering still holding an entry lot")
        << "SELECT COUNT(*) FROM tulmo_pcp.quarteio WHERE data_estorno IS NOT NULL AND id_lote_entrada IS NOT NULL"
        << 1;
    // This one doubled band is the kind of record that lets more quarters go out than there are
    // halves.
    QTest::newRow("band quartered twice, not reversed")
        << "SELECT COUNT(*) FROM (SELECT id_registro_abate FROM tulmo_pcp.quarteio WHERE data_estorno IS NULL "
           "GROUP BY id_registro_abate, banda HAVING COUNT(*) > 1) x"
        << 1;
}

void TestDemoPlant::rowsAreConsistent()
{
    QFETCH(QString, sql);
    QFETCH(int, onPurpose);
    for (quint32 seed : kSeeds) {
        const qint64 n = count(filledSqlite(seed), sql);
        QVERIFY2(n == onPurpose, qPrintable(QStringLiteral("seed %1: %2 gave %3").arg(seed).arg(sql).arg(n)));
    }
}

// Reads the logos back from the shared plant, which also shows that the bytes survived storage in
// the database.
void TestDemoPlant::logosAreBitmaps()
{
    QSqlQuery q(filledSqlite());
    QVERIFY(q.exec(QStringLiteral("SELECT codigo_empresa, razao_social, logotipo FROM tulmo_fis.empresa "
                                  "ORDER BY codigo_empresa")));
    QStringList names;
    while (q.next()) {
        const QByteArray bytes = q.value(2).toByteArray();
        // Every BMP file begins with these two letters. Naming the format in the load below keeps
        // Qt from accepting another image type.
        QVERIFY(bytes.startsWith("BM"));
        QImage img;
        QVERIFY(img.loadFromData(bytes, "BMP"));
        QVERIFY(img.width() > 0 && img.height() > 0);
        names << q.value(1).toString();
    }
    // smallPlant leaves the number of companies at its default, which has to be two here. The size
    // is checked first because the next line reads both entries.
    QCOMPARE(names.size(), 2);
    QVERIFY(names.at(0) != names.at(1));
}

void TestDemoPlant::refusesBadOptionsAndFilledDatabases()
{
    QTemporaryDir dir;
    QString error;
    QSqlDatabase db = openSqlitePlant(dir.path(), newConnectionName(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Each set of options spoils a single field of a valid one, so a refusal can only be due to
    // that field.
    DemoOptions noDays = smallPlant();
    noDays.days = 0;
    DemoOptions noHeads = smallPlant();
    noHeads.headsPerDay = 0;
    DemoOptions noCompany = smallPlant();
    noCompany.companies = 0;
    DemoOptions noDate = smallPlant();
    noDate.endDate = QDate();
    for (const DemoOptions &bad : {noDays, noHeads, noCompany, noDate})
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, fill(db, bad));
    // The refusals must leave nothing behind. The same database is filled next, and that works
    // only while it is empty.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tulmo_fis.empresa")), 0);

    fill(db, smallPlant());
    const QStringList before = fingerprint(db);
    try {
        fill(db, smallPlant());
        QFAIL("a filled plant was filled again");
    } catch (const std::runtime_error &e) {
        // Bad options raise the same exception type, so only the text shows that the refusal was
        // about existing data.
        QVERIFY2(QString::fromStdString(e.what()).contains(QStringLiteral("já contém dados")), e.what());
    }
    // The second attempt must not have added or altered anything before it was refused.
    QCOMPARE(fingerprint(db), before);
}

// Uses a database of its own, because the trigger added here would spoil a shared plant.
void TestDemoPlant::failureLeavesTheDatabaseEmpty()
{
    QTemporaryDir dir;
    QString error;
    QSqlDatabase db = openSqlitePlant(dir.path(), newConnectionName(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The second of three days fails half-way through.
    QVERIFY(execAll(db,
                    {QStringLiteral("CREATE TRIGGER tulmo_pec.falha BEFORE INSERT ON registro_abate "
                                    "WHEN NEW.id_registro_abate > 60 BEGIN SELECT RAISE(ABORT, 'disco cheio'); END")},
                    &error));
    // With 40 heads a day and ids counted from 1, the first id above 60 is the 21st head of the
    // second day. By then a complete day has been generated, so the empty tables expected below
    // show that finished days are undone too.
    try {
        fill(db, smallPlant());
        QFAIL("the failing insert went unnoticed");
    } catch (const std::runtime_error &e) {
        // The message has to give both the table being filled and the database's own reason, since
        // either one alone would not explain the failure.
        const QString message = QString::fromStdString(e.what());
        QVERIFY2(message.contains(QStringLiteral("tulmo_pec.registro_abate"))
                     && message.contains(QStringLiteral("disco cheio")),
                 e.what());
    }
    // Covers the reference tables as well as the daily ones. A count that fails gives -1 and does
    // not pass for empty.
    for (const char *table : kTables)
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0);
}

void TestDemoPlant::postgresGetsTheSameRows()
{
    // A failed QCOMPARE inside the lambda returns from the lambda only, and its local objects are
    // still cleaned up on the way out.
    testplant::guarded([&] {
        // Created before the connection guard and so destroyed after it: the connection is closed
        // while the plant's server is still there.
        const auto plant = testplant::create(QStringLiteral("postgres"));
        const QString connection = newConnectionName();
        // Qt wants no handle left when a connection is removed. pg is declared after this guard
        // and is therefore gone before it runs, and the temporary handle used for closing ends
        // with its own statement. Passing false keeps the lookup from opening the connection
        // again.
        auto closeConnection = qScopeGuard([&] {
            QSqlDatabase::database(connection, false).close();
            QSqlDatabase::removeDatabase(connection);
        });
        QSqlDatabase pg = recall::session::openWritableConnection(plant->adminServer, connection);
        fill(pg, smallPlant());
        // Both sides were filled with the default seed 7, so each count and sum must agree once
        // the fingerprint has levelled the engines' different value types.
        QCOMPARE(fingerprint(pg), fingerprint(filledSqlite()));
    });
}

QTEST_MAIN(TestDemoPlant)
#include "tst_demoplant.moc"
