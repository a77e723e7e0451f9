#include "PgStatementLimit.h"
#include "session/SessionError.h"
#include <QSqlDriver>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <memory>
#include <pthread.h>
#include <system_error>
#include <libpq-fe.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

namespace recall::session::pg {

PGconn *pgHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // Qt 6 names the type after the struct behind libpq's typedef.
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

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


// The code of this library stays loaded for good: a thread of it that
// nobody waits for may still be running when the host unloads the module.
void keepCodeLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info;
        if (dladdr(reinterpret_cast<void *>(&keepCodeLoaded), &info) && info.dli_fname)
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

// A cancel request travels on a thread of its own: PQcancel waits for the
// server to close the request's connection, which a stopped server never
// does, and no caller may wait on that. The thread owns what it uses, so
// nobody needs to wait for it either; one request at a time is in flight.
struct CancelSender {
    explicit CancelSender(PGcancel *c) : cancel(c) { }
    ~CancelSender()
    {
        if (cancel)
            PQfreeCancel(cancel);
    }
    PGcancel *cancel;
    std::atomic<bool> busy{false};
};

void sendCancel(const std::shared_ptr<CancelSender> &sender)
{
    if (!sender->cancel || sender->busy.exchange(true))
        return;
    // The termination signals stay with the threads that block them around
    // their own critical steps; a new thread starts with its maker's mask.
    sigset_t block, saved;
    sigemptyset(&block);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&block, s);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    try {
        std::thread([sender] {
            char ignored[256];
            PQcancel(sender->cancel, ignored, sizeof ignored);
            sender->busy = false;
        }).detach();
    } catch (const std::system_error &) {
        sender->busy = false; // the time limit's watchdog still ends the statement
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

class PgStatementLimit final : public StatementLimit {
public:
    PgStatementLimit(PGconn *conn, QString where, int seconds)
        : m_conn(conn), m_where(std::move(where)), m_seconds(seconds),
          m_sender(std::make_shared<CancelSender>(PQgetCancel(conn))), m_thread([this] { watch(); })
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
        if (m_sender->busy)
            keepCodeLoaded();
    }

    void interrupt() override
    {
        m_cancelAskedAt = Clock::now().time_since_epoch().count();
        sendCancel(m_sender);
        m_wake.notify_all();
    }

    void stopForGood() override
    {
        m_stoppedForGood = true;
        interrupt();
    }

    StatementEnd endOf(const QSqlError &error) const override
    {
        if (const StatementEnd closed = m_closedAs; closed != StatementEnd::Done)
            return closed;
        if (error.nativeErrorCode() != QLatin1String("57014")) // query_canceled
            return StatementEnd::Failed;
        if (error.databaseText().contains(QLatin1String("user request")))
            return StatementEnd::Cancelled;
        return StatementEnd::TimeLimit;
    }

protected:
    QString endText(StatementEnd end) const override
    {
        switch (end) {
        case StatementEnd::Cancelled:
            return cancelledText();
        case StatementEnd::TimeLimit:
            return timeLimitText(m_seconds);
        case StatementEnd::ServerNotAnswering:
            return QStringLiteral("O servidor PostgreSQL %1 não respondeu em %2 s: a consulta foi interrompida e a "
                                  "conexão, encerrada.")
                .arg(m_where)
                .arg(m_seconds);
        default:
            return {};
        }
    }

private:
    // Bytes the kernel holds for the client: while rows keep arriving the
    // server is answering, however slowly the client reads them.
    bool nothingArrived() const
    {
        int pending = 0;
        return ioctl(PQsocket(m_conn), FIONREAD, &pending) == 0 && pending == 0;
    }

    // The client waits on a statement with nothing arriving: past the time
    // limit (and a little more: the server's own statement_timeout answers
    // first when it can), or a little after a cancel request the server did
    // not act on, the socket is closed. The blocked read returns, libpq
    // reports the connection lost, and the statement fails instead of
    // waiting on. A stop for good cancels every statement that starts.
    void watch()
    {
        const auto deadline = std::chrono::seconds(m_seconds) + kGrace;
        Clock::time_point waitingSince{};
        Clock::time_point lastResent{};
        bool waiting = false;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, kTick, [this] { return m_quit; })) {
            // libpq keeps these fields as plain words; a stale read costs
            // one tick at most.
            const bool active = PQtransactionStatus(m_conn) == PQTRANS_ACTIVE;
            const bool stillWaiting = active && nothingArrived();
            const auto now = Clock::now();
            if (!active)
                m_cancelAskedAt = 0; // nothing left to cancel
            else if (m_stoppedForGood && now - lastResent > kResend) {
                // Again for a statement that started after the stop; the
                // first request's time stands.
                lastResent = now;
                qint64 none = 0;
                m_cancelAskedAt.compare_exchange_strong(none, now.time_since_epoch().count());
                sendCancel(m_sender);
            }
            if (!stillWaiting || !waiting) {
                waiting = stillWaiting;
                waitingSince = now;
                continue;
            }
            const qint64 asked = m_cancelAskedAt;
            const auto askedAt = Clock::time_point(Clock::duration(asked));
            const bool cancelIgnored = asked != 0 && now - std::max(askedAt, waitingSince) > kGrace;
            if (cancelIgnored || now - waitingSince > deadline) {
                m_closedAs = cancelIgnored ? StatementEnd::Cancelled : StatementEnd::ServerNotAnswering;
                ::shutdown(PQsocket(m_conn), SHUT_RDWR);
                return;
            }
        }
    }

    static constexpr auto kTick = std::chrono::milliseconds(250);
    static constexpr auto kGrace = std::chrono::seconds(2);
    static constexpr auto kResend = std::chrono::seconds(1);

    PGconn *m_conn;
    QString m_where;
    int m_seconds;
    std::shared_ptr<CancelSender> m_sender;
    std::atomic<qint64> m_cancelAskedAt{0}; // steady clock ticks; 0: none
    std::atomic<bool> m_stoppedForGood{false};
    std::atomic<StatementEnd> m_closedAs{StatementEnd::Done};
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
