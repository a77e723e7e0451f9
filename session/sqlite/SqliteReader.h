#pragma once
#include "session/ReaderConnection.h"
#include <QSqlDatabase>

namespace recall::session {

// A read-only connection of its own to the plant files attached on `db` (a
// connection this module opened), under the session's time limit and cancel
// requests. Throws SessionError.
std::unique_ptr<ReaderConnection> openSqliteReader(const QSqlDatabase &db);

} // namespace recall::session
