// The recall data query on hand-made plants whose rows were worked out by
// hand, run through a real module session on the embedded SQLite database and
// on PostgreSQL (RECALL_TEST_PG_URI); both must give the same CSV, byte for
// byte.
#include "tests/common/PrivateServer.h"
#include "tests/common/TestPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include "reports/recall/RecallAggregation.h"
#include "reports/recall/RecallCsvWriter.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recalllayout/RecallReportRun.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QBuffer>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

using namespace recall;
using reports::RecallParameters;
using reports::RecallQuery;
using session::SessionError;
using testplant::at;

namespace {

const QVariant null;

// ---------------------------------------------------------------------------
// Plant rows. Slaughter record n has carcass weighing 500 + n.

int carcassOf(int record) { return 500 + record; }

// Companies 1 to 3 with lines 10, 20, 30 and a line 40 without company;
// four species; purchase orders of every kind (one without company, one
// whose line belongs to another company); lots sharing printed numbers and
// one without; products 50 ('CCO') and 51.
void world(testplant::Plant &f)
{
    for (int c = 1; c <= 3; ++c) {
        f.insert("tulmo_fis.empresa", {{"codigo_empresa", c}, {"razao_social", QStringLiteral("Empresa %1").arg(c)}});
        f.insert("tulmo_pcp.linha_producao", {{"id_linha_producao", 10 * c}, {"codigo_empresa", c}});
    }
    f.insert("tulmo_pcp.linha_producao", {{"id_linha_producao", 40}, {"codigo_empresa", null}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 1}, {"descricao", "BOVINO"}, {"pesagem", "B"}, {"etiqueta_quarteio", null}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 2}, {"descricao", "SUÍNO"}, {"pesagem", "U"}, {"etiqueta_quarteio", "U"}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 3}, {"descricao", "OVINO"}, {"pesagem", null}, {"etiqueta_quarteio", null}});
    f.insert("tulmo_pec.especie_gado",
             {{"id_especie_gado", 4}, {"descricao", "CAPRINO"}, {"pesagem", "U"}, {"etiqueta_quarteio", null}});
    const QList<std::tuple<int, int, QVariant>> orders{{100, 10, 1}, {200, 20, 2}, {300, 10, null},
                                                       {400, 20, 1}, {500, 30, 3}, {600, 40, 1}};
    for (const auto &[id, line, company] : orders)
        f.insert("tulmo_pec.ordem_compra_gado",
                 {{"id_ordem_compra_gado", id}, {"id_linha_producao", line}, {"codigo_empresa", company}});
    const QList<std::tuple<int, QVariant, int>> lots{{1000, 7, 100}, {1001, 7, 100},   {2000, 8, 200}, {2001, 7, 200},
                                                     {3000, 9, 300}, {4000, 10, 400},  {5000, 7, 500}, {7, 70, 100},
                                                     {6000, 7, 600}, {6001, null, 100}};
    for (const auto &[id, number, order] : lots)
        f.insert("tulmo_pec.lote_abate",
                 {{"id_lote_abate", id}, {"numero_lote", number}, {"id_ordem_compra_gado", order}});
    f.insert("tulmo_ven.produto", {{"sequencial_produto", 50}, {"descricao", "QUARTO"}, {"tipo_classificacao", "CCO"}});
    f.insert("tulmo_ven.produto", {{"sequencial_produto", 51}, {"descricao", "MIUDO"}, {"tipo_classificacao", "MIU"}});
}

struct Record {
    int id;
    const char *when;
    QVariant sequence;
    int lot;
    int species;
    QVariant company;
    QVariant reason = null;
};

// A slaughter record without carcass weighing.
void unweighed(testplant::Plant &f, const Record &r)
{
    f.insert("tulmo_pec.registro_abate", {{"id_registro_abate", r.id},
                                          {"data_abate", at(r.when)},
                                          {"sequencia_abate", r.sequence},
                                          {"id_carcaca_pesagem", null},
                                          {"id_especie", r.species},
                                          {"id_lote_abate", r.lot},
                                          {"codigo_empresa", r.company},
                                          {"motivo_desclassificacao", r.reason}});
}

// A slaughter record pointing at carcass weighing 500 + id; the weighing
// itself is written only when weights are given.
void weighed(testplant::Plant &f, const Record &r, std::optional<std::pair<QVariant, QVariant>> weights)
{
    f.insert("tulmo_pec.registro_abate", {{"id_registro_abate", r.id},
                                          {"data_abate", at(r.when)},
                                          {"sequencia_abate", r.sequence},
                                          {"id_carcaca_pesagem", carcassOf(r.id)},
                                          {"id_especie", r.species},
                                          {"id_lote_abate", r.lot},
                                          {"codigo_empresa", r.company},
                                          {"motivo_desclassificacao", r.reason}});
    if (weights)
        f.insert("tulmo_pec.carcaca_pesagem", {{"id_carcaca_pesagem", carcassOf(r.id)},
                                               {"id_lote_abate", r.lot},
                                               {"id_especie_gado", r.species},
                                               {"peso1", weights->first},
                                               {"peso2", weights->second}});
}

// A label position of a record's carcass.
void label(testplant::Plant &f, int id, int record, const char *when, int species, int line, int lot, int number,
           QVariant weight, QVariant quantity, const char *type = "G", const char *operation = "E")
{
    f.insert("tulmo.posicao_etiqueta", {{"id_posicao_etiqueta", id},
                                        {"tipo", type},
                                        {"operacao", operation},
                                        {"id", carcassOf(record)},
                                        {"data_abate", at(when)},
                                        {"id_especie_gado", species},
                                        {"id_linha_producao", line},
                                        {"id_lote_abate", lot},
                                        {"numero_lote", number},
                                        {"peso", weight},
                                        {"quantidade", quantity}});
}

struct Quartering {
    int id;
    int record;
    int band;
    const char *when;
    QVariant entryLot = null;
    int product = 50;
    QVariant reversed = null;
    std::optional<int> carcass = std::nullopt; // default: the record's
};

void quartering(testplant::Plant &f, const Quartering &q)
{
    f.insert("tulmo_pcp.quarteio",
             {{"id_quarteio", q.id},
              {"id_lote_entrada", q.entryLot},
              {"id_registro_abate", q.record},
              {"id_carcaca_pesagem", q.carcass.value_or(carcassOf(q.record))},
              {"banda", q.band},
              {"sequencial_produto", q.product},
              {"data_movimentacao", at(q.when)},
              {"data_estorno", q.reversed.isNull() ? null : QVariant(at(q.reversed.toByteArray().constData()))}});
}

// An entry lot, with its sales-order lot item when `item` is given.
void entryLot(testplant::Plant &f, int id, QVariant weight, QVariant quantity, QVariant shipped,
              std::optional<std::pair<int, QVariant>> item = std::nullopt)
{
    if (item)
        f.insert("tulmo_ven.item_pedido_lote", {{"id_item_pedido_lote", item->first}, {"peso", item->second}});
    f.insert("tulmo_pcp.lote_entrada", {{"id_lote_entrada", id},
                                        {"id_item_pedido_lote", item ? QVariant(item->first) : null},
                                        {"peso", weight},
                                        {"quantidade", quantity},
                                        {"expedido", shipped}});
}

void deboning(testplant::Plant &f, int id, int entry, QVariant weight, const char *when)
{
    f.insert("tulmo_pec.pesagem_desossa",
             {{"id_pesagem_desossa", id}, {"id_lote_entrada", entry}, {"peso", weight}, {"data_movimento", at(when)}});
}

// ---------------------------------------------------------------------------
// Expected rows.

const std::map<int, QString> kSpecies{{1, QStringLiteral("BOVINO")},
                                      {2, QStringLiteral("SUÍNO")},
                                      {3, QStringLiteral("OVINO")},
                                      {4, QStringLiteral("CAPRINO")}};

// One expected row: its keys and the columns worked out by hand. Measures not
// named are 0; the balances, echoes and copies not named follow from the
// named values by the report's rules.
struct Row {
    const char *day;
    QVariant company;
    QVariant lotNumber;
    int species;
    QVariantMap values;
    QVariant sequence = null;
};

double round6(double v) { return std::round(v * 1e6) / 1e6; }

QVariant orZero(const QVariant &v) { return v.isNull() ? QVariant(0.0) : v; }

QVariant minus(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return null;
    return round6(a.toDouble() - b.toDouble());
}

