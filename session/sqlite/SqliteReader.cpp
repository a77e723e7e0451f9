#include "SqliteReader.h"
#include "Sqlite3Util.h"
#include "SqlitePlant.h"
#include "SqliteRowCursor.h"
#include "SqliteSessionState.h"
#include "session/SchemaCatalog.h"
#include "session/SessionError.h"
#include <QDir>

namespace recall::session {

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
        if (session.cancel.load()) {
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
};

} // namespace

std::unique_ptr<ReaderConnection> openSqliteReader(const QSqlDatabase &db)
{
    sqlite3 *handle = sqliteHandle(db);
    std::shared_ptr<ConnState> state = stateOf(db);
    if (!handle || !state || !db.isOpen())
        throw SessionError(QStringLiteral("A conexão não é de um banco da planta aberto por este módulo."));
    auto reader = std::make_unique<SqliteReader>(std::move(state));
    reader->open(handle);
    return reader;
}

} // namespace recall::session
