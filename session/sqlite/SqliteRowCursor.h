#pragma once
#include "session/RowCursor.h"
#include <sqlite3.h>

namespace recall::session {

// Rows straight from the engine of the connection `db`: values are read in
// their stored types, dates parsed once per distinct text.
std::unique_ptr<RowCursor> openSqliteCursor(sqlite3 *db, const QString &text, const Bindings &bindings);

} // namespace recall::session