QStringList expectedFields(const Row &row, const RecallParameters &p, const QString &user)
{
    QVariantMap v;
    const QDateTime day = at(row.day);
    for (const char *m : {"PESO_ABATE", "QTDE_ABATE", "QTDE_CABECAS", "PESO_PRODUCAO", "QTDE_PRODUCAO", "QTDE_EXPEDIDO",
                          "PESO_EXPEDIDO", "PESO_DESOSSA", "QTDE_DESOSSA", "PESO_QUEBRA", "PESO_ABATE_QUARTEADO",
                          "QTDE_ABATE_QUARTEADO", "QUANTIDADE_NAO_QUARTEADO", "PESO_NAO_QUARTEADO"})
        v[m] = 0.0;
    for (auto it = row.values.cbegin(); it != row.values.cend(); ++it)
        v[it.key()] = it.value();
    auto d = [&](const char *c) { return orZero(v.value(c)).toDouble(); };
    auto setDefault = [&](const char *c, const QVariant &value) {
        if (!row.values.contains(c))
            v[c] = value;
    };
    setDefault("SALDO_QTDE_QUARTOS", round6(d("QTDE_ABATE_QUARTEADO") - d("QTDE_DESOSSA") - d("QTDE_EXPEDIDO")));
    setDefault("SALDO_PESO_QUARTOS",
               round6(d("PESO_ABATE_QUARTEADO") - d("PESO_DESOSSA") - d("PESO_EXPEDIDO") + d("PESO_QUEBRA")));
    setDefault("DESC_PESO_ABATE_QUARTEADO", v.value("PESO_ABATE_QUARTEADO"));
    setDefault("SIF", day.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("ØØØØ"));
    setDefault("SALDO_PESO_ABATE", minus(v.value("PESO_ABATE"), v.value("PESO_ABATE_QUARTEADO")));
    setDefault("SALDO_QTDE_ABATE", minus(v.value("QTDE_ABATE"), v.value("QTDE_ABATE_QUARTEADO")));
    setDefault("SALDO_PESO_ABATE_GERAL", minus(v.value("PESO_ABATE"), v.value("PESO_PRODUCAO")));
    setDefault("SALDO_QTDE_ABATE_GERAL", minus(v.value("QTDE_ABATE"), v.value("QTDE_PRODUCAO")));
    v["DATA_ABATE"] = day;
    v["ID_ESPECIE_GADO"] = double(row.species);
    v["DESCRICAO_ESPECIE"] = kSpecies.at(row.species);
    v["P_DATA_BASE"] = p.dataBase.startOfDay();
    v["P_DATA_INICIAL"] = p.dataInicial.startOfDay();
    v["P_DATA_FINAL"] = p.dataFinal.startOfDay();
    v["USUARIO"] = user;
    v["CODIGO_EMPRESA"] = row.company;
    v["NUMERO_LOTE"] = row.lotNumber;
    v["DESCRICAO_LOTE"] = row.lotNumber;
    v["SEQUENCIA_ABATE"] = row.sequence;
    v["CORTE_PESO_ABATE"] = v.value("PESO_PRODUCAO");
    v["CORTE_QTDE_ABATE"] = v.value("QTDE_PRODUCAO");

    QStringList fields;
    for (const QString &c : RecallQuery::columnNames())
        fields << reports::RecallCsvWriter::field(v.value(c));
    return fields;
}

RecallParameters params(const char *first, const char *last, const char *base)
{
    RecallParameters p;
    p.dataInicial = QDate::fromString(QLatin1String(first), Qt::ISODate);
    p.dataFinal = QDate::fromString(QLatin1String(last), Qt::ISODate);
    p.dataBase = QDate::fromString(QLatin1String(base), Qt::ISODate);
    return p;
}

// The report day of most cases: one slaughter day, base date two days later.
RecallParameters day5() { return params("2024-03-05", "2024-03-05", "2024-03-07"); }

RecallParameters with(RecallParameters p, double company, double lot = 0, double sequence = 0, int split = 0)
{
    p.codigoEmpresa = company;
    p.numeroLote = lot;
    p.sequenciaAbate = sequence;
    p.quebraSequenciaAbate = split;
    return p;
}

// The rows of one query on `lib`, as the CSV writes them: one list of
// fields per row. No source: the backend's own; no parts: by the range.
QList<QStringList> csvRows(session::GlobalLibrary &lib, const RecallParameters &p,
                           std::optional<RecallQuery::Source> source = {}, int parts = 0)
{
    RecallQuery q;
    if (source)
        q.setSource(*source);
    q.setParts(parts);
    q.setParameters(p);
    q.open(lib);
    QList<QStringList> rows;
    while (q.next())
        rows << reports::RecallCsvWriter::fields(q.row());
    return rows;
}

// The CSV of one query on `lib`, header and rows, as the report writes it.
// No source: the backend's own.
QByteArray csvText(session::GlobalLibrary &lib, const RecallParameters &p,
                   std::optional<RecallQuery::Source> source = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    reports::RecallCsvWriter writer(&buffer);
    writer.writeHeader(RecallQuery::columnNames());
    RecallQuery q;
    if (source)
        q.setSource(*source);
    q.setParameters(p);
    q.open(lib);
    while (q.next())
        writer.writeRow(q.row());
    return buffer.data();
}

// Runs `body` on a thread with an admin connection of its own to the plant
// `adminServer`; false when the connection could not be had.
bool withAdminConnection(const QString &adminServer, const std::function<void(QSqlDatabase &)> &body)
{
    const QString name = testplant::uniqueName(QStringLiteral("admin_"));
    bool opened = false;
    try {
        QSqlDatabase db = session::openWritableConnection(adminServer, name);
        opened = true;
        body(db);
        db.close();
    } catch (const SessionError &) {
    }
    QSqlDatabase::removeDatabase(name);
    return opened;
}

// The sum of a numeric column over the rows of one query on `lib`.
double columnSum(session::GlobalLibrary &lib, const RecallParameters &p, const char *column)
{
    RecallQuery q;
    q.setParameters(p);
    q.open(lib);
    double sum = 0;
    while (q.next())
        sum += q.value(QLatin1String(column)).toDouble();
    return sum;
}

using Build = std::function<void(testplant::Plant &)>;

struct Case {
    QString name;
    RecallParameters parameters;
    QList<Row> rows;
};

} // namespace

