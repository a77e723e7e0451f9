#pragma once
#include <QSqlDatabase>
#include <QString>

// Administration of the embedded plant database (a folder of five SQLite
// files, see session/sqlite/SqlitePlant.h). Throws SessionError with a
// Portuguese line naming what is wrong (never a password).
namespace recall::session::sqliteplant {

// Creates the five files with the whole schema, one user who may see every
// company and the application role. Refuses a folder that holds anything.
// The folder is made 0700 and the files 0600 whatever the umask: they hold
// the password hashes and every plant record.
void createPlantFolder(const QString &folder, const QString &user, const QString &password, const QString &roleName,
                       const QString &rolePassword);

// A connection with the five files attached read-write (fixtures, demo data).
QSqlDatabase openWritable(const QString &folder, const QString &connectionName);

void addUser(const QString &folder, const QString &user, const QString &password, bool allCompanies);
void grantCompany(const QString &folder, const QString &user, qint64 codigoEmpresa);

} // namespace recall::session::sqliteplant
