/*
 * Builds a disposable plant database for tests, on SQLite or PostgreSQL, and gives tests raw write
 * access to it. create() picks names, initialises the database and opens one named connection,
 * which clear(), insert() and exec() then look up by m_connection. Those three throw SessionError
 * with the driver's text when a statement fails. The destructor closes that connection and, for
 * PostgreSQL, drops the database and role.
 */
#include "RecallPlantFixture.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SchemaCatalog.h"
#include "session/SessionError.h"
#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

using namespace recall::session;

QDateTime at(const char *text)
{
    return Backend::parseDateText(QString::fromLatin1(text));
}

// Sets environment variables, so the effect is process-wide and lasts beyond any single fixture.
void RecallPlantFixture::useTestModuleSettings(const QString &folder)
{
    qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(QDir(folder).filePath(QStringLiteral("module.ini"))));
    qputenv("RECALL_ROLE_PASSWORD", rolePassword().toUtf8());
}

std::unique_ptr<RecallPlantFixture> RecallPlantFixture::create(const QString &backend, const QString &folder,
                                                               const QString &tag)
{
    // Held by the unique_ptr from the start, so an exception in a later step still runs the
    // destructor.
    std::unique_ptr<RecallPlantFixture> f(new RecallPlantFixture);
    f->m_backendName = backend;
    // Process id plus tag keeps parallel runs apart on a shared server: pid 4242 and tag login
    // give role rq_4242_login. Within one process, fixtures need different tags.
    const QString unique = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(tag);
    f->m_user = QStringLiteral("rq_") + unique;
    if (backend == QLatin1String("sqlite")) {
        f->m_server = f->m_admin = QDir(folder).filePath(QStringLiteral("planta_") + tag);
    } else {
        const QString uri = qEnvironmentVariable("RECALL_TEST_PG_URI");
        if (uri.isEmpty())
            throw SessionError(QStringLiteral("RECALL_TEST_PG_URI não está definida: os casos PostgreSQL precisam "
                                              "de um servidor"));
        QUrl url(uri);
        // Set before initialisation because the destructor uses a non-empty m_pgDatabase as its
        // sign that there is something to drop.
        f->m_pgDatabase = QStringLiteral("recall_rq_") + unique;
        url.setPath(QLatin1Char('/') + f->m_pgDatabase);
        f->m_admin = url.toString();
        // m_admin has already captured the URI with its credentials; stripping them now leaves
        // m_server with the same host and database but no login.
        url.setUserName({});
        url.setPassword({});
        f->m_server = url.toString();
    }
    initPlantDatabase({f->m_admin, f->m_user, f->m_password, {}, {}});
    f->m_connection = QStringLiteral("fixture_%1_%2").arg(backend, unique);
    openWritableConnection(f->m_admin, f->m_connection);
    f->m_backend = backendForServer(f->m_server);
    return f;
}

RecallPlantFixture::~RecallPlantFixture()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (m_pgDatabase.isEmpty())
        return;
    // The database and the login are the test's own; the server is shared.
    const QString name = m_connection + QStringLiteral("_drop");
    try {
        QSqlDatabase db = openWritableConnection(qEnvironmentVariable("RECALL_TEST_PG_URI"), name);
        // Runs from the URI's own database, since PostgreSQL cannot drop the one a session is
        // connected to. FORCE ends leftover sessions, and the database goes before the role
        // because a role that still owns objects cannot be dropped.
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_pgDatabase));
        QSqlQuery(db).exec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(m_user));
        db.close();
    } catch (const SessionError &) {
        // best effort: the throwaway server goes away with the test run
    }
    // Placed after the try block so that db is already destroyed; Qt warns if a connection is
    // removed while a handle to it exists.
    QSqlDatabase::removeDatabase(name);
}

QString RecallPlantFixture::settingsText(const QString &defaultCompany) const
{
    // The multi-argument arg() substitutes in one pass, so a %20 inside the server value is not
    // taken for a placeholder.
    return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\nDEFAULT COMPANY=%4\r\n")
        .arg(m_server, m_user, m_password, defaultCompany);
}

void RecallPlantFixture::clear()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Tables are emptied in plantTables() order, and the first failure stops the loop.
    for (const TableDef &t : plantTables()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(t.qualifiedName())))
            throw SessionError(t.qualifiedName() + QStringLiteral(": ") + q.lastError().text());
    }
}

void RecallPlantFixture::insert(const QString &table, const QVariantMap &values)
{
    QStringList columns, marks;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        throw SessionError(table + QStringLiteral(": ") + q.lastError().text());
    // Walks the same map as the column loop, in the same key order, so each value meets its own
    // placeholder. Only values are bound; table and column names go into the SQL text as given.
    for (const QVariant &v : values) {
        if (v.metaType().id() == QMetaType::QDateTime)
            q.addBindValue(m_backend->bindDateTime(v.toDateTime()));
        else
            q.addBindValue(v);
    }
    if (!q.exec())
        throw SessionError(table + QStringLiteral(": ") + q.lastError().text());
}

void RecallPlantFixture::exec(const QString &statement)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(statement))
        throw SessionError(statement + QStringLiteral(": ") + q.lastError().text());
}