class TstRecallQuery : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    std::map<QString, std::unique_ptr<testplant::Plant>> m_plants;
    std::unique_ptr<session::GlobalLibrary> m_session;
    QString m_sessionBackend;
    // Each backend's CSVs of demoPlantReport, for the comparison after it.
    std::map<QString, QList<QByteArray>> m_demoCsv;

    testplant::Plant &plant(const QString &backend)
    {
        auto &p = m_plants[backend];
        if (!p)
            p = testplant::create(backend, testplant::processLogin(QStringLiteral("rq_q")));
        return *p;
    }

    // The module's session on the backend's plant, as the host opens it.
    session::GlobalLibrary &session(const QString &backend)
    {
        if (m_sessionBackend != backend || !m_session) {
            m_session.reset();
            auto s = std::make_unique<session::GlobalLibrary>();
            plant(backend).configure(*s, QStringLiteral("0"));
            s->open();
            m_session = std::move(s);
            m_sessionBackend = backend;
        }
        return *m_session;
    }

    // The rows as the CSV writes them, one list of fields per row.
    QList<QStringList> run(const QString &backend, const RecallParameters &p,
                           std::optional<RecallQuery::Source> source = {})
    {
        return csvRows(session(backend), p, source);
    }

    // A plant filled by recall-db demo (`demoArgs`: days, heads, seed) on
    // `backend`, and the module session `lib` opened on it as the module
    // would be. Throws SessionError.
    std::unique_ptr<testplant::Plant> demoPlant(const QString &backend, const QString &tag, const QStringList &demoArgs,
                                                session::GlobalLibrary &lib)
    {
        auto f = testplant::create(backend, testplant::processLogin(QStringLiteral("rq_") + tag));
        f->fillWithDemo(QStringLiteral(RECALL_DB_BIN), demoArgs);
        m_session.reset(); // one module session at a time
        m_sessionBackend.clear();
        f->configure(lib, QStringLiteral("0"));
        lib.open();
        return f;
    }

    // Builds the plant on the backend of the test's row (addBackendRows),
    // runs every case from both row sources (the statement and the
    // program's sums) and compares each row with the hand-made one: a rule
    // wrong in either path fails.
    void check(const Build &build, const QList<Case> &cases)
    {
        QFETCH(QString, backend);
        const std::pair<RecallQuery::Source, const char *> sources[]{{RecallQuery::Source::Statement, "statement"},
                                                                     {RecallQuery::Source::Program, "program"}};
        try {
            testplant::Plant &f = plant(backend);
            f.clear();
            world(f);
            build(f);
            for (const Case &c : cases)
                for (const auto &[source, sourceName] : sources) {
                    const QList<QStringList> actual = run(backend, c.parameters, source);
                    const QString where = QStringLiteral("%1, %2").arg(QLatin1String(sourceName), c.name);
                    QList<QStringList> expected;
                    for (const Row &r : c.rows)
                        expected << expectedFields(r, c.parameters, f.user);
                    compareRows(where, actual, expected);
                    if (QTest::currentTestFailed())
                        return;
                }
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    static void compareRows(const QString &where, const QList<QStringList> &actual, const QList<QStringList> &expected)
    {
        for (int r = 0; r < std::min(actual.size(), expected.size()); ++r)
            for (int c = 0; c < RecallQuery::columnNames().size(); ++c)
                if (actual[r][c] != expected[r][c])
                    QFAIL(qPrintable(QStringLiteral("%1: row %2, %3: got \"%4\", expected \"%5\"\n  got row: %6")
                                         .arg(where)
                                         .arg(r + 1)
                                         .arg(RecallQuery::columnNames()[c], actual[r][c], expected[r][c],
                                              actual[r].join(QLatin1Char(',')))));
        if (actual.size() != expected.size()) {
            QStringList got;
            for (const QStringList &r : actual)
                got << r.mid(0, 3).join(QLatin1Char(',')) + QStringLiteral(" empresa ") + r[23]
                           + QStringLiteral(" lote ") + r[26];
            QFAIL(qPrintable(QStringLiteral("%1: %2 rows, expected %3:\n  %4")
                                 .arg(where)
                                 .arg(actual.size())
                                 .arg(expected.size())
                                 .arg(got.join(QStringLiteral("\n  ")))));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        testplant::useTestModuleSettings();
    }

    void cleanupTestCase()
    {
        m_session.reset();
        m_plants.clear();
    }

    void columnsAndParameters()
    {
        const QStringList names = RecallQuery::columnNames();
        QCOMPARE(names.size(), 35);
        QCOMPARE(names.first(), QStringLiteral("DATA_ABATE"));
        QCOMPARE(names[18], QStringLiteral("USUARIO"));
        QCOMPARE(names[22], QStringLiteral("SIF"));
        QCOMPARE(names.last(), QStringLiteral("CORTE_QTDE_ABATE"));
        QCOMPARE(RecallQuery::columnIndex(QStringLiteral("desc_peso_abate_quarteado")), 21);
        QCOMPARE(RecallQuery::parameterNames(),
                 (QStringList{"DATA_BASE", "DATA_INICIAL", "DATA_FINAL", "QUEBRASEQUENCIAABATE", "CODIGO_EMPRESA",
                              "NUMERO_LOTE", "SEQUENCIA_ABATE"}));
        // Parameters are bound, never spliced; each first occurs in the
        // declared order.
        for (const char *server : {"planta", "postgresql://localhost/planta"}) {
            const QString text =
                RecallQuery::statementText(*session::backendForServer(QLatin1String(server))).toLower();
            qsizetype last = -1;
            for (const QString &p : RecallQuery::parameterNames()) {
                const qsizetype at = text.indexOf(QLatin1Char(':') + p.toLower());
                QVERIFY2(at > last, qPrintable(p));
                last = at;
            }
        }
    }

    // The statement each backend runs, kept as a file a reviewer reads: a
    // change to the query shows in the diff of reports/recall/expected/.
    void statementMatchesCheckedInFile_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addRow("sqlite") << QStringLiteral("planta");
        QTest::addRow("postgres") << QStringLiteral("postgresql://localhost/planta");
    }
    void statementMatchesCheckedInFile()
    {
        QFETCH(QString, server);
        const QString path = QStringLiteral(RECALL_SOURCE_DIR "/reports/recall/expected/recall-%1.sql")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
        const QByteArray built = RecallQuery::statementText(*session::backendForServer(server)).toUtf8() + '\n';
        QFile file(path);
        if (qEnvironmentVariableIsSet("RECALL_WRITE_EXPECTED_SQL")) {
            QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
            file.write(built);
            return;
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QList<QByteArray> expected = file.readAll().split('\n');
        const QList<QByteArray> actual = built.split('\n');
        for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i)
            if (expected.value(i) != actual.value(i))
                QFAIL(qPrintable(QStringLiteral("%1, line %2:\n  file:  %3\n  built: %4\nIf the change is meant, "
                                                "rewrite the files with RECALL_WRITE_EXPECTED_SQL=1 %5 "
                                                "statementMatchesCheckedInFile and review their diff.")
                                     .arg(path)
                                     .arg(i + 1)
                                     .arg(QString::fromUtf8(expected.value(i)), QString::fromUtf8(actual.value(i)),
                                          QCoreApplication::applicationFilePath())));
    }

    // The aggregate statement's columns and names as the database reports
    // them, on both backends.
    void resultColumnsFromTheServer_data() { testplant::addBackendRows(); }
    void resultColumnsFromTheServer()
    {
        QFETCH(QString, backend);
        try {
            plant(backend).clear();
            RecallQuery q;
            q.setSource(RecallQuery::Source::Statement);
            q.setParameters(day5());
            q.open(session(backend));
            const QSqlRecord record = q.cursor().record();
            QStringList names;
            for (int i = 0; i < record.count(); ++i)
                names << record.fieldName(i);
            QCOMPARE(names, RecallQuery::columnNames());
            QVERIFY(!q.next()); // no data is no error
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Branch 4 alone: label positions of type 'G' and operation 'E'; a
    // band-weighed species counts half its pieces as heads (3 pieces, 1.5
    // heads), a species with PESAGEM missing or 'U' counts the pieces.
    void weighedCarcasses_data() { testplant::addBackendRows(); }
    void weighedCarcasses()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                // No carcass weighings: only the label positions count.
                for (int i = 1; i <= 6; ++i)
                    weighed(f, {i, d, i, 1000, 1, 1}, std::nullopt);
                label(f, 1, 1, d, 1, 10, 1000, 7, 250.5, 3);
                label(f, 2, 2, d, 3, 10, 1000, 7, 100, 2);
                label(f, 3, 3, d, 2, 10, 1000, 7, 90.25, 1);
                label(f, 4, 4, d, 4, 10, 1000, 7, 80, 2);
                label(f, 5, 5, d, 1, 10, 1000, 7, 999, 2, "G", "S"); // not an entry
                label(f, 6, 6, "2024-03-06", 1, 10, 1000, 7, 999, 2); // outside the range
            },
            {{"all",
              day5(),
              {{"2024-03-05", 1, 7, 1, {{"PESO_ABATE", 250.5}, {"QTDE_ABATE", 3}, {"QTDE_CABECAS", 1.5}}},
               {"2024-03-05", 1, 7, 2, {{"PESO_ABATE", 90.25}, {"QTDE_ABATE", 1}, {"QTDE_CABECAS", 1}}},
               {"2024-03-05", 1, 7, 3, {{"PESO_ABATE", 100}, {"QTDE_ABATE", 2}, {"QTDE_CABECAS", 2}}},
               {"2024-03-05", 1, 7, 4, {{"PESO_ABATE", 80}, {"QTDE_ABATE", 2}, {"QTDE_CABECAS", 2}}}}}});
    }

    // Branch 2 alone: one head per record without carcass weighing, only
    // when the record's company is its order's.
    void unweighedHeads_data() { testplant::addBackendRows(); }
    void unweighedHeads()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                unweighed(f, {1, d, 1, 1000, 1, 1});
                unweighed(f, {2, d, 2, 1000, 1, 1});
                unweighed(f, {3, d, 3, 1000, 1, 2}); // order of company 1
                unweighed(f, {4, d, 4, 3000, 1, null}); // order without company
            },
            {{"all", day5(), {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 2}}}}}, {"company 2", with(day5(), 2), {}}});
    }

    // Branches 5 to 8 alone: halves quartered by the base day's midnight or
    // not. A band quartered after that midnight is not quartered yet; 'GX'
    // drops a half only while it is not quartered; a reversed quartering
    // still counts; a single-weighed species has band 1 only; a species with
    // PESAGEM missing, or 'U' without the label mark, is band-weighed.
    void carcassHalves_data() { testplant::addBackendRows(); }
    void carcassHalves()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                weighed(f, {1, d, 1, 1000, 1, 1}, {{120.5, 121.25}});
                quartering(f, {1, 1, 1, "2024-03-06 10:00:00"});
                weighed(f, {2, d, 2, 1000, 1, 1}, {{100, 101}});
                quartering(f, {2, 2, 1, "2024-03-07 00:00:00"});
                quartering(f, {3, 2, 2, "2024-03-07 00:00:01"});
                weighed(f, {3, d, 3, 1000, 1, 1, "GX"}, {{95, 96}});
                weighed(f, {4, d, 4, 1000, 1, 1, "GX"}, {{90, 91}});
                quartering(f, {4, 4, 1, "2024-03-06 10:00:00", null, 51, "2024-03-06 11:00:00"});
                weighed(f, {5, d, 5, 1000, 2, 1}, {{80.5, null}});
                weighed(f, {6, d, 6, 1000, 2, 1}, {{70, 71}});
                quartering(f, {5, 6, 1, "2024-03-05 12:00:00"});
                weighed(f, {7, d, 7, 1000, 3, 1}, {{50, 50.5}});
                quartering(f, {6, 7, 2, "2024-03-06 10:00:00"});
                weighed(f, {8, d, 8, 1000, 4, 1}, {{40, 41}});
            },
            {{"all",
              day5(),
              {{"2024-03-05",
                1,
                7,
                1,
                {{"QTDE_ABATE_QUARTEADO", 3},
                 {"PESO_ABATE_QUARTEADO", 310.5},
                 {"QUANTIDADE_NAO_QUARTEADO", 2},
                 {"PESO_NAO_QUARTEADO", 222.25},
                 {"SALDO_PESO_ABATE", -310.5},
                 {"SALDO_QTDE_ABATE", -3}}},
               {"2024-03-05",
                1,
                7,
                2,
                {{"QTDE_ABATE_QUARTEADO", 1},
                 {"PESO_ABATE_QUARTEADO", 70},
                 {"QUANTIDADE_NAO_QUARTEADO", 1},
                 {"PESO_NAO_QUARTEADO", 80.5}}},
               {"2024-03-05",
                1,
                7,
                3,
                {{"QTDE_ABATE_QUARTEADO", 1},
                 {"PESO_ABATE_QUARTEADO", 50.5},
                 {"QUANTIDADE_NAO_QUARTEADO", 1},
                 {"PESO_NAO_QUARTEADO", 50}}},
               {"2024-03-05", 1, 7, 4, {{"QUANTIDADE_NAO_QUARTEADO", 2}, {"PESO_NAO_QUARTEADO", 81}}}}}});
    }

    // Branch 1 with the halves the same records always bring: quarterings
    // whose entry lot is assigned to a sales-order item, by 23:59:51 of the
    // base day, not reversed, of a 'CCO' product and of the record's own
    // carcass. An assigned but unshipped entry lot adds its item's weight
    // only; a missing entry-lot weight counts as 0 but leaves the weight
    // difference missing.
    void shippedEntryLots_data() { testplant::addBackendRows(); }
    void shippedEntryLots()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                weighed(f, {1, d, 1, 1000, 1, 1}, {{120, 122}});
                entryLot(f, 1, 119.5, 1, 1, {{1, 118}});
                entryLot(f, 2, 121, 1, 0, {{2, 125}});
                quartering(f, {1, 1, 1, "2024-03-06 08:00:00", 1});
                quartering(f, {2, 1, 2, "2024-03-07 10:00:00", 2});
                weighed(f, {2, d, 2, 1000, 1, 1}, {{100, 100}});
                entryLot(f, 3, 98, 1, 1, {{3, 99}});
                entryLot(f, 4, 96, 1, 1, {{4, 97}});
                quartering(f, {3, 2, 1, "2024-03-06 09:00:00", 3, 51});
                quartering(f, {4, 2, 2, "2024-03-06 09:00:00", 4, 50, "2024-03-06 09:30:00"});
                weighed(f, {3, d, 3, 1000, 1, 1}, {{110, 111}});
                entryLot(f, 5, null, null, null, {{5, 50}});
                entryLot(f, 6, 61, 1, 1, {{6, 60}});
                quartering(f, {5, 3, 1, "2024-03-06 09:00:00", 5});
                quartering(f, {6, 3, 2, "2024-03-08 00:00:00", 6});
                weighed(f, {4, d, 4, 1000, 1, 1}, {{80, 81}});
                entryLot(f, 7, 75, 1, 1, {{7, 70}});
                quartering(f, {7, 4, 1, "2024-03-06 09:00:00", 7, 50, null, 999});
            },
            {{"all",
              day5(),
              {{"2024-03-05",
                1,
                7,
                1,
                {{"PESO_PRODUCAO", 240.5},
                 {"QTDE_PRODUCAO", 2},
                 {"QTDE_EXPEDIDO", 1},
                 {"PESO_EXPEDIDO", 293},
                 {"PESO_QUEBRA", 2.5},
                 {"QTDE_ABATE_QUARTEADO", 5},
                 {"PESO_ABATE_QUARTEADO", 510},
                 {"QUANTIDADE_NAO_QUARTEADO", 3},
                 {"PESO_NAO_QUARTEADO", 314},
                 {"SALDO_QTDE_QUARTOS", 4},
                 {"SALDO_PESO_QUARTOS", 219.5},
                 {"SALDO_PESO_ABATE", -510},
                 {"SALDO_QTDE_ABATE", -5},
                 {"SALDO_PESO_ABATE_GERAL", -240.5},
                 {"SALDO_QTDE_ABATE_GERAL", -2}}}}}});
    }

    // Branch 3: deboning weighings by 23:59:51 of the base day, per record and
    // entry lot. Two weighings count the entry lot's weight twice. The
    // company filter tests the record's company (company 2 here) while the
    // row reports the line's (company 1), so branch 3 stands alone; with
    // company 0 the record's company must be its order's.
    void debonedEntryLots_data() { testplant::addBackendRows(); }
    void debonedEntryLots()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                weighed(f, {1, d, 1, 1000, 1, 2}, {{120, 122}});
                entryLot(f, 1, 119.5, 1, 0);
                entryLot(f, 2, 121, 1, 0);
                quartering(f, {1, 1, 1, "2024-03-06 08:00:00", 1});
                quartering(f, {2, 1, 2, "2024-03-06 08:00:00", 2});
                deboning(f, 1, 1, 80, "2024-03-07 10:00:00");
                deboning(f, 2, 1, 30.5, "2024-03-07 23:00:00");
                deboning(f, 3, 2, 100, "2024-03-08 00:00:00");
                weighed(f, {2, d, 2, 1000, 1, 2}, {{100, 90}});
                entryLot(f, 3, 100, 1, 0);
                entryLot(f, 5, 90, 1, 0);
                quartering(f, {3, 2, 1, "2024-03-06 08:00:00", 3});
                quartering(f, {4, 2, 2, "2024-03-06 08:00:00", 5, 50, "2024-03-06 09:00:00"});
                deboning(f, 4, 3, 0, "2024-03-06 10:00:00");
                deboning(f, 5, 5, 60, "2024-03-06 10:00:00");
                weighed(f, {3, d, 3, 1000, 1, 1}, {{60, 61}});
                entryLot(f, 6, 60, 1, 0);
                quartering(f, {5, 3, 1, "2024-03-06 08:00:00", 6});
                deboning(f, 6, 6, 55, "2024-03-06 10:00:00");
                weighed(f, {4, d, 4, 1000, 1, 2}, {{70, 71}});
                entryLot(f, 7, 70, 1, 0);
                quartering(f, {7, 4, 1, "2024-03-06 08:00:00", 7, 51});
                deboning(f, 7, 7, 50, "2024-03-06 10:00:00");
            },
            {{"record company 2",
              with(day5(), 2),
              {{"2024-03-05",
                1,
                7,
                1,
                {{"PESO_PRODUCAO", 339},
                 {"QTDE_PRODUCAO", 3},
                 {"PESO_DESOSSA", 110.5},
                 {"QTDE_DESOSSA", 2},
                 {"PESO_QUEBRA", -9},
                 {"SALDO_QTDE_QUARTOS", -2},
                 {"SALDO_PESO_QUARTOS", -119.5},
                 {"SALDO_PESO_ABATE_GERAL", -339},
                 {"SALDO_QTDE_ABATE_GERAL", -3}}}}},
             {"all companies",
              day5(),
              {{"2024-03-05",
                1,
                7,
                1,
                {{"PESO_PRODUCAO", 60},
                 {"QTDE_PRODUCAO", 1},
                 {"PESO_DESOSSA", 55},
                 {"QTDE_DESOSSA", 1},
                 {"PESO_QUEBRA", -5},
                 {"QTDE_ABATE_QUARTEADO", 6},
                 {"PESO_ABATE_QUARTEADO", 562},
                 {"QUANTIDADE_NAO_QUARTEADO", 2},
                 {"PESO_NAO_QUARTEADO", 132},
                 {"SALDO_QTDE_QUARTOS", 5},
                 {"SALDO_PESO_QUARTOS", 502}}}}}});
    }

    // The two base-day cut-offs: 23:59:51 for quartering (branch 1) and
    // deboning (branch 3), 23:59:55 falling after it; midnight for the halves,
    // a quartering at exactly midnight counting as done.
    void baseDayCutOffs_data() { testplant::addBackendRows(); }
    void baseDayCutOffs()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                weighed(f, {1, d, 1, 1000, 1, 1}, {{100, 100}});
                entryLot(f, 1, 95, 1, 1, {{1, 90}});
                entryLot(f, 2, 85, 1, 1, {{2, 80}});
                quartering(f, {1, 1, 1, "2024-03-07 23:59:51", 1});
                quartering(f, {2, 1, 2, "2024-03-07 23:59:55", 2});
                weighed(f, {2, d, 2, 1000, 1, 1}, {{50, 50}});
                entryLot(f, 3, 40, 1, 0);
                entryLot(f, 4, 45, 1, 0);
                quartering(f, {3, 2, 1, "2024-03-06 12:00:00", 3});
                quartering(f, {4, 2, 2, "2024-03-07 00:00:00", 4});
                deboning(f, 1, 3, 30, "2024-03-07 23:59:51");
                deboning(f, 2, 3, 5, "2024-03-07 23:59:55");
            },
            {{"base 07/03",
              day5(),
              {{"2024-03-05",
                1,
                7,
                1,
                {{"PESO_PRODUCAO", 135},
                 {"QTDE_PRODUCAO", 2},
                 {"QTDE_EXPEDIDO", 1},
                 {"PESO_EXPEDIDO", 90},
                 {"PESO_DESOSSA", 30},
                 {"QTDE_DESOSSA", 1},
                 {"PESO_QUEBRA", -15},
                 {"QTDE_ABATE_QUARTEADO", 2},
                 {"PESO_ABATE_QUARTEADO", 100},
                 {"QUANTIDADE_NAO_QUARTEADO", 2},
                 {"PESO_NAO_QUARTEADO", 200},
                 {"SALDO_QTDE_QUARTOS", 0},
                 {"SALDO_PESO_QUARTOS", -35}}}}}});
    }

    // The all-or-equal filters: company (the order's in branches 2 and 5 to 8,
    // the record's in branch 4), lot identifier (not the printed number) and
    // sequence; 0 takes every present value; a record with its sequence or
    // its order's company missing never appears.
    void filters_data() { testplant::addBackendRows(); }
    void filters()
    {
        const Row lot7{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}}};
        const Row lot9{"2024-03-05", 1, 9, 1, {{"PESO_ABATE", 300}, {"QTDE_ABATE", 2}, {"QTDE_CABECAS", 1}}};
        const Row lot70{"2024-03-05", 1, 70, 1, {{"QTDE_CABECAS", 1}}};
        const Row lot8{"2024-03-05", 2, 8, 1, {{"QTDE_CABECAS", 1}}};
        const Row lot10{"2024-03-05", 2, 10, 3, {{"PESO_ABATE", 200}, {"QTDE_ABATE", 2}, {"QTDE_CABECAS", 2}}};
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                unweighed(f, {1, d, 1, 1000, 1, 1});
                unweighed(f, {2, d, 2, 2000, 1, 2});
                unweighed(f, {3, d, null, 1000, 1, 1});
                unweighed(f, {4, d, 4, 3000, 1, null});
                // Record of company 1 on a line of company 2.
                weighed(f, {5, d, 5, 4000, 3, 1}, std::nullopt);
                label(f, 5, 5, d, 3, 20, 4000, 10, 200, 2);
                // Order without company: its halves never count, its label does.
                weighed(f, {6, d, 6, 3000, 1, 1}, {{150, 150}});
                label(f, 6, 6, d, 1, 10, 3000, 9, 300, 2);
                unweighed(f, {7, d, 7, 7, 1, 1});
            },
            {{"all", day5(), {lot7, lot9, lot70, lot8, lot10}},
             {"company 1", with(day5(), 1), {lot7, lot9, lot70, lot10}},
             {"company 2", with(day5(), 2), {lot8}},
             {"lot 1000", with(day5(), 0, 1000), {lot7}},
             {"lot 4000", with(day5(), 0, 4000), {lot10}},
             {"lot id 7, printed 70", with(day5(), 0, 7), {lot70}},
             {"sequence 2", with(day5(), 0, 0, 2), {lot8}},
             {"sequence 6", with(day5(), 0, 0, 6), {lot9}},
             {"company 1, lot 1000, sequence 1", with(day5(), 1, 1000, 1), {lot7}},
             {"company 1, sequence 2", with(day5(), 1, 0, 2), {}}});
    }

    // "Por Lote" keeps one row per company, day, lot number and species (two
    // lots with one printed number share it); "Por Sequência de Abate" adds
    // the sequence; any other value groups by lot.
    void grouping_data() { testplant::addBackendRows(); }
    void grouping()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                unweighed(f, {1, d, 1, 1000, 1, 1});
                unweighed(f, {2, d, 2, 1001, 1, 1});
                unweighed(f, {3, d, 1, 1000, 3, 1});
            },
            {{"by lot",
              day5(),
              {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 2}}}, {"2024-03-05", 1, 7, 3, {{"QTDE_CABECAS", 1}}}}},
             {"by sequence",
              with(day5(), 0, 0, 0, 1),
              {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}}, 1},
               {"2024-03-05", 1, 7, 3, {{"QTDE_CABECAS", 1}}, 1},
               {"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}}, 2}}},
             {"split 2 groups by lot",
              with(day5(), 0, 0, 0, 2),
              {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 2}}}, {"2024-03-05", 1, 7, 3, {{"QTDE_CABECAS", 1}}}}}});
    }

    // Rows come sorted by company, day, lot number, sequence and species,
    // missing values after present ones on both backends.
    void rowOrder_data() { testplant::addBackendRows(); }
    void rowOrder()
    {
        check(
            [](testplant::Plant &f) {
                unweighed(f, {1, "2024-03-06", 1, 6000, 1, 1}); // line without company
                unweighed(f, {2, "2024-03-05", 2, 6001, 3, 1}); // lot without number
                unweighed(f, {3, "2024-03-05", 3, 1000, 3, 1});
                unweighed(f, {4, "2024-03-05", 4, 1000, 1, 1});
                unweighed(f, {5, "2024-03-06", 5, 1000, 1, 1});
                unweighed(f, {6, "2024-03-05", 6, 2000, 1, 2});
                unweighed(f, {7, "2024-03-05", 7, 6000, 1, 1});
            },
            {{"all",
              params("2024-03-05", "2024-03-06", "2024-03-06"),
              {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}}},
               {"2024-03-05", 1, 7, 3, {{"QTDE_CABECAS", 1}}},
               // No lot number: no sibling shares it, so no quartered weight
               // is filled in.
               {"2024-03-05", 1, null, 3, {{"QTDE_CABECAS", 1}, {"DESC_PESO_ABATE_QUARTEADO", null}}},
               {"2024-03-06", 1, 7, 1, {{"QTDE_CABECAS", 1}}},
               {"2024-03-05", 2, 8, 1, {{"QTDE_CABECAS", 1}}},
               {"2024-03-05", null, 7, 1, {{"QTDE_CABECAS", 1}}},
               {"2024-03-06", null, 7, 1, {{"QTDE_CABECAS", 1}}}}},
             {"by sequence",
              with(params("2024-03-05", "2024-03-06", "2024-03-06"), 1, 1000, 0, 1),
              {{"2024-03-05", 1, 7, 3, {{"QTDE_CABECAS", 1}}, 3},
               {"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}}, 4},
               {"2024-03-06", 1, 7, 1, {{"QTDE_CABECAS", 1}}, 5}}}});
    }

    // The range compares the stored date-time with the bound midnights: the
    // last day after midnight falls outside; one day at two times gives two
    // rows with the same SIF.
    void dateRangeAndSif_data() { testplant::addBackendRows(); }
    void dateRangeAndSif()
    {
        check(
            [](testplant::Plant &f) {
                unweighed(f, {1, "2024-03-04 23:59:59", 1, 1000, 1, 1});
                unweighed(f, {2, "2024-03-05 00:00:00", 2, 1000, 1, 1});
                unweighed(f, {3, "2024-03-05 10:00:00", 3, 1000, 1, 1});
                unweighed(f, {4, "2024-03-06 00:00:00", 4, 1000, 1, 1});
                unweighed(f, {5, "2024-03-06 00:00:01", 5, 1000, 1, 1});
            },
            {{"05 to 06/03",
              params("2024-03-05", "2024-03-06", "2024-03-06"),
              {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}, {"SIF", QStringLiteral("05032024ØØØØ")}}},
               {"2024-03-05 10:00:00", 1, 7, 1, {{"QTDE_CABECAS", 1}, {"SIF", QStringLiteral("05032024ØØØØ")}}},
               {"2024-03-06", 1, 7, 1, {{"QTDE_CABECAS", 1}, {"SIF", QStringLiteral("06032024ØØØØ")}}}}}});
    }

    // A quartered weight of 0 takes the greatest one of the same day, lot
    // number, sequence and species of any company; a missing one stays
    // missing; the company filter narrows the rows it looks at.
    void quarteredWeightFillIn_data() { testplant::addBackendRows(); }
    void quarteredWeightFillIn()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                unweighed(f, {1, d, 1, 1000, 1, 1});
                weighed(f, {2, d, 2, 2001, 1, 2}, {{250, 240}});
                quartering(f, {1, 2, 1, "2024-03-06 08:00:00"});
                weighed(f, {3, d, 1, 5000, 1, 3}, {{null, null}});
                quartering(f, {2, 3, 1, "2024-03-06 08:00:00"});
                quartering(f, {3, 3, 2, "2024-03-06 08:00:00"});
                weighed(f, {4, d, 4, 2001, 3, 2}, {{400, 0}});
                quartering(f, {4, 4, 1, "2024-03-06 08:00:00"});
                quartering(f, {5, 4, 2, "2024-03-06 08:00:00"});
            },
            {{"all",
              day5(),
              {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}, {"DESC_PESO_ABATE_QUARTEADO", 250}}},
               {"2024-03-05",
                2,
                7,
                1,
                {{"QTDE_ABATE_QUARTEADO", 1},
                 {"PESO_ABATE_QUARTEADO", 250},
                 {"QUANTIDADE_NAO_QUARTEADO", 1},
                 {"PESO_NAO_QUARTEADO", 240}}},
               {"2024-03-05", 2, 7, 3, {{"QTDE_ABATE_QUARTEADO", 2}, {"PESO_ABATE_QUARTEADO", 400}}},
               {"2024-03-05", 3, 7, 1, {{"QTDE_ABATE_QUARTEADO", 2}, {"PESO_ABATE_QUARTEADO", null}}}}},
             {"company 1", with(day5(), 1), {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}}}}},
             {"by sequence",
              with(day5(), 0, 0, 0, 1),
              {{"2024-03-05", 1, 7, 1, {{"QTDE_CABECAS", 1}}, 1},
               {"2024-03-05",
                2,
                7,
                1,
                {{"QTDE_ABATE_QUARTEADO", 1},
                 {"PESO_ABATE_QUARTEADO", 250},
                 {"QUANTIDADE_NAO_QUARTEADO", 1},
                 {"PESO_NAO_QUARTEADO", 240}},
                2},
               {"2024-03-05", 2, 7, 3, {{"QTDE_ABATE_QUARTEADO", 2}, {"PESO_ABATE_QUARTEADO", 400}}, 4},
               {"2024-03-05", 3, 7, 1, {{"QTDE_ABATE_QUARTEADO", 2}, {"PESO_ABATE_QUARTEADO", null}}, 1}}}});
    }

    // Missing source values: sums skip them and are missing only when every
    // value is; the stock balances take them as 0; differences become missing.
    void missingValues_data() { testplant::addBackendRows(); }
    void missingValues()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                weighed(f, {1, d, 1, 1000, 1, 1}, std::nullopt);
                label(f, 1, 1, d, 1, 10, 1000, 7, null, 2);
                weighed(f, {2, d, 2, 1000, 2, 1}, {{null, 33}});
                quartering(f, {1, 2, 1, "2024-03-06 08:00:00"});
                weighed(f, {3, d, 3, 1000, 3, 1}, {{null, 20.5}});
            },
            {{"all",
              day5(),
              {{"2024-03-05",
                1,
                7,
                1,
                {{"PESO_ABATE", null},
                 {"QTDE_ABATE", 2},
                 {"QTDE_CABECAS", 1},
                 {"SALDO_PESO_ABATE", null},
                 {"SALDO_PESO_ABATE_GERAL", null}}},
               {"2024-03-05",
                1,
                7,
                2,
                {{"QTDE_ABATE_QUARTEADO", 1},
                 {"PESO_ABATE_QUARTEADO", null},
                 {"SALDO_QTDE_QUARTOS", 1},
                 {"SALDO_PESO_QUARTOS", 0},
                 {"SALDO_PESO_ABATE", null},
                 {"SALDO_QTDE_ABATE", -1}}},
               {"2024-03-05", 1, 7, 3, {{"QUANTIDADE_NAO_QUARTEADO", 2}, {"PESO_NAO_QUARTEADO", 20.5}}}}}});
    }

    // Weights with decimals that binary doubles cannot hold come out as the
    // same short decimals on both backends, whatever order the sums run in.
    void decimalWeights_data() { testplant::addBackendRows(); }
    void decimalWeights()
    {
        check(
            [](testplant::Plant &f) {
                const char *d = "2024-03-05";
                for (int i = 1; i <= 10; ++i)
                    weighed(f, {i, d, i, 1000, 2, 1}, {{0.1, null}});
                weighed(f, {11, d, 11, 1000, 1, 1}, {{120.7, 0.3}});
                entryLot(f, 1, 119.3, 1, 1, {{1, 118.1}});
                quartering(f, {1, 11, 1, "2024-03-06 08:00:00", 1});
                label(f, 11, 11, d, 1, 10, 1000, 7, 0.6, 2);
            },
            {{"all",
              day5(),
              {{"2024-03-05",
                1,
                7,
                1,
                {{"PESO_ABATE", 0.6},
                 {"QTDE_ABATE", 2},
                 {"QTDE_CABECAS", 1},
                 {"PESO_PRODUCAO", 119.3},
                 {"QTDE_PRODUCAO", 1},
                 {"QTDE_EXPEDIDO", 1},
                 {"PESO_EXPEDIDO", 118.1},
                 {"PESO_QUEBRA", -1.2},
                 {"QTDE_ABATE_QUARTEADO", 1},
                 {"PESO_ABATE_QUARTEADO", 120.7},
                 {"QUANTIDADE_NAO_QUARTEADO", 1},
                 {"PESO_NAO_QUARTEADO", 0.3},
                 {"SALDO_QTDE_QUARTOS", 0},
                 {"SALDO_PESO_QUARTOS", 1.4},
                 {"SALDO_PESO_ABATE", -120.1},
                 {"SALDO_QTDE_ABATE", 1},
                 {"SALDO_PESO_ABATE_GERAL", -118.7},
                 {"SALDO_QTDE_ABATE_GERAL", 1}}},
               {"2024-03-05", 1, 7, 2, {{"QUANTIDADE_NAO_QUARTEADO", 10}, {"PESO_NAO_QUARTEADO", 1}}}}}});
    }

    // A generated plant full of everyday and uncommon cases, on the row's
    // backend: its report, as the CSV writes it, for several parameter sets
    // is the same from the statement and from the program's sums. What the
    // backend's own source wrote is kept for demoPlantAgreesOnBothBackends.
    void demoPlantReport_data() { testplant::addBackendRows(); }
    void demoPlantReport()
    {
        QFETCH(QString, backend);
        const QList<RecallParameters> runs{
            params("2026-11-27", "2026-11-30", "2026-11-30"),
            with(params("2026-11-27", "2026-11-30", "2026-12-02"), 0, 0, 0, 1),
            with(params("2026-11-27", "2026-11-28", "2026-11-28"), 1),
            with(params("2026-11-28", "2026-11-29", "2026-11-29"), 2, 0, 0, 1),
        };
        try {
            // The session closes before its plant is dropped.
            std::unique_ptr<testplant::Plant> f;
            session::GlobalLibrary lib;
            f = demoPlant(backend, QStringLiteral("demo"), {"--days", "4", "--heads-per-day", "90", "--seed", "7"},
                          lib);
            QList<QByteArray> own;
            for (int i = 0; i < runs.size(); ++i) {
                const QByteArray csv = csvText(lib, runs[i]);
                QVERIFY2(csv.count('\n') > 1, qPrintable(QStringLiteral("run %1: no rows").arg(i + 1)));
                for (const RecallQuery::Source source : {RecallQuery::Source::Statement, RecallQuery::Source::Program})
                    QVERIFY2(csvText(lib, runs[i], source) == csv,
                             qPrintable(QStringLiteral("run %1, %2")
                                            .arg(i + 1)
                                            .arg(source == RecallQuery::Source::Statement ? "statement" : "program")));
                own << csv;
            }
            m_demoCsv[backend] = own;
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Both backends give the same CSV for the generated plant, byte for
    // byte (the same login on both: USUARIO too).
    void demoPlantAgreesOnBothBackends()
    {
        for (const QString &backend : testplant::backendNames())
            QVERIFY2(m_demoCsv.count(backend),
                     qPrintable(QStringLiteral("no report from %1: see demoPlantReport(%1)").arg(backend)));
        const QList<QByteArray> &sqlite = m_demoCsv.at(QStringLiteral("sqlite"));
        const QList<QByteArray> &postgres = m_demoCsv.at(QStringLiteral("postgres"));
        QCOMPARE(sqlite.size(), postgres.size());
        for (int i = 0; i < sqlite.size(); ++i)
            QCOMPARE(sqlite[i], postgres[i]);
    }

    // Rows summed in the program and rows grouped by the aggregate statement
    // are the same, field by field, on a generated plant full of uncommon
    // cases, for each filter and both groupings, on both backends.
    void programAgreesWithStatement_data() { testplant::addBackendRows(); }
    void programAgreesWithStatement()
    {
        const RecallParameters days = params("2026-11-26", "2026-11-30", "2026-11-29");
        const QList<RecallParameters> runs{
            days,
            with(days, 0, 0, 0, 1),
            with(days, 1),
            with(days, 2, 0, 0, 1),
            with(days, 0, 0, 7),
            with(params("2026-11-27", "2026-11-28", "2026-11-27"), 0, 0, 0, 1),
        };
        QFETCH(QString, backend);
        try {
            // The session closes before its plant is dropped.
            std::unique_ptr<testplant::Plant> f;
            session::GlobalLibrary lib;
            f = demoPlant(backend, QStringLiteral("fontes"), {"--days", "5", "--heads-per-day", "60", "--seed", "11"},
                          lib);
            // A lot of the plant, for the lot filter.
            QSqlQuery lot(lib.connection());
            QVERIFY(lot.exec(QStringLiteral("SELECT MIN(id_lote_abate) FROM tulmo_pec.registro_abate "
                                            "WHERE sequencia_abate = 3"))
                    && lot.next());
            QList<RecallParameters> all = runs;
            all << with(days, 0, lot.value(0).toDouble(), 0, 1);
            for (const RecallParameters &p : all) {
                const QList<QStringList> statement = csvRows(lib, p, RecallQuery::Source::Statement);
                QVERIFY(!statement.isEmpty());
                QCOMPARE(csvRows(lib, p, RecallQuery::Source::Program), statement);
            }
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // The range read in parts of whole days gives the rows of one pass: a
    // record or label stamped during a day, exactly at a part's first
    // midnight, or after the range's last midnight (left out) falls on the
    // same side of every boundary as in the aggregate statement over the
    // whole range. Both the program's parts and the statement's own.
    void partsMeetAtMidnight_data() { testplant::addBackendRows(); }
    void partsMeetAtMidnight()
    {
        const RecallParameters days = params("2026-11-26", "2026-11-30", "2026-11-30");
        QFETCH(QString, backend);
        try {
            std::unique_ptr<testplant::Plant> f;
            session::GlobalLibrary lib;
            f = demoPlant(backend, QStringLiteral("partes"), {"--days", "5", "--heads-per-day", "40", "--seed", "5"},
                          lib);
            const bool pg = backend == QLatin1String("postgres");
            // Some records and labels later in their day; the rest stay
            // at midnight, the boundary itself.
            const QString later = pg ? QStringLiteral("data_abate + interval '%1 hours'")
                                     : QStringLiteral("datetime(data_abate, '+%1 hours')");
            f->exec({QStringLiteral("UPDATE tulmo_pec.registro_abate SET data_abate = %1 "
                                    "WHERE id_registro_abate % 3 = 1")
                         .arg(later.arg(10)),
                     QStringLiteral("UPDATE tulmo.posicao_etiqueta SET data_abate = %1 "
                                    "WHERE id_posicao_etiqueta % 4 = 1")
                         .arg(later.arg(23))});
            for (const RecallParameters &p : {days, with(days, 1, 0, 0, 1)}) {
                const QList<QStringList> expected = csvRows(lib, p, RecallQuery::Source::Statement, 1);
                QVERIFY(!expected.isEmpty());
                for (const int parts : {1, 2, 3, 5}) {
                    const auto rows = reports::RecallAggregation::run(lib.connection(), lib.backend(), p, parts);
                    QList<QStringList> got;
                    for (int r = 0; r < rows.rowCount(); ++r) {
                        QVariantList row;
                        for (int c = 0; c < reports::RecallAggregation::kColumnCount; ++c)
                            row << rows.value(r, c);
                        got << reports::RecallCsvWriter::fields(row);
                    }
                    QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 partes").arg(parts)));
                    // The statement itself in parts, each on a second
                    // connection (a server only).
                    QVERIFY2(csvRows(lib, p, RecallQuery::Source::Statement, parts) == expected,
                             qPrintable(QStringLiteral("instrução em %1 partes").arg(parts)));
                }
            }
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A cancel request reaches the statement read in parts, also one made
    // before it starts: no rows, the session's words.
    void partsCancelled()
    {
        try {
            std::unique_ptr<testplant::Plant> f;
            session::GlobalLibrary lib;
            f = demoPlant(QStringLiteral("postgres"), QStringLiteral("partes_cancel"),
                          {"--days", "3", "--heads-per-day", "20", "--seed", "3"}, lib);
            RecallQuery q;
            q.setSource(RecallQuery::Source::Statement);
            q.setParts(3);
            q.setParameters(params("2026-11-28", "2026-11-30", "2026-11-30"));
            std::stop_source stop;
            stop.request_stop();
            try {
                q.open(lib, lib.connection(), stop.get_token());
                QFAIL("a stopped run must not open");
            } catch (const SessionError &e) {
                QCOMPARE(e.end(), session::StatementEnd::Cancelled);
            }
            QCOMPARE(q.lastError().text(), session::StatementLimit::cancelledText());
            QVERIFY(!q.isOpen());
            QVERIFY(!q.next());
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // The embedded plant's folder moved away while the session holds its
    // files open: the parts' readers cannot attach the files, and the
    // session's own connection reads the whole range instead. The rows are
    // those of one pass, all of them.
    void partReaderThatCannotOpen()
    {
        try {
            std::unique_ptr<testplant::Plant> f;
            session::GlobalLibrary lib;
            f = demoPlant(QStringLiteral("sqlite"), QStringLiteral("leitor"),
                          {"--days", "4", "--heads-per-day", "30", "--seed", "8"}, lib);
            const RecallParameters p = params("2026-11-27", "2026-11-30", "2026-11-30");
            const QList<QStringList> whole = csvRows(lib, p, RecallQuery::Source::Program, 1);
            QVERIFY(!whole.isEmpty());
            QVERIFY(lib.backend().openReader(lib.connection())); // the parts have readers here
            QDir dir(f->dir.path());
            QVERIFY(dir.rename(QStringLiteral("plant"), QStringLiteral("plant-movida")));
            const auto back = qScopeGuard([&] { dir.rename(QStringLiteral("plant-movida"), QStringLiteral("plant")); });
            QVERIFY_THROWS_EXCEPTION(SessionError, lib.backend().openReader(lib.connection()));
            QCOMPARE(csvRows(lib, p, RecallQuery::Source::Program, 3), whole);
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // The server refuses a part of the statement its own connection (the
    // login's connection limit is reached once the run's own connection is
    // open): the run ends at once with the server's refusal in the
    // session's words and without rows. Once the server takes connections
    // again, the same run gives every row.
    void partConnectionRefused()
    {
        try {
            std::unique_ptr<testplant::Plant> f;
            session::GlobalLibrary lib;
            f = demoPlant(QStringLiteral("postgres"), QStringLiteral("recusa"),
                          {"--days", "3", "--heads-per-day", "20", "--seed", "9"}, lib);
            const RecallParameters p = params("2026-11-28", "2026-11-30", "2026-11-30");
            const QList<QStringList> whole = csvRows(lib, p, RecallQuery::Source::Statement, 1);
            QVERIFY(!whole.isEmpty());
            // The session's connection is the login's only one.
            const auto connections = [&] {
                int n = -1;
                withAdminConnection(f->adminServer, [&](QSqlDatabase &db) {
                    QSqlQuery q(db);
                    q.prepare(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = ?"));
                    q.addBindValue(f->user);
                    if (q.exec() && q.next())
                        n = q.value(0).toInt();
                });
                return n;
            };
            QTRY_COMPARE(connections(), 1);
            const QString role = QLatin1Char('"') + QString(f->user).replace(u'"', QStringLiteral("\"\"")) + u'"';
            f->exec({QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT 2").arg(role)});
            const auto unlimited =
                qScopeGuard([&] { f->exec({QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT -1").arg(role)}); });

            reports::RecallReportRun run;
            QString failure;
            QElapsedTimer took;
            took.start();
            try {
                run.runQuery(lib, p);
            } catch (const SessionError &e) {
                failure = e.message();
            }
            QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
            QVERIFY2(failure.startsWith(QStringLiteral("Não foi possível conectar ao servidor PostgreSQL "))
                         && failure.contains(f->user),
                     qPrintable(failure));
            QCOMPARE(run.rows().rowCount(), 0);

            f->exec({QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT -1").arg(role)});
            QCOMPARE(run.runQuery(lib, p), reports::RecallReportRun::Outcome::Done);
            QList<QStringList> got;
            for (int r = 0; r < run.rows().rowCount(); ++r) {
                QVariantList row;
                for (int c = 0; c < run.rows().fieldCount(); ++c)
                    row << run.rows().value(r, c);
                got << reports::RecallCsvWriter::fields(row);
            }
            QCOMPARE(got, whole);
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A writer commits again and again while a run reads its range in
    // parts on several connections: every part reads one state. The writer
    // moves weight between two labels at the range's two ends, so every
    // state has the same total; parts that read different states would not.
    void oneStateWhileAWriterCommits_data() { testplant::addBackendRows(); }
    void oneStateWhileAWriterCommits()
    {
        QFETCH(QString, backend);
        try {
            session::GlobalLibrary lib;
            const auto f = demoPlant(backend, QStringLiteral("estado"),
                                     {"--days", "6", "--heads-per-day", "60", "--seed", "6"}, lib);
            const RecallParameters range = params("2026-11-25", "2026-11-30", "2026-11-30");
            // A weighed label of the first day and one of the last.
            qint64 first = 0, last = 0;
            QVERIFY(withAdminConnection(f->adminServer, [&](QSqlDatabase &db) {
                for (auto [day, id] : {std::pair{"2026-11-25", &first}, std::pair{"2026-11-30", &last}}) {
                    QSqlQuery q(db);
                    q.prepare(QStringLiteral("SELECT min(id_posicao_etiqueta) FROM tulmo.posicao_etiqueta "
                                             "WHERE tipo = 'G' AND operacao = 'E' AND peso IS NOT NULL "
                                             "AND data_abate >= :d AND data_abate < :e"));
                    q.bindValue(QStringLiteral(":d"), QString::fromLatin1(day));
                    q.bindValue(QStringLiteral(":e"), QDate::fromString(QString::fromLatin1(day), Qt::ISODate)
                                                          .addDays(1)
                                                          .toString(Qt::ISODate));
                    if (q.exec() && q.next())
                        *id = q.value(0).toLongLong();
                }
            }));
            QVERIFY(first > 0 && last > 0);
            const double before = columnSum(lib, range, "PESO_ABATE");
            // Each label counts in its day's row.
            const RecallParameters firstDay = params("2026-11-25", "2026-11-25", "2026-11-30");
            const double firstDayBefore = columnSum(lib, firstDay, "PESO_ABATE");

            std::atomic<bool> reading{true};
            std::atomic<int> commits{0};
            std::thread writer([&] {
                withAdminConnection(f->adminServer, [&](QSqlDatabase &db) {
                    QSqlQuery q(db);
                    const QString move = QStringLiteral(
                        "UPDATE tulmo.posicao_etiqueta SET peso = peso + %1 WHERE id_posicao_etiqueta = %2");
                    do {
                        const bool done = q.exec(QStringLiteral("BEGIN")) && q.exec(move.arg(-10).arg(first))
                                          && q.exec(move.arg(10).arg(last)) && q.exec(QStringLiteral("COMMIT"));
                        if (done)
                            ++commits;
                        else
                            q.exec(QStringLiteral("ROLLBACK"));
                        // A pause between commits, as a program that works
                        // between its writes: the embedded engine's readers
                        // would otherwise starve.
                        QThread::msleep(3);
                    } while (reading);
                });
            });
            const auto stopWriter = qScopeGuard([&] {
                reading = false;
                writer.join();
            });
            QTRY_VERIFY(commits > 0);
            for (int run = 0; run < 3; ++run) {
                const double total = columnSum(lib, range, "PESO_ABATE");
                QVERIFY2(std::abs(total - before) < 1e-6,
                         qPrintable(QStringLiteral("%1 != %2 (%3 gravações)").arg(total).arg(before).arg(commits)));
            }
            reading = false;
            QVERIFY(std::abs(columnSum(lib, firstDay, "PESO_ABATE") - firstDayBefore) > 5);
        } catch (const SessionError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A server whose processes stop while a run waits on it: the run ends a
    // little after the time limit with the session's own words, on one
    // statement and in parts; a cancel returns at once, and the run ends a
    // little later, cancelled. The statements wait on a table lock, so the
    // server is stopped while they are under way.
    void stoppedServerEndsTheRun()
    {
        testplant::PrivateServer server;
        QVERIFY2(server.start(), "could not start a private PostgreSQL server");
        std::unique_ptr<testplant::Plant> f;
        server.standIn([&] {
            session::GlobalLibrary first;
            try {
                f = demoPlant(QStringLiteral("postgres"), QStringLiteral("parado"),
                              {"--days", "3", "--heads-per-day", "10", "--seed", "4"}, first);
            } catch (const SessionError &e) {
                QFAIL(qPrintable(e.message()));
            }
        });
        QVERIFY(f);
        const QString settings = m_tmp.filePath(QStringLiteral("limite.ini"));
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[session]\nstatement_timeout=2\n");
        }
        qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(settings));
        const auto defaults = qScopeGuard([] { testplant::useTestModuleSettings(); });

        using Clock = std::chrono::steady_clock;
        struct Case {
            const char *name;
            bool inParts, cancel;
        };
        for (const Case c : {Case{"uma instrução", false, false}, Case{"em partes", true, false},
                             Case{"cancelada", true, true}}) {
            session::GlobalLibrary lib;
            f->configure(lib, QStringLiteral("0"));
            QVERIFY_THROWS_NO_EXCEPTION(lib.open());
            const RecallParameters p = c.inParts ? params("2026-11-28", "2026-11-30", "2026-11-30")
                                                 : params("2026-11-30", "2026-11-30", "2026-11-30");
            const int statements = c.inParts ? std::min(std::clamp(QThread::idealThreadCount(), 2, 4), 3) : 1;
            f->exec({"BEGIN", "LOCK TABLE tulmo_pec.registro_abate IN ACCESS EXCLUSIVE MODE"});
            std::optional<testplant::Paused> paused;
            std::atomic<bool> stopped{false};
            Clock::time_point stoppedAt;
            std::thread monitor([&] {
                bool waiting = false;
                withAdminConnection(f->adminServer, [&](QSqlDatabase &db) {
                    QElapsedTimer t;
                    t.start();
                    while (!waiting && t.elapsed() < 20000) {
                        QSqlQuery q(db);
                        waiting = q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                        "current_database() AND wait_event_type = 'Lock'"))
                                  && q.next() && q.value(0).toInt() >= statements;
                        if (!waiting)
                            QThread::msleep(10);
                    }
                });
                if (!waiting)
                    return;
                paused.emplace(server.processes(), std::chrono::seconds(20));
                stoppedAt = Clock::now();
                stopped = true;
            });
            QString failure;
            bool cancelled = false;
            qint64 cancelTook = -1;
            if (!c.inParts) {
                try {
                    RecallQuery q;
                    q.setParameters(p);
                    q.open(lib);
                } catch (const SessionError &e) {
                    failure = e.message();
                }
            } else {
                reports::RecallReportRun run;
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (!c.cancel || !stopped)
                        return;
                    poll.stop();
                    QElapsedTimer t;
                    t.start();
                    run.cancel();
                    cancelTook = t.elapsed();
                });
                poll.start(10);
                try {
                    cancelled = run.runQuery(lib, p) == reports::RecallReportRun::Outcome::Cancelled;
                } catch (const SessionError &e) {
                    failure = e.message();
                }
            }
            const auto ended = Clock::now();
            monitor.join();
            const qint64 wait = stopped ? std::chrono::duration_cast<std::chrono::milliseconds>(ended - stoppedAt).count()
                                        : -1;
            paused.reset();
            f->exec({"ROLLBACK"});
            const QString where = QString::fromUtf8(c.name);
            QVERIFY2(stopped, qPrintable(where + QStringLiteral(": the statements never waited on the lock")));
            QVERIFY2(wait >= 0 && wait < 6000, qPrintable(where + QStringLiteral(": %1 ms").arg(wait)));
            if (c.cancel) {
                QVERIFY2(cancelled, qPrintable(where + QStringLiteral(": ") + failure));
                QVERIFY2(cancelTook >= 0 && cancelTook < 500,
                         qPrintable(where + QStringLiteral(": cancel %1 ms").arg(cancelTook)));
            } else {
                QVERIFY2(failure.startsWith(QStringLiteral("O servidor PostgreSQL "))
                             && failure.contains(QStringLiteral("não respondeu em 2 s")),
                         qPrintable(where + QStringLiteral(": ") + failure));
            }
        }
    }

    // A database error surfaces with the server's message and leaves the
    // query closed.
    void databaseErrorIsRaised()
    {
        const QString name = QStringLiteral("empty");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            const auto backend = session::backendForServer(m_tmp.path());
            RecallQuery q;
            q.setParameters(day5());
            try {
                q.open(db, *backend);
                QFAIL("a plant without tables must not run the report");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("no such table")), qPrintable(e.message()));
            }
            QVERIFY(!q.isOpen());
            QVERIFY(!q.next());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

QTEST_GUILESS_MAIN(TstRecallQuery)
#include "tst_recallquery.moc"
