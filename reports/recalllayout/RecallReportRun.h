#pragma once
#include "reports/recall/RecallParameters.h"
#include <QString>
#include <functional>
#include <stop_token>
#include <rows/DataPipeline.h>

#include "session/GlobalLibrary.h"

namespace recall::reports {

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
    // session::SessionError with the server's message or the session's own
    // words (a time limit, a server that does not answer); Cancelled when
    // cancel() was called meanwhile.
    Outcome runQuery(session::GlobalLibrary &library, const RecallParameters &parameters);

    // From the calling thread, while runQuery() waits (a button, a key), or
    // while the report is laid out: stops the run. Never blocks: every
    // connection of the run stops its own statement.
    void cancel() { m_stop.request_stop(); }
    bool isCancelled() const { return m_stop.stop_requested(); }

    // The rows of the last query, typed as the layout expects them.
    const rpt::PackedTable &rows() const { return m_rows; }

private:
    void say(const QString &text) const
    {
        if (m_status)
            m_status(text);
    }

    std::function<void(const QString &)> m_status;
    std::stop_source m_stop; // one per run
    rpt::PackedTable m_rows;
};

} // namespace recall::reports
