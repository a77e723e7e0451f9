#include "SqliteReader.h"
#include "SqliteHandles.h"
#include "SqlitePlant.h"
#include "SqliteRowCursor.h"
#include "SqliteSessionState.h"
#include "session/SchemaCatalog.h"
#include "session/SessionError.h"
#include <QDir>
#include <QScopeGuard>

namespace recall::session {

namespace {

// The plant schemas attached to `db`, as quoted identifiers.
QStringList attachedPlantSchemas(sqlite3 *db)
{
    QStringList names;
    sqliteutil::Statement list(db, "PRAGMA database_list");
    while (list.ok() && list.step() == SQLITE_ROW) {
        QString name = list.text(1);
        if (!schemaNames().contains(name))
            continue;
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        names << QLatin1Char('"') + name + QLatin1Char('"');
    }
    return names;
}

} // namespace

// Rows of the plant's files hold still only while a read transaction holds
// each file: a file joins the transaction when it is first read.
void beginPinnedRead(sqlite3 *db)
{
    sqliteutil::exec(db, QStringLiteral("BEGIN"), QStringLiteral("Não foi possível iniciar a leitura do banco da planta"));
    for (const QString &schema : attachedPlantSchemas(db)) {
        sqliteutil::Statement touch(
            db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema).toUtf8().constData());
        const int rc = touch.ok() ? touch.step() : touch.prepareCode();
        if (rc != SQLITE_ROW) {
            const QString why = sqliteutil::errorText(db);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw SessionError(
                QStringLiteral("Não foi possível iniciar a leitura do banco da planta (%1): %2").arg(schema, why));
        }
    }
}

void endPinnedRead(sqlite3 *db) { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }

namespace {

// The reader's own view of the session's limit: its own work clock, the
// session's limit, cancel requests and stop reason. A cancel request is only
// looked at, not taken: every reader and the session's own statement stop.
struct ReaderState {
    std::shared_ptr<ConnState> session;
    std::optional<std::chrono::steady_clock::time_point> workSince;
};

class SqliteReader final : public ReaderConnection {
public:
    explicit SqliteReader(std::shared_ptr<ConnState> session) { m_state.session = std::move(session); }
    ~SqliteReader() override
    {
        if (m_db.get() && m_holding)
            endPinnedRead(m_db.get());
        if (m_db.get()) {
            sqlite3_progress_handler(m_db.get(), 0, nullptr, nullptr);
            sqlite3_trace_v2(m_db.get(), 0, nullptr, nullptr);
        }
    }

    void open(sqlite3 *sessionDb)
    {
        // One thread at a time uses it: no locking in the engine.
        if (m_db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) != SQLITE_OK)
            throw SessionError(QStringLiteral("Não foi possível abrir uma conexão de leitura: %1")
                                   .arg(sqliteutil::errorText(m_db.get())));
        sqlite3_busy_timeout(m_db.get(), 5000);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // The same files as the session, read-only, under the same names.
        sqliteutil::Statement list(sessionDb, "PRAGMA database_list");
        if (!list.ok())
            throw SessionError(sqliteutil::errorText(sessionDb));
        while (list.step() == SQLITE_ROW) {
            const QString name = list.text(1);
            const QString file = list.text(2);
            if (!schemaNames().contains(name) || file.isEmpty())
                continue;
            sqliteutil::Statement attach(m_db.get(),
                                         QStringLiteral("ATTACH DATABASE ? AS %1").arg(name).toUtf8().constData());
            if (attach.ok())
                attach.bind(1, sqliteplant::fileUri(file, "ro"));
            if (!attach.ok() || attach.step() != SQLITE_DONE)
                throw SessionError(QStringLiteral("Não foi possível anexar %1 a uma conexão de leitura: %2")
                                       .arg(QDir::toNativeSeparators(file), sqliteutil::errorText(m_db.get())));
        }
        if (m_state.session->limitSeconds > 0) {
            sqlite3_trace_v2(m_db.get(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, onTrace, &m_state);
            sqlite3_progress_handler(m_db.get(), kProgressSteps, onProgress, &m_state);
        }
    }

    std::unique_ptr<RowCursor> openCursor(const QString &text, const Bindings &bindings) override
    {
        return openSqliteCursor(m_db.get(), text, bindings);
    }

    void interrupt() override { sqlite3_interrupt(m_db.get()); }

    void holdReadTransaction() override
    {
        // A writer waiting to commit keeps new readers out until the
        // session's transaction ends: give up soon, and the session's own
        // connection reads it all.
        sqlite3_busy_timeout(m_db.get(), 200);
        const auto restore = qScopeGuard([this] { sqlite3_busy_timeout(m_db.get(), 5000); });
        beginPinnedRead(m_db.get());
        m_holding = true;
    }

private:
    static constexpr int kProgressSteps = 4000;

    // The limit counts the engine's work toward the next row, as on the
    // session's connection.
    static int onTrace(unsigned, void *context, void *, void *)
    {
        static_cast<ReaderState *>(context)->workSince.reset();
        return 0;
    }

    static int onProgress(void *context)
    {
        auto *state = static_cast<ReaderState *>(context);
        ConnState &session = *state->session;
        if (session.cancel.load() || session.stoppedForGood.load()) {
            session.stop = ConnState::Stop::Cancelled;
            return 1;
        }
        if (pastTimeLimit(state->workSince, session.limitSeconds)) {
            session.stop = ConnState::Stop::TimeLimit;
            return 1;
        }
        return 0;
    }

    sqliteutil::Handle m_db;
    ReaderState m_state;
    bool m_holding = false;
};

} // namespace

std::unique_ptr<ReaderConnection> openSqliteReader(const QSqlDatabase &db)
{
    sqlite3 *handle = sqliteHandle(db);
    std::shared_ptr<ConnState> state = stateOf(db);
    if (!handle || !state || !db.isOpen())
        throw SessionError(QStringLiteral("A conexão não é de um banco da planta aberto por este módulo."));
    // In write-ahead-log mode a writer commits beside readers, and a
    // reader's state is the one its transaction began with: readers begun
    // one after the other could see different states. The session's
    // connection then reads it all, in one transaction.
    for (const QString &schema : attachedPlantSchemas(handle)) {
        sqliteutil::Statement mode(handle, QStringLiteral("PRAGMA %1.journal_mode").arg(schema).toUtf8().constData());
        if (mode.ok() && mode.step() == SQLITE_ROW
            && mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            return nullptr;
    }
    auto reader = std::make_unique<SqliteReader>(std::move(state));
    reader->open(handle);
    return reader;
}

} // namespace recall::session
