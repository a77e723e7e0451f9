/*
 * Builds throwaway plants for tests on SQLite or PostgreSQL and takes them down again. named()
 * only chooses names, addresses and passwords, and create() then has the database made from them,
 * so the row helpers need a plant from create() or one initialised by the test. Rows go through
 * one writable connection per plant, opened on first use with the administrator's address, while
 * the module gets an address without credentials. On PostgreSQL the destructor drops the database
 * and every login recorded in m_logins.
 */
#include "TestPlant.h"
#include "session/Backend.h"
#include "session/ConnectionSettings.h"
#include "session/GlobalLibrary.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SchemaCatalog.h"
#include "session/SessionError.h"
#include <QCoreApplication>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QtTest>

using recall::session::SessionError;

namespace testplant {

namespace {

// Runs `body` on a short admin connection to the server itself.
template <class F>
void onServer(F body)
{
    // This connection goes to the database in serverUri(), not to a plant's: PostgreSQL refuses to
    // drop the database a session is connected to.
    const QString name = uniqueName(QStringLiteral("server_"));
    {
        // The inner block ends the life of `db` before removeDatabase(), which needs that no
        // handle to the connection is left.
        QSqlDatabase db = recall::session::openWritableConnection(serverUri(), name);
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

QString serverUri()
{
    const QString uri = qEnvironmentVariable("RECALL_TEST_PG_URI");
    if (uri.isEmpty())
        throw SessionError(QStringLiteral("RECALL_TEST_PG_URI is not set: the PostgreSQL rows need the test "
                                          "server; run the tests through ./test.sh, which starts one"));
    return uri;
}

void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    for (const QString &b : backendNames())
        QTest::addRow("%s", qPrintable(b)) << b;
}

const QStringList &backendNames()
{
    static const QStringList names{QStringLiteral("sqlite"), QStringLiteral("postgres")};
    return names;
}

QString rolePassword()
{
    // Made once per process, so the value in the environment and the one create() gives to each
    // plant are the same.
    static const QString password = uniqueName(QStringLiteral("papel-"));
    return password;
}

void useTestModuleSettings()
{
    // Static, so the folder and the path put in the environment stay valid until the process ends.
    static QTemporaryDir dir;
    // A file named there must exist; an empty one sets nothing.
    const QString path = dir.filePath(QStringLiteral("module.ini"));
    if (QFile file(path); !file.exists())
        file.open(QIODevice::WriteOnly);
    // Child processes started later inherit both variables through the system environment.
    qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(path));
    qputenv("RECALL_ROLE_PASSWORD", rolePassword().toUtf8());
}

QDateTime at(const char *text) { return recall::session::Backend::parseDateText(QString::fromLatin1(text)); }

std::unique_ptr<Plant> named(const QString &backend, const QString &login)
{
    // The constructor is private and open to this friend, which std::make_unique is not.
    std::unique_ptr<Plant> p(new Plant);
    p->backend = backend;
    if (login.isEmpty()) {
        p->user = p->newLogin(QStringLiteral("u"));
    } else {
        p->user = login;
        // A login given by the caller is recorded too, so the destructor drops it on PostgreSQL;
        // newLogin() records its own.
        p->m_logins << login;
    }
    p->password = uniqueName(QStringLiteral("pw-"));
    if (backend == QLatin1String("postgres")) {
        QUrl url(serverUri());
        p->m_pgDatabase = uniqueName(QStringLiteral("plant_"));
        url.setPath(QLatin1Char('/') + p->m_pgDatabase);
        p->adminServer = url.toString();
        url.setUserInfo(QString());
        p->moduleServer = url.toString();
    } else {
        p->adminServer = p->moduleServer = p->dir.filePath(QStringLiteral("plant"));
    }
    return p;
}

QString processLogin(const QString &base)
{
    // With process id 4321, "ana" gives "ana_4321".
    return QStringLiteral("%1_%2").arg(base).arg(QCoreApplication::applicationPid());
}

std::unique_ptr<Plant> create(const QString &backend, const QString &login)
{
    useTestModuleSettings();
    auto p = named(backend, login);
    recall::session::initPlantDatabase({p->adminServer, p->user, p->password, {}, rolePassword()});
    return p;
}

Plant::~Plant()
{
    // Closed on both backends, and before the member `dir` removes the SQLite folder, since
    // members are destroyed after this body. The name is unregistered only once the temporary
    // handle above it is gone.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (backend != QLatin1String("postgres"))
        return;
    // The database and the logins are the test's own; the server is shared.
    try {
        onServer([&](QSqlDatabase &db) {
            // FORCE ends sessions still open on the database, which would otherwise block the
            // drop. The database goes before the roles, because PostgreSQL refuses to drop a role
            // that still owns objects or holds privileges.
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_pgDatabase));
            for (const QString &login : std::as_const(m_logins))
                QSqlQuery(db).exec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(login));
        });
    } catch (const SessionError &) {
        // best effort: the throwaway server goes away with the test run
    }
}

