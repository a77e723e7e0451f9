// Reports from a read-only PostgreSQL standby: the test server's streaming
// replica (RECALL_TEST_PG_STANDBY_URI, started by ./test.sh) answers the
// report, the lookups, the company list and the clock as the primary does,
// says how current it is (in the preview's status line too), and refuses a
// write in one line.
#include "reports/recall/RecallLookupStatement.h"
#include "reports/recall/RecallParameters.h"
#include "reports/recallwindow/NullableDateEdit.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recallwindow/TF_RRastreabilidadeRecallAbate.h"
#include "lookup/SessionDialogs.h"
#include "ui/Messages.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "tests/common/TestPlant.h"
#include "tools/recall-db/DemoPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QSqlRecord>
#include <QUrl>
#include <QtTest>

using namespace recall;
using session::SessionError;

namespace {

QString standbyUri()
{
    const QString uri = qEnvironmentVariable("RECALL_TEST_PG_STANDBY_URI");
    if (uri.isEmpty())
        throw SessionError(QStringLiteral("RECALL_TEST_PG_STANDBY_URI is not set: these tests need the test "
                                          "server's standby; run the tests through ./test.sh, which starts one"));
    return uri;
}

// `server` (a plant address) pointed at the standby's host and port.
QString onStandby(const QString &server)
{
    const QUrl standby(standbyUri());
    QUrl url(server);
    url.setHost(standby.host());
    url.setPort(standby.port());
    return url.toString();
}

// Every row of a statement on the session's connection, values as text.
QList<QStringList> rowsOf(const session::GlobalLibrary &lib, const QString &text)
{
    QSqlQuery q(lib.connection());
    q.setForwardOnly(true);
    if (!q.exec(text))
        throw SessionError(lib.failureText(q.lastError()));
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        rows << row;
    }
    return rows;
}

QList<QVariantList> reportRows(session::GlobalLibrary &lib, const reports::RecallParameters &p)
{
    reports::RecallQuery q;
    q.setParameters(p);
    q.open(lib);
    QList<QVariantList> rows;
    while (q.next())
        rows << q.row();
    return rows;
}

// Waits until the standby has replayed everything the primary wrote so far.
void waitForReplay()
{
    const QString primaryName = testplant::uniqueName(QStringLiteral("primary_"));
    const QString standbyName = testplant::uniqueName(QStringLiteral("standby_"));
    {
        QSqlDatabase primary = session::openWritableConnection(testplant::serverUri(), primaryName);
        QSqlDatabase standby = session::openWritableConnection(standbyUri(), standbyName);
        QSqlQuery lsn(primary);
        if (!lsn.exec(QStringLiteral("SELECT pg_current_wal_lsn()::text")) || !lsn.next())
            throw SessionError(QStringLiteral("pg_current_wal_lsn failed"));
        QSqlQuery replayed(standby);
        replayed.prepare(QStringLiteral("SELECT pg_last_wal_replay_lsn() >= CAST(? AS pg_lsn)"));
        replayed.addBindValue(lsn.value(0));
        bool done = false;
        for (int i = 0; i < 300 && !done; ++i) {
            if (!replayed.exec() || !replayed.next())
                throw SessionError(QStringLiteral("pg_last_wal_replay_lsn failed"));
            done = replayed.value(0).toBool();
            if (!done)
                QTest::qWait(100);
        }
        if (!done)
            throw SessionError(QStringLiteral("the standby did not catch up in 30 s"));
    }
    QSqlDatabase::removeDatabase(primaryName);
    QSqlDatabase::removeDatabase(standbyName);
}

// What a reporting workstation reads from one server: the report's rows for
// two parameter sets, the company list, the lot and sequence lookups, the
// lot check of the first lot, the current company, the clock and the
// standby note.
struct Answers {
    QList<QList<QVariantList>> report;
    QStringList companies;
    QList<QList<QStringList>> lookups;
    QStringList lotCheck;
    int empresa = 0;
    QDateTime clock;
    QString standbyNote;
};

