#pragma once
#include <QString>
#include <stdexcept>

namespace recall::tools {

// No password given, and no terminal to ask on (a usage error).
class UserPasswordMissing : public std::runtime_error {
public:
    explicit UserPasswordMissing(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The new plant user's password: RECALL_DB_PASSWORD when set, else typed
// twice on the terminal without echo. Throws UserPasswordMissing without
// either, SessionError when it is empty or the two typings differ.
QString readUserPassword(const QString &user);

} // namespace recall::tools
