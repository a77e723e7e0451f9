#pragma once
// A throwaway plant database for tests, on either backend: an embedded folder
// in a temporary directory, or a fresh database on the test PostgreSQL server
// (RECALL_TEST_PG_URI, a superuser URI; ./test.sh always starts one).
//
//     void report_data() { testplant::addBackendRows(); }
//     void report()
//     {
//         QFETCH(QString, backend);
//         auto plant = testplant::create(backend);
//         plant->insert("tulmo_fis.empresa", {{"codigo_empresa", 1}, {"razao_social", "X"}});
//         // ... the module reads it through plant->settingsText()
//     }
#include "session/SessionError.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>
#include <QtTest>
#include <memory>

namespace recall::session {
class GlobalLibrary;
}

namespace testplant {

// The test PostgreSQL server's superuser URI. Its absence is decided here,
// once: a misconfigured run, so it throws SessionError saying how to run the
// tests instead of letting PostgreSQL rows pass unseen.
QString serverUri();

// One column "backend" with the rows "sqlite" and "postgres": every plant
// test runs on both, and a failure names the backend in its row tag.
void addBackendRows();
const QStringList &backendNames();

// Runs `body`; a SessionError from a fixture or the code under test fails
// the one test with its message instead of ending the whole run.
template <class F>
void guarded(F body)
{
    try {
        body();
    } catch (const recall::session::SessionError &e) {
        QTest::qFail(qPrintable(e.message()), __FILE__, __LINE__);
    }
}

// The application role's password of the whole test process (the module
// reads it from RECALL_ROLE_PASSWORD). create() sets it, with a module
// settings file that does not exist, so the machine's own settings never
// leak into a test.
QString rolePassword();
void useTestModuleSettings();

// 'YYYY-MM-DD' or 'YYYY-MM-DD HH:MM:SS' as a local date-time.
QDateTime at(const char *text);

class Plant {
public:
    ~Plant();
    Plant(const Plant &) = delete;
    Plant &operator=(const Plant &) = delete;

    QString backend; // "sqlite" or "postgres"
    QString adminServer; // what the plant admin API takes
    QString moduleServer; // "SERVER NAME" for the module (no credentials)
    QString user; // the plant's one login, sees every company
    QString password;
    QTemporaryDir dir; // a scratch folder of the test's own

    // The connection settings text the host hands over.
    QString settingsText(const QString &defaultCompany = QStringLiteral("1")) const;
    // Points the module's session at this plant through the settings text,
    // as the host does (server, login, DEFAULT COMPANY); opening is the
    // caller's.
    void configure(recall::session::GlobalLibrary &session, const QString &defaultCompany = QStringLiteral("1")) const;
    // A login name of this plant's own, dropped with it on PostgreSQL.
    QString newLogin(const QString &base);

    // Rows written through a writable admin connection. exec() reports a
    // failing statement as a test failure; clear() and insert() throw
    // SessionError (for tests that run many steps in one guard).
    void exec(const QStringList &statements);
    // Deletes every row of the plant tables.
    void clear();
    // One row; QDateTime values are bound the way the backend stores dates,
    // a null QVariant writes NULL.
    void insert(const QString &table, const QVariantMap &values);
    // Fills the plant with generated data: the program `recallDb` (recall-db)
    // run as "demo" with `demoArgs` (days, heads, seed, end date), the
    // administrator's password where the server's tools read it. Throws
    // SessionError.
    void fillWithDemo(const QString &recallDb, const QStringList &demoArgs);

private:
    friend std::unique_ptr<Plant> named(const QString &backend, const QString &login);
    Plant() = default;
    QSqlDatabase writable();

    QString m_pgDatabase;
    QStringList m_logins;
    QString m_connection;
};

// A plant that does not exist yet: a fresh folder or database name and a
// fresh login, for tests of creating one.
std::unique_ptr<Plant> named(const QString &backend, const QString &login = {});
// The plant created, empty, with its one login: a fresh name, or `login`
// when given. The same login on both backends lets a test compare their
// rows whole (USUARIO); logins are cluster-wide on PostgreSQL, so the name
// should carry the process id (see processLogin()). Throws SessionError.
std::unique_ptr<Plant> create(const QString &backend, const QString &login = {});
// `base` made unique to this test process.
QString processLogin(const QString &base);
// `prefix` followed by a fresh random suffix: a name no other call returns.
inline QString uniqueName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

} // namespace testplant
