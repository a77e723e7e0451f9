#pragma once
#include "RecallParameters.h"
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <reportengine/DataPipeline.h>

#include "session/GlobalLibrary.h"

namespace recall::reports {

class RecallQuery;

// One run of the recall query for the report window. The statement runs on
// a second connection of the session (a long range on a server in parts, on
// more of them), on a worker thread, while the calling (user-interface)
// thread keeps processing its events in a local loop: the window stays
// responsive and cancel() stops the statements on the server.
class RecallReportRun {
public:
    enum class Outcome { Done, Cancelled };

    RecallReportRun() = default;
    RecallReportRun(const RecallReportRun &) = delete;
    RecallReportRun &operator=(const RecallReportRun &) = delete;

    // What the run is doing ("Consultando o banco de dados...").
    void setStatusCallback(std::function<void(const QString &)> status) { m_status = std::move(status); }

    // Runs the query into rows(); returns when it ended. Throws
    // session::SessionError with the server's message (a statement timeout
    // included); Cancelled when cancel() was called meanwhile.
    Outcome runQuery(session::GlobalLibrary &library, const RecallParameters &parameters);

    // From the calling thread, while runQuery() waits (a button, a key), or
    // while the report is laid out: stops the run.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // The rows of the last query, typed as the layout expects them.
    const rpt::PackedTable &rows() const { return m_rows; }

private:
    void say(const QString &text) const
    {
        if (m_status)
            m_status(text);
    }

    std::function<void(const QString &)> m_status;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_cancelMutex;
    session::GlobalLibrary::Sibling *m_sibling = nullptr; // the worker's connection while it runs
    RecallQuery *m_query = nullptr; // the worker's query while it runs
    rpt::PackedTable m_rows;
};

} // namespace recall::reports
