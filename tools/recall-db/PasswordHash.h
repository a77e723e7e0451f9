#pragma once
#include <QString>

namespace recall::session::sqliteplant {

// The stored form of a login's or the role's password in an embedded plant:
// a libsodium password hash (Argon2id, salted), which the session checks with
// verifyPassword (session/sqlite/SqlitePlant.h). Throws SessionError.
QString hashPassword(const QString &password);

} // namespace recall::session::sqliteplant
