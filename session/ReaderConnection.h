#pragma once
#include "RowCursor.h"
#include <memory>

namespace recall::session {

// A private read-only connection to the data of a session's connection, for
// reading one part of a long report on another thread. It answers to the
// session's time limit and cancel requests: a statement stopped for either
// fails as one of the session's own would, and the session's
// StatementLimit::stopText() names the reason. Use it, and the cursors it
// opens, on one thread at a time; it lives no longer than its session's
// connection.
class ReaderConnection {
public:
    virtual ~ReaderConnection() = default;
    // Throws SessionError.
    virtual std::unique_ptr<RowCursor> openCursor(const QString &text, const Bindings &bindings) = 0;
    // Stops its running statement; callable from any thread.
    virtual void interrupt() = 0;
    // From now until it is destroyed, its statements read the plant as it
    // is now; begun while the session's own read transaction
    // (Backend::beginRead) holds, that is the session's state. Throws
    // SessionError.
    virtual void holdReadTransaction() = 0;
};

} // namespace recall::session
