#include "PgStatementLimit.h"
#include "session/SessionError.h"
#include <QSqlDriver>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

namespace recall::session::pg {

namespace {

using Clock = std::chrono::steady_clock;

// When the server goes away under a prepared statement, the driver warns
// "Unable to free statement" as the statement object is released: a second,
// stray line beside the error the caller reports. Only that warning is
// dropped; every other message goes on to the handler that was there.
QtMessageHandler g_previousHandler = nullptr;

void dropStatementFreeWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    g_previousHandler(type, context, message);
}

// Server notices ("terminating connection due to administrator command")
// would reach standard error beside the error the caller reports.
void ignoreNotice(void *, const char *) { }

PGconn *pgHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // Qt 6 names the type after the struct behind libpq's typedef.
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

class PgStatementLimit final : public StatementLimit {
public:
    PgStatementLimit(PGconn *conn, QString where, int seconds)
        : m_conn(conn), m_where(std::move(where)), m_seconds(seconds), m_cancel(PQgetCancel(conn)),
          m_thread([this] { watch(); })
    {
    }
    ~PgStatementLimit() override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_cancel)
            PQfreeCancel(m_cancel);
    }

    void interrupt() override
    {
        char ignored[256];
        if (m_cancel)
            PQcancel(m_cancel, ignored, sizeof ignored);
    }

    QString stopText(const QSqlError &error) const override
    {
        if (m_closed)
            return QStringLiteral("O servidor PostgreSQL %1 não respondeu em %2 s: a consulta foi interrompida e a "
                                  "conexão, encerrada.")
                .arg(m_where)
                .arg(m_seconds);
        if (error.nativeErrorCode() != QLatin1String("57014")) // query_canceled
            return {};
        if (error.databaseText().contains(QLatin1String("user request")))
            return StatementLimit::cancelledText();
        return StatementLimit::timeLimitText(m_seconds);
    }

private:
    // Bytes the kernel holds for the client: while rows keep arriving the
    // server is answering, however slowly the client reads them.
    bool nothingArrived() const
    {
        int pending = 0;
        return ioctl(PQsocket(m_conn), FIONREAD, &pending) == 0 && pending == 0;
    }

    void watch()
    {
        const auto deadline = std::chrono::seconds(m_seconds) + kGrace;
        Clock::time_point waitingSince{};
        bool waiting = false;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, kTick, [this] { return m_quit; })) {
            // libpq keeps these fields as plain words; a stale read costs
            // one tick at most.
            const bool stillWaiting = PQtransactionStatus(m_conn) == PQTRANS_ACTIVE && nothingArrived();
            const auto now = Clock::now();
            if (!stillWaiting || !waiting) {
                waiting = stillWaiting;
                waitingSince = now;
            } else if (now - waitingSince > deadline) {
                m_closed = true;
                // The blocked read returns, libpq reports the connection
                // lost, and the statement fails instead of waiting on.
                ::shutdown(PQsocket(m_conn), SHUT_RDWR);
                return;
            }
        }
    }

    static constexpr auto kTick = std::chrono::milliseconds(250);
    // The server's own statement_timeout answers first when it can.
    static constexpr auto kGrace = std::chrono::seconds(2);

    PGconn *m_conn;
    QString m_where;
    int m_seconds;
    PGcancel *m_cancel;
    std::atomic<bool> m_closed{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

std::unique_ptr<StatementLimit> limitStatements(QSqlDatabase &db, int seconds)
{
    PGconn *conn = pgHandle(db);
    const QString where = shownName(db.hostName()) + QLatin1Char(':') + QString::number(db.port());
    if (!conn)
        throw SessionError(QStringLiteral("O driver QPSQL do Qt não entrega a conexão do servidor %1.").arg(where));
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(seconds) * 1000)))
        throw SessionError(QStringLiteral("Falha ao ajustar o tempo limite das consultas no servidor %1: %2")
                               .arg(where, errorLine(q.lastError())));
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    static std::once_flag filterInstalled;
    std::call_once(filterInstalled, [] { g_previousHandler = qInstallMessageHandler(dropStatementFreeWarning); });
    return std::make_unique<PgStatementLimit>(conn, where, seconds);
}

} // namespace recall::session::pg
