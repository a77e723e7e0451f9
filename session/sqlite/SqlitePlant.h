#pragma once
#include <QString>
#include <QStringList>

// The embedded plant database on disk: a folder holding one SQLite file per
// server schema (tulmo.db, tulmo_fis.db, tulmo_pec.db, tulmo_pcp.db,
// tulmo_ven.db), attached under the schema's name. Users, their companies and
// the application role live in the server's own tables of tulmo.db; their
// passwords are kept as libsodium password hashes (Argon2id, salted).
//
// Every function here throws SessionError with a Portuguese line that names
// what is wrong (never a password).
namespace recall::session::sqliteplant {

// "tulmo_pec" -> "<folder>/tulmo_pec.db"
QString schemaFile(const QString &folder, const QString &schema);
// SQLite URI of a file: mode "ro", "rw" or "rwc".
QString fileUri(const QString &path, const char *mode);

// The folder exists and holds the five files, each a readable SQLite file
// with its schema's tables.
void checkPlantFolder(const QString &folder);
// Refuses an unknown user or a wrong password. Reads tulmo.db on a private
// read-only handle: nothing is attached to any module connection.
void verifyLogin(const QString &folder, const QString &user, const QString &password);
// Refuses an unknown role or a wrong role password.
void verifyRole(const QString &folder, const QString &roleName, const QString &rolePassword);

// The access tables of tulmo.db besides the plant's own: logins with their
// password hashes (usuario), the companies each may see (usuario_empresa)
// and the application role (papel).
const QStringList &accessTables();

// A password against its stored hash (tools/recall-db/PasswordHash.h makes them).
bool verifyPassword(const QString &hash, const QString &password);

} // namespace recall::session::sqliteplant
