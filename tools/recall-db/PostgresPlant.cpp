/*
 * Creates a plant on a PostgreSQL server and adds logins and company grants to it. Creation
 * connects as the URI's administrator, makes the database if the server lacks it, then builds
 * schemas, tables, server functions, role and first login in a single transaction. A failure rolls
 * that back and drops the database if this call made it. addUser() and grantCompany() each use a
 * short-lived connection and rely on the functions and tables that creation installed.
 */
#include "PostgresPlant.h"
#include "session/postgres/PgConnection.h"
#include "PlantDdl.h"
#include "session/SchemaCatalog.h"
#include "session/SessionError.h"
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace recall::session::pgplant {

namespace {

// Qt keeps connections in one table per process, and adding a name twice replaces the earlier
// connection, hence a fresh name per call.
QString uniqueName() { return QStringLiteral("recall_pgadmin_") + QUuid::createUuid().toString(QUuid::Id128); }

// The statements of a script: split at ';' outside quotes, dollar quotes and
// comments.
QStringList splitScript(const QString &script)
{
    // Splitting is needed so that each statement runs, and fails, on its own. A ';' inside a
    // function body between $$ marks stays in the text: "CREATE FUNCTION f() ... $$ a; b; $$;
    // SELECT 1" gives two statements, not four. Only the bare $$ counts as a dollar quote, so
    // schema.sql must not use the tagged $name$ form around a ';'.
    QStringList statements;
    QString current;
    bool inSingle = false, inDollar = false, inComment = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < script.size() ? script.at(i + 1) : QChar();
        if (inComment) {
            if (c == QLatin1Char('\n'))
                inComment = false;
            continue;
        }
        if (!inSingle && !inDollar && c == QLatin1Char('-') && next == QLatin1Char('-')) {
            inComment = true;
            continue;
        }
        // A doubled quote inside a literal ('it''s') flips the flag twice and so leaves it as it
        // was.
        if (!inDollar && c == QLatin1Char('\''))
            inSingle = !inSingle;
        if (!inSingle && c == QLatin1Char('$') && next == QLatin1Char('$')) {
            inDollar = !inDollar;
            current += QStringLiteral("$$");
            // Skips the second '$', which would otherwise be read again as the possible start of
            // another pair.
            ++i;
            continue;
        }
        if (!inSingle && !inDollar && c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // The last statement may come without a closing ';'.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

QStringList schemaScript()
{
    // The script is a Qt resource compiled into the program, so no file has to be installed beside
    // it.
    QFile f(QStringLiteral(":/plantadmin/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw SessionError(QStringLiteral("O script do esquema PostgreSQL não está embutido no programa."));
    return splitScript(QString::fromUtf8(f.readAll()));
}

void run(QSqlDatabase &db, const QString &sql, const QString &what)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw SessionError(QStringLiteral("%1: %2").arg(what, errorLine(q.lastError())));
}

// Closes and removes a connection opened here.
struct Scoped {
    QString name;
    // Declare a Scoped before the QSqlDatabase that uses its name: locals are destroyed in reverse
    // order, so the handle is gone when removeDatabase() runs, as Qt requires.
    ~Scoped()
    {
        if (QSqlDatabase::contains(name)) {
            // The false stops Qt from reopening a closed connection just to close it.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};

// Recognises the case by the exact message text. If that wording changes where the error is
// raised, this returns false and createPlantDatabase() reports the error instead of creating the
// database.
bool databaseMissing(const SessionError &e, const pg::Target &t)
{
    return e.message() == QStringLiteral("O banco de dados %1 não existe no servidor %2.").arg(t.database, t.where());
}

void createDatabase(const pg::Target &target)
{
    // The target does not exist yet, so the session goes to the server's standard "postgres"
    // database. CREATE DATABASE may not run inside a transaction, so none is opened.
    pg::Target maintenance = target;
    maintenance.database = QStringLiteral("postgres");
    const Scoped scoped{uniqueName()};
    QSqlDatabase db = pg::connect(scoped.name, maintenance, target.user, target.password);
    run(db, QStringLiteral("CREATE DATABASE %1").arg(pg::quoteIdent(target.database)),
        QStringLiteral("Não foi possível criar o banco %1 no servidor %2").arg(target.database, target.where()));
}

void dropDatabase(const pg::Target &target)
{
    // A session cannot drop the database it is connected to, hence the detour through "postgres".
    pg::Target maintenance = target;
    maintenance.database = QStringLiteral("postgres");
    try {
        const Scoped scoped{uniqueName()};
        QSqlDatabase db = pg::connect(scoped.name, maintenance, target.user, target.password);
        // The result is ignored on purpose, so that the caller's original error is the one
        // reported.
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pg::quoteIdent(target.database)));
    } catch (const SessionError &) {
        // best effort: the database we made is empty anyway
    }
}

// Runs everything that lives inside the database. The check for existing schemas comes before the
// transaction, so a refusal has changed nothing.
void createObjects(QSqlDatabase &db, const pg::Target &target, const QString &user, const QString &password,
                   const QString &role)
{
    const QString what = QStringLiteral("Falha ao criar o esquema da planta no banco %1 do servidor %2")
                             .arg(target.database, target.where());
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname = ANY (string_to_array(?, ',')) "
                                 "ORDER BY nspname"));
        // The schema names travel as one bound string, "a,b,c", which string_to_array turns back
        // into a list for ANY.
        q.addBindValue(schemaNames().join(QLatin1Char(',')));
        if (!q.exec())
            throw SessionError(QStringLiteral("%1: %2").arg(what, errorLine(q.lastError())));
        if (q.next())
            throw SessionError(QStringLiteral("O banco %1 do servidor %2 já tem o esquema %3; nada foi alterado.")
                                   .arg(target.database, target.where(), q.value(0).toString()));
    }
    if (!db.transaction())
        throw SessionError(QStringLiteral("%1: %2").arg(what, errorLine(db.lastError())));
    // The order matters: tables need their schemas, and the two functions called below exist only
    // once the script has run. PostgreSQL's DDL and role changes are transactional, so the
    // rollback in the catch undoes all of it.
    try {
        for (const QString &schema : schemaNames())
            run(db, QStringLiteral("CREATE SCHEMA %1").arg(schema), what);
        for (const QString &sql : plantDdl(Dialect::Postgres))
            run(db, sql, what);
        for (const QString &sql : schemaScript())
            run(db, sql, what);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT tulmo.preparar_papel(?)"));
        q.addBindValue(role);
        if (!q.exec())
            throw SessionError(
                QStringLiteral("Não foi possível preparar o papel %1: %2").arg(role, errorLine(q.lastError())));
        // The last argument, 1, lets this first login see every company; addUser() passes 1 or 0
        // in the same place.
        q.prepare(QStringLiteral("SELECT tulmo.criar_login(?, ?, ?, 1)"));
        q.addBindValue(user);
        q.addBindValue(password);
        q.addBindValue(role);
        if (!q.exec())
            throw SessionError(
                QStringLiteral("Não foi possível criar o login %1: %2").arg(user, errorLine(q.lastError())));
        q.finish();
        if (!db.commit())
            throw SessionError(QStringLiteral("%1: %2").arg(what, errorLine(db.lastError())));
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace

void createPlantDatabase(const QString &server, const QString &user, const QString &password, const QString &roleName)
{
    if (user.isEmpty() || password.isEmpty())
        throw SessionError(QStringLiteral("Usuário e senha do banco da planta são obrigatórios."));
    // Both values are worked out before connecting, so an exception here leaves nothing to undo.
    const pg::Target target = pg::parseServerUri(server);
    const QString role = pg::roleIdentifier(roleName);
    bool createdDatabase = false;
    const Scoped scoped{uniqueName()};
    QSqlDatabase db;
    try {
        db = pg::connect(scoped.name, target, target.user, target.password);
    } catch (const SessionError &e) {
        // Only a missing database is handled by creating it; a wrong password or an unreachable
        // server goes straight to the caller.
        if (!databaseMissing(e, target))
            throw;
        createDatabase(target);
        createdDatabase = true;
        db = pg::connect(scoped.name, target, target.user, target.password);
    }
    try {
        createObjects(db, target, user, password, role);
    } catch (...) {
        // A database that was there before this call is never dropped. For a new one the session
        // must end first, since PostgreSQL refuses to drop a database in use; the Scoped
        // destructor then finds the name gone and does nothing.
        if (createdDatabase) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(scoped.name);
            dropDatabase(target);
        }
        throw;
    }
}

// The caller owns the connection and must close it and remove it by name.
QSqlDatabase openAdmin(const QString &server, const QString &connectionName)
{
    const pg::Target target = pg::parseServerUri(server);
    return pg::connect(connectionName, target, target.user, target.password);
}

void addUser(const QString &server, const QString &user, const QString &password, bool allCompanies,
             const QString &roleName)
{
    if (user.isEmpty() || password.isEmpty())
        throw SessionError(QStringLiteral("Usuário e senha são obrigatórios."));
    const Scoped scoped{uniqueName()};
    QSqlDatabase db = openAdmin(server, scoped.name);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT tulmo.criar_login(?, ?, ?, ?)"));
    q.addBindValue(user);
    q.addBindValue(password);
    // Passed through the same conversion as in createPlantDatabase(), so both calls mean the same
    // role.
    q.addBindValue(pg::roleIdentifier(roleName));
    q.addBindValue(allCompanies ? 1 : 0);
    if (!q.exec())
        throw SessionError(QStringLiteral("Não foi possível criar o login %1: %2").arg(user, errorLine(q.lastError())));
}

void grantCompany(const QString &server, const QString &user, qint64 codigoEmpresa)
{
    const Scoped scoped{uniqueName()};
    QSqlDatabase db = openAdmin(server, scoped.name);
    QSqlQuery q(db);
    // Granting a company twice is not an error; the second insert does nothing.
    q.prepare(QStringLiteral("INSERT INTO tulmo.usuario_empresa (login, codigo_empresa) VALUES (?, ?) "
                             "ON CONFLICT DO NOTHING"));
    q.addBindValue(user);
    q.addBindValue(codigoEmpresa);
    if (!q.exec())
        throw SessionError(QStringLiteral("Não foi possível liberar a empresa %1 ao usuário %2: %3")
                               .arg(codigoEmpresa)
                               .arg(user, errorLine(q.lastError())));
}

} // namespace recall::session::pgplant
