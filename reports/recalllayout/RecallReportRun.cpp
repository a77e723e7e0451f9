/*
 * Fills the row table on a worker thread while a local event loop keeps the calling thread
 * handling events. During the run the worker alone writes the rows and the exception slot; after
 * wait() the caller reads them and reports completion, cancellation or the failure.
 */
#include "RecallReportRun.h"
#include "reports/recall/RecallQuery.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include <QEventLoop>
#include <QSqlDatabase>
#include <QThread>
#include <exception>
#include <memory>

namespace recall::reports {

RecallReportRun::Outcome RecallReportRun::runQuery(session::GlobalLibrary &library, const RecallParameters &parameters)
{
    // A stop source stays stopped once requested, so without a new one an earlier cancel would end
    // this run at once.
    m_stop = std::stop_source();
    const std::stop_token stop = m_stop.get_token();
    m_rows.clear();
    m_rows.setFields(RecallQuery::columnNames());
    say(QStringLiteral("Consultando o banco de dados..."));

    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            const std::unique_ptr<session::GlobalLibrary::Sibling> sibling =
                library.openSibling(parameters.codigoEmpresa, stop);
            RecallQuery query;
            query.setParameters(parameters);
            query.open(library, sibling->database(), stop);
            while (!stop.stop_requested() && query.next()) {
                const QVariantList row = query.row();
                m_rows.appendRow(std::vector<QVariant>(row.cbegin(), row.cend()));
            }
            query.close();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec();
    worker->wait();

    // Cancellation is tested before the failure, so an exception raised by the stopped query is
    // dropped and partial rows are cleared.
    if (stop.stop_requested()) {
        m_rows.clear();
        return Outcome::Cancelled;
    }
    if (failure)
        std::rethrow_exception(failure);
    return Outcome::Done;
}

} // namespace recall::reports
