#pragma once
#include <QSqlDatabase>
#include <QString>

namespace recall::session {

// Whether `db` has lost its server: the connection was closed under it (the
// server stopped, the network went down), so every statement on it fails.
// `detail`, when given, gets the client library's own line about it. False
// for the embedded database. Asked on the connection's own thread.
bool serverConnectionLost(const QSqlDatabase &db, QString *detail = nullptr);

} // namespace recall::session
