/*
 * Maps each remembered SQLite handle to its session state, process-wide and under one mutex, and
 * digs that handle out of a Qt connection. The map holds weak pointers, so it keeps no state
 * alive; a state's destructor takes its own entry out.
 */
#include "SqliteSessionState.h"
#include <QHash>
#include <QSqlDriver>
#include <QVariant>
#include <mutex>

namespace recall::session {

namespace {
std::mutex g_statesMutex;
QHash<sqlite3 *, std::weak_ptr<ConnState>> g_states;
} // namespace

ConnState::~ConnState()
{
    const std::lock_guard<std::mutex> lock(g_statesMutex);
    const auto it = g_states.constFind(db);
    // A new connection may have got the same handle address and stored its live state here; only
    // an expired entry may go.
    if (it != g_states.constEnd() && it->expired())
        g_states.erase(it);
}

bool pastTimeLimit(std::optional<std::chrono::steady_clock::time_point> &workSince, int seconds)
{
    const auto now = std::chrono::steady_clock::now();
    if (!workSince) {
        workSince = now;
        return false;
    }
    return now - *workSince > std::chrono::seconds(seconds);
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The type name is checked before the cast below, which would misread another driver's handle.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

std::shared_ptr<ConnState> stateOf(const QSqlDatabase &db)
{
    sqlite3 *h = sqliteHandle(db);
    const std::lock_guard<std::mutex> lock(g_statesMutex);
    // An expired entry locks to null, the same answer as for an unknown handle.
    return h ? g_states.value(h).lock() : nullptr;
}

void rememberState(sqlite3 *db, const std::shared_ptr<ConnState> &state)
{
    const std::lock_guard<std::mutex> lock(g_statesMutex);
    g_states.insert(db, state);
}

} // namespace recall::session
