#pragma once
#include "session/ReaderConnection.h"
#include <QSqlDatabase>
#include <sqlite3.h>

namespace recall::session {

// A read-only connection of its own to the plant files attached on `db` (a
// connection this module opened), under the session's time limit and cancel
// requests. Throws SessionError.
// Null when the plant's files are in write-ahead-log mode (see the source).
std::unique_ptr<ReaderConnection> openSqliteReader(const QSqlDatabase &db);

// A read transaction on `db` holding every attached plant file from now on:
// in rollback-journal mode no writer can commit to a file while a reader
// holds it, so every connection that begins one before the first ends sees
// the same state. Throws SessionError. endPinnedRead ends it.
void beginPinnedRead(sqlite3 *db);
void endPinnedRead(sqlite3 *db);

} // namespace recall::session
