#include "RecallReportRun.h"
#include "RecallQuery.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "session/StatementCancel.h"
#include <QEventLoop>
#include <QSqlDatabase>
#include <QThread>
#include <QUuid>
#include <exception>
#include <memory>

namespace recall::reports {

RecallReportRun::Outcome RecallReportRun::runQuery(session::GlobalLibrary &library,
                                                   const RecallParameters &parameters)
{
    m_cancelled = false;
    m_rows.clear();
    m_rows.setFields(RecallQuery::columnNames());
    say(QStringLiteral("Consultando o banco de dados..."));

    const QString name = QStringLiteral("RecallRun_") + QUuid::createUuid().toString(QUuid::Id128);
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            {
                QSqlDatabase db = library.openSibling(name, parameters.codigoEmpresa);
                {
                    const std::lock_guard<std::mutex> lock(m_cancelMutex);
                    m_canceller = session::statementCanceller(library, db);
                }
                if (!m_cancelled) {
                    RecallQuery query;
                    query.setParameters(parameters);
                    query.open(db, library.backend());
                    while (!m_cancelled && query.next()) {
                        const QVariantList row = query.row();
                        m_rows.appendRow(std::vector<QVariant>(row.cbegin(), row.cend()));
                    }
                    query.close();
                }
                {
                    const std::lock_guard<std::mutex> lock(m_cancelMutex);
                    m_canceller = nullptr;
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_canceller = nullptr;
            }
            if (QSqlDatabase::contains(name)) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec();
    worker->wait();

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
    if (m_canceller)
        m_canceller();
}

} // namespace recall::reports
