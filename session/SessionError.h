#pragma once
#include <QString>
#include <stdexcept>

namespace recall::session {

// Every database failure the module reports carries one readable line that
// says what failed (settings, login, role, server, database); never a password.
class SessionError : public std::runtime_error {
public:
    explicit SessionError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace recall::session
