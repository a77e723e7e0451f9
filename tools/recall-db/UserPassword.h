#pragma once
#include <QString>
#include <optional>

namespace recall::tools {

// The new plant user's password: RECALL_DB_PASSWORD when set, else typed
// twice on the terminal without echo; none without either. Throws
// SessionError when it is empty or the two typings differ.
std::optional<QString> readUserPassword(const QString &user);

} // namespace recall::tools
