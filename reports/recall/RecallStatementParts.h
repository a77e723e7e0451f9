#pragma once
#include "RecallParameters.h"
#include <QVariantList>
#include <mutex>
#include <vector>

#include "session/GlobalLibrary.h"

namespace recall::reports {

// The aggregate statement over a long range on a server, read in parts of
// whole days at once: each part on a second connection of the session, on a
// thread of its own, so the server works on the parts side by side. The rows
// come back merged in the statement's order, as one statement over the whole
// range gives them.
class RecallStatementParts {
public:
    // A single day reads as one statement: opening a part's connection costs
    // about what a busy day's work does (some 20 ms here), so parts gain from
    // two days on.
    static constexpr int kMinimumDays = 2;

    explicit RecallStatementParts(session::GlobalLibrary &library) : m_library(library) { }
    RecallStatementParts(const RecallStatementParts &) = delete;
    RecallStatementParts &operator=(const RecallStatementParts &) = delete;

    // The rows, values as RecallQuery::value() hands them out; once per
    // object. The first failing part stops the others; throws
    // session::SessionError with its line (the session's own words for a
    // time limit or a cancel).
    std::vector<QVariantList> run(const RecallParameters &parameters, int parts);

    // Callable from any thread, before or during run(): stops every part.
    void cancel();

private:
    struct Part;
    void readPart(Part &part, const RecallParameters &parameters, const QString &text);
    void fail(const QString &failure);
    void stopParts(); // with m_mutex held

    session::GlobalLibrary &m_library;
    std::mutex m_mutex;
    bool m_cancelled = false;
    QString m_failure; // the first part's failure
    std::vector<session::GlobalLibrary::Sibling *> m_open; // parts' connections while they run
};

} // namespace recall::reports
