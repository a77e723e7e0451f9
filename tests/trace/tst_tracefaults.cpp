// A trace whose PostgreSQL server goes away under it: the trace says so in
// its own words, naming the trace and the lot, with the server's text only
// as the detail. Starts a server of its own (scripts/pg-test-server.sh).
#include "tests/common/PrivateServer.h"
#include "tests/common/TestPlant.h"
#include "reports/trace/RecallTraceBuilder.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QSqlQuery>
#include <QtTest>
#include <thread>

using namespace recall;

class TstTraceFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testplant::useTestModuleSettings(); }

    // The server stopped (pg_ctl -m immediate) once the first lot is traced:
    // before the next lot's first statement, or while the next lots run.
    void serverStoppedMidTrace_data()
    {
        QTest::addColumn<bool>("waitForTheStop");
        QTest::newRow("between lots") << true;
        QTest::newRow("while lots run") << false;
    }
    void serverStoppedMidTrace()
    {
        QFETCH(bool, waitForTheStop);
        if (qEnvironmentVariableIsEmpty("RECALL_TEST_PG_URI"))
            QSKIP("RECALL_TEST_PG_URI is not set");
        testplant::PrivateServer server;
        QVERIFY2(server.start(), "could not start a private PostgreSQL server");
        std::unique_ptr<testplant::Plant> plant;
        bool filled = false;
        server.standIn([&] {
            QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(QStringLiteral("postgres")));
            QVERIFY_THROWS_NO_EXCEPTION(plant->fillWithDemo(
                QStringLiteral(RECALL_DB_BIN),
                {"--days", "6", "--heads-per-day", "300", "--seed", "5", "--end-date", "2026-11-30"}));
            filled = true;
        });
        QVERIFY(filled);
        session::GlobalLibrary lib;
        plant->configure(lib, QStringLiteral("0"));
        lib.open();
        std::vector<qint64> lots;
        {
            QSqlQuery q(lib.connection());
            QVERIFY(q.exec(QStringLiteral("SELECT id_lote_abate FROM tulmo_pec.lote_abate ORDER BY 1")));
            while (q.next())
                lots.push_back(q.value(0).toLongLong());
        }
        QVERIFY(lots.size() > 20);

        reports::RecallParameters p;
        p.dataInicial = QDate(2026, 11, 25);
        p.dataFinal = QDate(2026, 11, 30);
        p.dataBase = QDate(2026, 11, 30);
        std::thread stopper;
        const auto joinStopper = qScopeGuard([&] {
            if (stopper.joinable())
                stopper.join();
        });
        QString failure;
        session::StatementEnd end = session::StatementEnd::Done;
        try {
            trace::buildRecallTrace(lib.connection(), lib.backend(), p, {}, lots, {}, [&](int done, int) {
                if (done != 1)
                    return;
                if (waitForTheStop)
                    server.stop();
                else
                    stopper = std::thread([&server] { server.stop(); });
            });
        } catch (const session::SessionError &e) {
            failure = e.message();
            end = e.end();
        }
        if (stopper.joinable())
            stopper.join();
        lib.close();
        QVERIFY2(end == session::StatementEnd::Failed, qPrintable(failure));
        QVERIFY2(!failure.isEmpty(), "the trace went on without its server");
        QVERIFY2(failure.startsWith(QStringLiteral("Falha ao executar a consulta do rastreamento (lote ")),
                 qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("a conexão com o servidor foi perdida")), qPrintable(failure));
        QVERIFY2(!failure.contains(QStringLiteral("relatório")), qPrintable(failure));
        // The server's own words come last, as the detail, on one line.
        const qsizetype detail = failure.indexOf(QStringLiteral("Detalhe do servidor: "));
        QVERIFY2(detail > 0 && failure.size() > detail + 21, qPrintable(failure));
        QVERIFY2(!failure.contains(QLatin1Char('\n')), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TstTraceFaults)
#include "tst_tracefaults.moc"
