#pragma once
#include <QSqlDatabase>
#include <QString>

// Administration of a plant database on a PostgreSQL server. `server` is a
// postgresql:// URI whose user and password are an administrator's (allowed
// to create databases, schemas and roles). Throws SessionError.
namespace recall::session::pgplant {

void createPlantDatabase(const QString &server, const QString &user, const QString &password, const QString &roleName);
QSqlDatabase openAdmin(const QString &server, const QString &connectionName);
void addUser(const QString &server, const QString &user, const QString &password, bool allCompanies,
             const QString &roleName);
void grantCompany(const QString &server, const QString &user, qint64 codigoEmpresa);

} // namespace recall::session::pgplant
