#pragma once
#include "RecallTrace.h"
#include <QSqlDatabase>
#include <functional>
#include <stop_token>

namespace recall::session {
class Backend;
} // namespace recall::session

namespace recall::trace {

// Lots done of lots asked, after each lot.
using TraceProgress = std::function<void(int done, int total)>;

// Traces `lots` (slaughter lot identifiers) under the report's `parameters`
// (their lot is ignored; company, dates, base date, sequence and grouping
// hold) on the session's connection, all from one state of the data.
// `header` goes to the trace as it is. Throws session::SessionError with the
// server's message, or the session's own words and reason for a stop
// (`stop`) or the time limit.
RecallTrace buildRecallTrace(const QSqlDatabase &db, const session::Backend &backend,
                             const reports::RecallParameters &parameters, const reports::RecallHeaderTexts &header,
                             const std::vector<qint64> &lots, std::stop_token stop = {},
                             const TraceProgress &progress = {});

} // namespace recall::trace
