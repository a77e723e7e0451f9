#pragma once
#include <QSqlDatabase>
#include <functional>

namespace recall::session {

class GlobalLibrary;

// Stops a statement that runs on `running` (a sibling connection, on its own
// thread) from the user-interface thread: SQLite's interrupt on the embedded
// database, a cancel request through the session's own connection on the
// server. Made on the thread that owns `running`, before the statement
// starts; the returned function may be called any number of times, also
// after the statement ended. The statement then fails with the backend's
// "interrupted"/"canceling statement" error.
std::function<void()> statementCanceller(const GlobalLibrary &library, const QSqlDatabase &running);

} // namespace recall::session
