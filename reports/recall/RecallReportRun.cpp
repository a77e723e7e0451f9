/*
 * Runs the recall query on a worker thread while the calling thread waits in a local event loop,
 * then hands the outcome back to that caller. The worker opens its own connection, fills m_rows
 * and stores any exception; the caller touches the rows and the exception again only after wait().
 * The cancel flag is atomic, while the pointers to the worker's objects are shared under
 * m_cancelMutex.
 */
#include "RecallReportRun.h"
#include "RecallQuery.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QEventLoop>
#include <QSqlDatabase>
#include <QThread>
#include <QScopeGuard>
#include <exception>
#include <memory>

namespace recall::reports {

RecallReportRun::Outcome RecallReportRun::runQuery(session::GlobalLibrary &library, const RecallParameters &parameters)
{
    // Clears the flag a previous run may have left; a cancel() made before this point is
    // forgotten.
    m_cancelled = false;
    m_rows.clear();
    m_rows.setFields(RecallQuery::columnNames());
    say(QStringLiteral("Consultando o banco de dados..."));

    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            // Opened inside the worker because a Qt SQL connection may be used only by the thread
            // that created it.
            std::unique_ptr<session::GlobalLibrary::Sibling> sibling = library.openSibling(parameters.codigoEmpresa);
            {
                const std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_sibling = sibling.get();
            }
            // Declared after the sibling, so it is destroyed first: the pointer is null before the
            // connection goes, and cancel() cannot reach a dead object.
            auto forget = qScopeGuard([this] {
                const std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_sibling = nullptr;
            });
            // Catches a cancel() that came before m_sibling was set: it found a null pointer and
            // could only raise the flag.
            if (m_cancelled)
                return;
            RecallQuery query;
            query.setParameters(parameters);
            {
                const std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_query = &query;
            }
            auto forgetQuery = qScopeGuard([this] {
                const std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_query = nullptr;
            });
            if (m_cancelled)
                return;
            try {
                query.open(library, sibling->database());
                while (!m_cancelled && query.next()) {
                    const QVariantList row = query.row();
                    m_rows.appendRow(std::vector<QVariant>(row.cbegin(), row.cend()));
                }
            } catch (const session::SessionError &) {
                // The time limit's own words when it stopped the statement.
                const QString stopped = sibling->failureText(query.lastError());
                // Without a driver error, or when the sibling's text is just the driver's own
                // line, the original exception says as much and goes on unchanged.
                if (!query.lastError().isValid() || stopped == session::errorLine(query.lastError()))
                    throw;
                throw session::SessionError(stopped);
            }
            query.close();
        } catch (...) {
            // An exception must not leave the thread's function, so it is carried to the caller.
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The loop object lives in the calling thread, so quit() arrives as a queued event and is not
    // lost if the worker ends between this test and exec().
    if (!worker->isFinished())
        loop.exec();
    worker->wait();

    // Tested before the failure, since a stopped statement can end in an error that is then no
    // news to the user. Rows already read are dropped.
    if (m_cancelled) {
        m_rows.clear();
        return Outcome::Cancelled;
    }
    if (failure)
        std::rethrow_exception(failure);
    return Outcome::Done;
}

void RecallReportRun::cancel()
{
    m_cancelled = true;
    const std::lock_guard<std::mutex> lock(m_cancelMutex);
    if (m_sibling)
        m_sibling->cancel();
    if (m_query)
        m_query->cancel();
}

} // namespace recall::reports
