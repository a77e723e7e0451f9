/*
 * Generates a demonstration plant in an empty database and takes it out again if a step fails.
 * fillDemoPlant checks the options and that the plant tables are empty, then has Generator write
 * the master data and one day after another, each in its own transaction. Generator joins a
 * planner, which lays out a company-day, with a writer that turns the plan into rows; both are
 * given the one random stream, so the order of the calls shapes the data. writeReference must come
 * before writeDay, which needs the suppliers it makes.
 */
#include "DemoPlant.h"
#include "DemoPlantWriter_p.h"
#include "values/ValueText.h"
#include "session/SessionError.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace recall::tools {

using namespace demo;

namespace {

// The plant's life day after day: the master data first, then each
// slaughter day planned and written company by company, all from one
// random stream.
class Generator {
public:
    // Members are built in declaration order, so m_rng and m_suppliers have to stay declared ahead
    // of m_writer and m_planner, whose constructors are handed them.
    Generator(QSqlDatabase &db, const DemoOptions &opt)
        : m_opt(opt), m_rng(opt.seed), m_writer(db, m_rng), m_planner(m_rng, opt.companies, m_suppliers)
    {
    }

    void writeReference()
    {
        m_writer.writeReference(m_opt.companies);
        m_suppliers = makeSuppliers(m_rng, m_opt.companies);
        m_writer.flushAll();
    }

    void writeDay(int dayIndex)
    {
        // Index 0 is the earliest day: with 31 days ending on 30 November it gives 31 October, and
        // index 30 gives the end date itself.
        const QDate day = m_opt.endDate.addDays(dayIndex - m_opt.days + 1);
        const std::vector<int> heads = m_planner.splitHeads(m_opt.headsPerDay);
        for (int c = 1; c <= m_opt.companies; ++c) {
            if (heads[size_t(c - 1)] == 0)
                continue;
            m_writer.writePlan(m_planner.plan(c, day, heads[size_t(c - 1)]), m_suppliers);
        }
        m_writer.flushAll();
    }

    qint64 rowsWritten() { return m_writer.rowsWritten(); }
    qint64 slaughterRecords() const { return m_writer.slaughterRecords(); }

private:
    DemoOptions m_opt;
    Rng m_rng;
    std::vector<std::vector<Supplier>> m_suppliers;
    PlantWriter m_writer;
    DayPlanner m_planner;
};

// Rows that point at others come first, so deleting in this order removes a quartering before its
// entry lot and a cattle lot before its purchase order. A table that PlantWriter fills must be
// listed here, or requireEmpty and removeGenerated pass it by.
const char *const kPlantTables[] = {
    "tulmo.posicao_etiqueta",      "tulmo_pec.pesagem_desossa",  "tulmo_pcp.quarteio",
    "tulmo_pcp.lote_entrada",      "tulmo_ven.item_pedido_lote", "tulmo_ven.produto",
    "tulmo_pec.registro_abate",    "tulmo_pec.carcaca_pesagem",  "tulmo_pec.lote_abate",
    "tulmo_pec.ordem_compra_gado", "tulmo_pec.especie_gado",     "tulmo_pcp.linha_producao",
    "tulmo_fis.empresa",
};

// This check is what lets removeGenerated delete whole tables: as they were empty at the start,
// whatever they hold later is taken to be generated.
void requireEmpty(QSqlDatabase &db)
{
    for (const char *table : kPlantTables) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))))
            fail(QStringLiteral("A tabela %1 não pode ser lida (o banco da planta foi inicializado?): %2")
                     .arg(QLatin1String(table), session::errorLine(q.lastError())));
        if (q.next())
            fail(QStringLiteral("O banco da planta já contém dados (tabela %1); a demonstração só é gerada "
                                "num banco vazio.")
                     .arg(QLatin1String(table)));
    }
}

// Leaves the database as empty as it was found; returns what went wrong, if anything.
QString removeGenerated(QSqlDatabase &db)
{
    // Errors are returned rather than thrown, so the caller can append them to the failure that
    // led here. One transaction covers the whole list: either the deletes all stand or none does.
    if (!db.transaction())
        return session::errorLine(db.lastError());
    for (const char *table : kPlantTables) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)))) {
            const QString error = session::errorLine(q.lastError());
            db.rollback();
            return error;
        }
    }
    if (!db.commit())
        return session::errorLine(db.lastError());
    return {};
}

} // namespace

void fillDemoPlant(QSqlDatabase &db, const DemoOptions &opt, const std::function<void(const QString &)> &progress)
{
    if (opt.days < 1 || opt.days > 3660)
        fail(QStringLiteral("Número de dias inválido: %1 (de 1 a 3660).").arg(opt.days));
    if (opt.headsPerDay < 1 || opt.headsPerDay > 100000)
        fail(QStringLiteral("Número de cabeças por dia inválido: %1 (de 1 a 100000).").arg(opt.headsPerDay));
    if (opt.companies < 1 || opt.companies > 99)
        fail(QStringLiteral("Número de empresas inválido: %1 (de 1 a 99).").arg(opt.companies));
    if (!opt.endDate.isValid())
        fail(QStringLiteral("Data final do abate inválida."));
    if (!db.isOpen())
        fail(QStringLiteral("A conexão com o banco da planta não está aberta."));

    const auto say = [&progress](const QString &line) {
        if (progress)
            progress(line);
    };
    // Runs outside the try below: a database that already holds data must not reach
    // removeGenerated.
    requireEmpty(db);

    QElapsedTimer clock;
    clock.start();
    Generator gen(db, opt);
    auto inTransaction = [&db](const std::function<void()> &work) {
        if (!db.transaction())
            fail(QStringLiteral("Falha ao iniciar a transação: %1").arg(session::errorLine(db.lastError())));
        // If work throws, the transaction is left open for the catch block below to roll back.
        work();
        if (!db.commit())
            fail(QStringLiteral("Falha ao confirmar a transação: %1").arg(session::errorLine(db.lastError())));
    };
    try {
        inTransaction([&] { gen.writeReference(); });
        say(QStringLiteral("Empresas, linhas, espécies e produtos gravados (%1 empresas).").arg(opt.companies));
        for (int i = 0; i < opt.days; ++i) {
            inTransaction([&] { gen.writeDay(i); });
            const QDate day = opt.endDate.addDays(i - opt.days + 1);
            say(QStringLiteral("Dia %1 (%2/%3) gravado: %4 abates, %5 linhas até agora.")
                    .arg(day.toString(recall::valuetext::shortDateFormat()))
                    .arg(i + 1)
                    .arg(opt.days)
                    .arg(gen.slaughterRecords())
                    .arg(gen.rowsWritten()));
        }
    } catch (const std::exception &e) {
        // Only the step in progress can be rolled back; earlier days are already committed, hence
        // the deletes. The rollback comes first because removeGenerated opens a transaction of its
        // own.
        db.rollback();
        const QString cleanup = removeGenerated(db);
        QString message = QString::fromStdString(e.what());
        if (!cleanup.isEmpty())
            message += QStringLiteral(" Os dados já gravados não puderam ser removidos: %1").arg(cleanup);
        fail(message);
    }
    say(QStringLiteral("Planta de demonstração gerada: %1 abates, %2 linhas, em %3 s.")
            .arg(gen.slaughterRecords())
            .arg(gen.rowsWritten())
            .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
}

} // namespace recall::tools
