#pragma once
#include "RecallParameters.h"
#include <QSqlDatabase>
#include <QVariantList>
#include <functional>
#include <stop_token>
#include <vector>

#include "session/GlobalLibrary.h"

namespace recall::reports {

// The aggregate statement over a long range on a server, read in parts of
// whole days at once: each part on a second connection of the session, on a
// thread of its own, so the server works on the parts side by side. The rows
// come back merged in the statement's order, as one statement over the whole
// range gives them, and from one state of the data: the parts take over the
// state of a read transaction on the caller's connection.
class RecallStatementParts {
public:
    // A single day reads as one statement: opening a part's connection costs
    // about what a busy day's work does (some 20 ms here), so parts gain from
    // two days on.
    static constexpr int kMinimumDays = 2;

    explicit RecallStatementParts(session::GlobalLibrary &library) : m_library(library) { }
    RecallStatementParts(const RecallStatementParts &) = delete;
    RecallStatementParts &operator=(const RecallStatementParts &) = delete;

    // The rows, values as RecallQuery::value() hands them out. `db` (of the
    // calling thread) holds the state the parts read. The first failing
    // part stops the others; `stop` stops them all. Throws
    // session::SessionError with the failure's line and reason (the
    // session's own words for a stop, the time limit or a server that does
    // not answer).
    std::vector<QVariantList> run(const RecallParameters &parameters, int parts, const QSqlDatabase &db,
                                  std::stop_token stop = {});

private:
    struct Part;
    // Calls `joined` once the part took the state over, or failed first.
    void readPart(Part &part, const RecallParameters &parameters, const QString &text, const QString &snapshot,
                  std::stop_token stop, const std::function<void()> &joined);

    session::GlobalLibrary &m_library;
};

} // namespace recall::reports
