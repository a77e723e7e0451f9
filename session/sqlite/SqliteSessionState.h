#pragma once
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace recall::session {

// What the server keeps per session: the login and the current company. The
// functions registered on a connection share one state; it dies with the
// connection (sqlite3 calls the destructors of the function data on close).
struct ConnState {
    sqlite3 *db = nullptr;
    QString folder;
    QString login;
    qint64 empresa = 0;

    // The statement limit (SqliteStatementLimit) and the session's readers
    // (SqliteReader). `cancel` and `stop` are touched from other threads.
    enum class Stop { None, TimeLimit, Cancelled };
    int nested = 0; // > 0 while a function below runs statements of its own
    int limitSeconds = 0;
    std::optional<std::chrono::steady_clock::time_point> workSince;
    std::atomic<bool> cancel{false}; // the running statement
    std::atomic<bool> stoppedForGood{false}; // every statement from now on
    std::atomic<Stop> stop{Stop::None};

    ~ConnState();
};

// The time limit counts the engine's work toward the next row: the clock
// starts at the first progress call after a statement starts or hands out a
// row (the caller resets `workSince` then). True once `seconds` have passed.
bool pastTimeLimit(std::optional<std::chrono::steady_clock::time_point> &workSince, int seconds);

// The engine's handle under Qt's driver; null for another driver.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
// The state of a connection this module opened; null for any other.
std::shared_ptr<ConnState> stateOf(const QSqlDatabase &db);
void rememberState(sqlite3 *db, const std::shared_ptr<ConnState> &state);

} // namespace recall::session