QString Plant::settingsText(const QString &defaultCompany) const
{
    // One arg() call with four values fills all the places in a single pass, so a "%1" inside a
    // password is not replaced again.
    return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=%4\r\n")
        .arg(moduleServer, user, password, defaultCompany);
}

void Plant::configure(recall::session::GlobalLibrary &session, const QString &defaultCompany) const
{
    recall::session::configureSession(session,
                                      recall::session::ConnectionSettings::parse(settingsText(defaultCompany)));
}

QString Plant::newLogin(const QString &base)
{
    // Logins are cluster-wide on PostgreSQL: each plant names its own.
    const QString login = uniqueName(base + QLatin1Char('_')).toLower();
    m_logins << login;
    return login;
}

QSqlDatabase Plant::writable()
{
    if (m_connection.isEmpty()) {
        m_connection = uniqueName(QStringLiteral("fixture_"));
        recall::session::openWritableConnection(adminServer, m_connection);
    }
    // The `false` only fetches the handle, without trying to open the connection again.
    return QSqlDatabase::database(m_connection, false);
}

void Plant::exec(const QStringList &statements)
{
    for (const QString &s : statements) {
        QSqlQuery q(writable());
        // A failure is recorded against the running test, but the loop goes on with the remaining
        // statements.
        if (!q.exec(s))
            QTest::qFail(qPrintable(s + QStringLiteral(" -> ") + q.lastError().text()), __FILE__, __LINE__);
    }
}

void Plant::clear()
{
    for (const recall::session::TableDef &t : recall::session::plantTables()) {
        QSqlQuery q(writable());
        // Stops at the first table that fails, with the rows of the earlier ones already deleted.
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(t.qualifiedName())))
            throw SessionError(t.qualifiedName() + QStringLiteral(": ") + q.lastError().text());
    }
}

void Plant::fillWithDemo(const QString &recallDb, const QStringList &demoArgs)
{
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("demo")};
    if (backend == QLatin1String("postgres"))
        args << QStringLiteral("--server");
    const auto admin = recall::session::splitServerPassword(adminServer);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment, where libpq looks for it, and stays out of the
    // command line.
    if (!admin.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), admin.password);
    demo.setProcessEnvironment(env);
    demo.start(recallDb, args << admin.address << demoArgs);
    // Five minutes at most; a program that cannot be started, crashes or exits with a nonzero
    // status ends in the same exception.
    if (!demo.waitForFinished(300000) || demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0)
        throw recall::session::SessionError(QStringLiteral("recall-db demo falhou"));
}

void Plant::insert(const QString &table, const QVariantMap &values)
{
    QStringList columns, marks;
    // QVariantMap iterates in key order, here and in the binding loop below, so each value meets
    // its own column. Keys "a" and "b" give "(a, b) VALUES (?, ?)". Table and column names enter
    // the SQL text as they are.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
    }
    QSqlQuery q(writable());
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        throw SessionError(table + QStringLiteral(": ") + q.lastError().text());
    const auto dialect = recall::session::backendForServer(moduleServer);
    for (const QVariant &v : values) {
        if (v.metaType().id() == QMetaType::QDateTime)
            q.addBindValue(dialect->bindDateTime(v.toDateTime()));
        else
            q.addBindValue(v);
    }
    if (!q.exec())
        throw SessionError(table + QStringLiteral(": ") + q.lastError().text());
}

} // namespace testplant
