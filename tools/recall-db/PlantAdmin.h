#pragma once
#include "session/Backend.h" // isPostgresServer()
#include <QSqlDatabase>
#include <QString>

// Administration of a plant database, for the recall-db tool, the demo data
// generator and test fixtures. The module itself never calls this: it only
// reads plant tables.
//
// `server` is what "SERVER NAME" holds:
//  - a folder: the embedded plant database (five SQLite files, one per schema,
//    tulmo.db, tulmo_fis.db, tulmo_pec.db, tulmo_pcp.db, tulmo_ven.db);
//  - postgresql://ADMIN:PW@host:port/database (or postgres://): a PostgreSQL
//    server. Every admin call connects with the URI's own user and password,
//    which must be allowed to create schemas and roles (a superuser in tests).
//
// All functions throw SessionError with a Portuguese line naming what is
// wrong (never a password).
//
// A test fixture, start to finish:
//
//     using namespace recall::session;
//     initPlantDatabase({dir, "ana", "senha-ana", {}, "senha-papel"});
//     {
//         QSqlDatabase w = openWritableConnection(dir, "fixture");
//         QSqlQuery(w).exec("INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'X')");
//         w.close();
//     }
//     QSqlDatabase::removeDatabase("fixture");
//     qputenv("RECALL_ROLE_PASSWORD", "senha-papel");   // what the module reads
//     // ... GlobalLibrary with server = dir, user "ana", password "senha-ana"
//
// On PostgreSQL the same works with a URI naming a database that does not
// exist yet (init creates it) or has no plant schemas; logins are cluster-wide
// roles, so give each test its own login names.
namespace recall::session {

struct PlantInit {
    QString server;
    // The plant login to create; it may see every company. On PostgreSQL an
    // existing role of that name is kept as it is (password included) and is
    // only granted the application role.
    QString user;
    QString password;
    // Application role; empty: the module settings (roleSettings()).
    QString roleName;
    // SQLite only (PostgreSQL has no role passwords); empty: the module
    // settings (RECALL_ROLE_PASSWORD or the settings file); none is an error.
    QString rolePassword;
};

// The message for a role password found nowhere, saying where it goes.
QString rolePasswordMissing();

// Creates an empty plant database with the whole schema, the module's own
// server functions, the application role and one user who may see every company.
// Refuses an existing database and then changes nothing: a folder that holds
// anything, or a PostgreSQL database that has any of the plant schemas. On
// PostgreSQL a missing database is created.
void initPlantDatabase(const PlantInit &init);

// A new connection named `connectionName` on which the plant tables are
// writable under their qualified names (tulmo_pec.registro_abate, ...).
// SQLite: the five files attached read-write; PostgreSQL: the URI's admin
// login. The caller closes it and removes it with QSqlDatabase::removeDatabase.
QSqlDatabase openWritableConnection(const QString &server, const QString &connectionName);

// True once the database holds slaughter records (tulmo_pec.registro_abate).
bool plantHasSlaughterRows(const QString &server);

// Adds a plant login. `allCompanies` is the "every company" flag; otherwise
// the login sees only the companies granted with grantCompany(). On
// PostgreSQL the login role is created (LOGIN NOINHERIT) when missing and
// granted the application role (the module settings' role name).
void addPlantUser(const QString &server, const QString &user, const QString &password, bool allCompanies);
// Lets `user` see company `codigoEmpresa` (permissao_empresa gives 1).
void grantCompany(const QString &server, const QString &user, qint64 codigoEmpresa);

// A server URI and the password written inside it, apart. The command-line
// tools never take a password in an address (it would show in `ps`); they
// pass the address on and leave the password to PGPASSWORD or the password
// file, as the server's own client tools do.
struct ServerPassword {
    QString address; // the URI without its password
    QString password; // empty when it had none
};
ServerPassword splitServerPassword(const QString &server);

} // namespace recall::session