Answers answersOf(session::GlobalLibrary &lib)
{
    Answers a;
    reports::RecallParameters all;
    all.dataInicial = QDate(2026, 11, 28);
    all.dataFinal = QDate(2026, 11, 30);
    all.dataBase = QDate(2026, 12, 2);
    reports::RecallParameters bySequence = all;
    bySequence.quebraSequenciaAbate = 1;
    bySequence.codigoEmpresa = 1;
    for (const auto &p : {all, bySequence})
        a.report << reportRows(lib, p);
    for (const auto &c : reports::loadCompanyList(lib))
        a.companies << QStringLiteral("%1 %2").arg(c.codigo).arg(c.razaoSocial);
    const reports::RecallLookupScope scope{0, all.dataInicial, all.dataFinal, all.dataBase};
    for (const QString &kind : {QStringLiteral("L"), QStringLiteral("S")})
        a.lookups << rowsOf(lib, reports::MontaSqlPesquisa(lib.backend(), kind, scope, 0, 0));
    const double lot = a.lookups.first().value(0).value(0).toDouble();
    const auto match = reports::findLot(lib, scope, lot, 0);
    a.lotCheck << QString::number(lot) << QVariant(match.found).toString() << match.descricao
               << match.dataAbate.toString(Qt::ISODate);
    a.empresa = lib.getEmpresaCorrente();
    a.clock = lib.getDataHoraServidor();
    a.standbyNote = lib.standbyNote();
    return a;
}

} // namespace

class TstStandby : public QObject {
    Q_OBJECT

    std::unique_ptr<testplant::Plant> m_plant;

    // The module's session on the plant, through the primary or the standby.
    // The module holds one session at a time.
    std::unique_ptr<session::GlobalLibrary> session(bool standby)
    {
        auto lib = std::make_unique<session::GlobalLibrary>();
        m_plant->configure(*lib, QStringLiteral("0"));
        if (standby)
            lib->setDatabase(onStandby(m_plant->moduleServer));
        lib->open();
        return lib;
    }

private slots:
    // One demo plant, written on the primary and replayed by the standby.
    void initTestCase()
    {
        testplant::guarded([&] {
            standbyUri();
            m_plant = testplant::create(QStringLiteral("postgres"));
            const QString name = testplant::uniqueName(QStringLiteral("demo_"));
            {
                QSqlDatabase db = session::openWritableConnection(m_plant->adminServer, name);
                tools::DemoOptions opt;
                opt.days = 3;
                opt.headsPerDay = 80;
                opt.seed = 3;
                tools::fillDemoPlant(db, opt, [](const QString &) {});
                // Statistics settled before the standby catches up: an
                // automatic ANALYZE landing on one server and not yet on the
                // other would give the two different plans.
                QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
            }
            QSqlDatabase::removeDatabase(name);
            waitForReplay();
        });
    }
    void cleanupTestCase() { m_plant.reset(); } // dropped on the primary; the standby follows

