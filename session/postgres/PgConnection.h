#pragma once
#include <QSqlDatabase>
#include <QString>

// Reaching a PostgreSQL server from a postgresql:// or postgres:// URI:
// postgresql://[user[:password]@]host[:port]/database[?libpq-option=value&...]
namespace recall::session::pg {

struct Target {
    QString host;
    int port = 5432;
    QString database;
    QString user; // from the URI; the module's login overrides it
    QString password; // from the URI
    QString options; // extra libpq options, "key=value;..." for QPSQL
    // Host and port as messages show them.
    QString where() const;
};

// Throws SessionError when the URI says who logs in (a user or password as
// user info, or the libpq options user, password and passfile) or carries
// any other secret libpq takes (sslpassword, ...): the module's login is
// USER NAME and PASSWORD, and a secret in the address sits in plain text.
void refuseCredentials(const Target &target);
// A secret anywhere in a server URI: a password as user info, or a libpq
// option whose value is a secret (password, sslpassword, ...), however it
// is spelt (percent-encoded, any case). Such a URI sits in the process
// list, so tools refuse it before parsing it any further.
bool carriesPassword(const QString &uri);
// A server URI as messages show it: scheme, user, host, port and database;
// never its password or its options.
QString shownUri(const QString &uri);

// Throws SessionError when the URI cannot name a server and a database.
Target parseServerUri(const QString &uri);

// Opens a QPSQL connection named `connectionName` as `user`, with DateStyle
// 'ISO, DMY'. On failure the connection is removed and SessionError names
// what failed: server not answering, login refused, database missing.
QSqlDatabase connect(const QString &connectionName, const Target &target, const QString &user, const QString &password);

// "name" with embedded quotes doubled.
QString quoteIdent(const QString &name);

// A role name from the module settings: a plain name is an unquoted SQL
// identifier (the server contract writes TULMO_USER; PostgreSQL folds it to
// tulmo_user); anything else is taken as written.
QString roleIdentifier(const QString &settingName);

} // namespace recall::session::pg
