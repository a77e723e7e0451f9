/*
 * Forwards plant administration to the PostgreSQL or the SQLite code, chosen on each call by what
 * isPostgresServer says of the server string. When a plant is created, a role name or password
 * left empty falls back to the module settings. Nothing is kept between calls, and
 * plantHasSlaughterRows opens and removes a connection of its own.
 */
#include "PlantAdmin.h"
#include "session/ModuleSettings.h"
#include "session/SessionError.h"
#include "PostgresPlant.h"
#include "SqlitePlantAdmin.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

namespace recall::session {

QString rolePasswordMissing()
{
    return QStringLiteral("Senha do papel %1 não informada: defina RECALL_ROLE_PASSWORD ou role/password em %2.")
        .arg(roleSettings().name, moduleSettingsPath());
}

ServerPassword splitServerPassword(const QString &server)
{
    // A server that is not PostgreSQL comes back unchanged with an empty password.
    if (!isPostgresServer(server))
        return {server, {}};
    const QUrl url(server);
    // Only the password leaves the URL; it is returned decoded, so p%40ss comes back as p@ss.
    return {url.toString(QUrl::RemovePassword), url.password(QUrl::FullyDecoded)};
}

void initPlantDatabase(const PlantInit &init)
{
    const RoleSettings settings = roleSettings();
    const QString roleName = init.roleName.isEmpty() ? settings.name : init.roleName;
    if (isPostgresServer(init.server)) {
        // The role password has no counterpart on PostgreSQL: membership in
        // the role, granted by the administrator, stands in for it.
        pgplant::createPlantDatabase(init.server, init.user, init.password, roleName);
        return;
    }
    const QString rolePassword = init.rolePassword.isEmpty() ? settings.password : init.rolePassword;
    // Checked before the folder is created, so a missing password leaves nothing half made.
    if (rolePassword.isEmpty())
        throw SessionError(rolePasswordMissing());
    sqliteplant::createPlantFolder(init.server, init.user, init.password, roleName, rolePassword);
}

QSqlDatabase openWritableConnection(const QString &server, const QString &connectionName)
{
    if (isPostgresServer(server))
        return pgplant::openAdmin(server, connectionName);
    return sqliteplant::openWritable(server, connectionName);
}

bool plantHasSlaughterRows(const QString &server)
{
    // A random name keeps this connection from replacing one already registered with Qt.
    const QString name = QStringLiteral("recall_admin_") + QUuid::createUuid().toString(QUuid::Id128);
    bool has = false;
    QString error;
    {
        // The block ends db and q before removeDatabase, which Qt wants called with no object
        // still using the connection. For the same reason a read error is kept in a string and
        // thrown only after the removal.
        QSqlDatabase db = openWritableConnection(server, name);
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT 1 FROM tulmo_pec.registro_abate LIMIT 1")))
            has = q.next();
        else
            error = errorLine(q.lastError());
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw SessionError(QStringLiteral("Não foi possível ler tulmo_pec.registro_abate: %1").arg(error));
    return has;
}

void addPlantUser(const QString &server, const QString &user, const QString &password, bool allCompanies)
{
    if (isPostgresServer(server))
        pgplant::addUser(server, user, password, allCompanies, roleSettings().name);
    else
        sqliteplant::addUser(server, user, password, allCompanies);
}

void grantCompany(const QString &server, const QString &user, qint64 codigoEmpresa)
{
    if (isPostgresServer(server))
        pgplant::grantCompany(server, user, codigoEmpresa);
    else
        sqliteplant::grantCompany(server, user, codigoEmpresa);
}

} // namespace recall::session