    // The report, the lookups, the company list and the clock are the same on
    // the standby as on the primary (both servers run on this machine: one
    // clock). Only the standby has a note, giving its last replayed change.
    void answersAsThePrimary()
    {
        QVERIFY(m_plant);
        testplant::guarded([&] {
            const Answers primary = answersOf(*session(false));
            const Answers standby = answersOf(*session(true));
            for (const auto &rows : primary.report)
                QVERIFY(!rows.isEmpty());
            QCOMPARE(standby.report, primary.report);
            QVERIFY(primary.companies.size() > 2);
            QCOMPARE(standby.companies, primary.companies);
            for (const auto &rows : primary.lookups)
                QVERIFY(rows.size() > 1);
            QCOMPARE(standby.lookups, primary.lookups);
            QCOMPARE(primary.lotCheck.value(1), QStringLiteral("true"));
            QCOMPARE(standby.lotCheck, primary.lotCheck);
            QCOMPARE(standby.empresa, primary.empresa);
            QVERIFY2(qAbs(primary.clock.secsTo(standby.clock)) <= 60, qPrintable(standby.clock.toString()));

            QCOMPARE(primary.standbyNote, QString());
            const QString prefix = QStringLiteral("Servidor de réplica (somente leitura): dados até ");
            QVERIFY2(standby.standbyNote.startsWith(prefix), qPrintable(standby.standbyNote));
            const QDateTime replayed =
                QDateTime::fromString(standby.standbyNote.mid(prefix.size()), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            QVERIFY2(replayed.isValid() && replayed <= standby.clock && replayed.secsTo(standby.clock) < 600,
                     qPrintable(standby.standbyNote));
        });
    }

    // The preview's status line carries the standby's note at its right end;
    // on the primary there is none.
    void previewShowsStandbyNote_data()
    {
        QTest::addColumn<bool>("standby");
        QTest::newRow("primary") << false;
        QTest::newRow("standby") << true;
    }
    void previewShowsStandbyNote()
    {
        QFETCH(bool, standby);
        QVERIFY(m_plant);
        QStringList messages;
        ui::setMessageHandler(
            [&](QWidget *, ui::MessageKind, const QString &, const QString &text, QMessageBox::StandardButtons) {
                messages << text;
                return QMessageBox::Ok;
            });
        auto restore = qScopeGuard([] {
            ui::setMessageHandler({});
            lookup::destroyModuleDialogs();
        });
        testplant::guarded([&] {
            const auto lib = session(standby);
            session::GlobalLibrary *p = lib.get();
            lookup::createModuleDialogs(*p);
            reports::TF_RRastreabilidadeRecallAbate window([p] { return p; });
            window.show();
            for (const char *name : {"edtDataInicial", "edtDataFinal", "edtDataBase"})
                window.findChild<reports::NullableDateEdit *>(QString::fromLatin1(name))->setDate(QDate(2026, 11, 30));
            std::optional<QString> note; // set once the preview showed
            QTimer watch;
            watch.setInterval(20);
            connect(&watch, &QTimer::timeout, [&] {
                QWidget *preview = QApplication::activeModalWidget();
                if (!preview)
                    return;
                watch.stop();
                const auto *label = preview->findChild<QLabel *>(QStringLiteral("L_DataNote"));
                note = label && !label->isHidden() ? label->text() : QString();
                preview->close();
            });
            watch.start();
            window.B_Visualiza()->click();
            QTRY_VERIFY(note.has_value());
            QCOMPARE(messages, QStringList());
            if (standby)
                QVERIFY2(note->startsWith(QStringLiteral("Servidor de réplica (somente leitura): dados até ")),
                         qPrintable(*note));
            else
                QCOMPARE(*note, QString());
        });
    }

    // recall-report writes the same CSV from either server; on the standby it
    // says, in one line on standard error, how current the data is.
    void recallReportOnStandby()
    {
        QVERIFY(m_plant);
        QTemporaryDir dir;
        QMap<bool, QByteArray> csv;
        for (const bool standby : {false, true}) {
            QString settings = m_plant->settingsText();
            if (standby)
                settings.replace(m_plant->moduleServer, onStandby(m_plant->moduleServer));
            const QString settingsFile = dir.filePath(QStringLiteral("settings-%1.txt").arg(standby));
            const QString out = dir.filePath(QStringLiteral("recall-%1.csv").arg(standby));
            QFile f(settingsFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settings.toUtf8());
            f.close();
            QProcess run;
            run.start(QStringLiteral(RECALL_REPORT_BIN),
                      {QStringLiteral("--settings"), settingsFile, QStringLiteral("--data-inicial"),
                       QStringLiteral("28/11/2026"), QStringLiteral("--data-final"), QStringLiteral("30/11/2026"),
                       QStringLiteral("--data-base"), QStringLiteral("02/12/2026"), QStringLiteral("--csv"), out});
            QVERIFY(run.waitForFinished(120000));
            const QString err = QString::fromUtf8(run.readAllStandardError());
            QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(err));
            const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
            if (standby) {
                QCOMPARE(lines.size(), 1);
                QVERIFY2(lines.first().startsWith(
                             QStringLiteral("recall-report: Servidor de réplica (somente leitura): dados até ")),
                         qPrintable(err));
            } else {
                QCOMPARE(lines, QStringList());
            }
            QFile written(out);
            QVERIFY(written.open(QIODevice::ReadOnly));
            csv[standby] = written.readAll();
        }
        QVERIFY(csv[false].count('\n') > 1);
        QCOMPARE(csv[true], csv[false]);
    }

    // A statement that would write is refused by the standby, and the module
    // says so in one line instead of passing over it: through the row cursor
    // the report reads with, and as a failed statement of the session.
    void writeIsRefusedInOneLine_data()
    {
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("row cursor") << true << "DELETE FROM tulmo_fis.empresa WHERE codigo_empresa < 0"
                                    << "cannot execute DELETE in a read-only transaction";
        QTest::newRow("statement") << false << "CREATE TEMP TABLE recall_probe (a integer)"
                                   << "cannot execute CREATE TABLE in a read-only transaction";
    }
    void writeIsRefusedInOneLine()
    {
        QFETCH(bool, cursor);
        QFETCH(QString, statement);
        QFETCH(QString, refusal);
        QVERIFY(m_plant);
        testplant::guarded([&] {
            const auto lib = session(true);
            try {
                if (cursor) {
                    auto rows = lib->backend().openCursor(lib->connection(), statement, {});
                    while (rows->next()) { }
                } else {
                    rowsOf(*lib, statement);
                }
                QFAIL("the standby took a write");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
                QVERIFY2(!e.message().contains(u'\n'), qPrintable(e.message()));
            }
        });
    }
};

QTEST_MAIN(TstStandby)
#include "tst_standby.moc"
