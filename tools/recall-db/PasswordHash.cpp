/*
 * Hashes a password with libsodium into a text that carries its own salt and cost settings.
 */
#include "PasswordHash.h"
#include "session/SessionError.h"
#include <sodium.h>

namespace recall::session::sqliteplant {

QString hashPassword(const QString &password)
{
    if (sodium_init() < 0)
        throw SessionError(QStringLiteral("Não foi possível iniciar a biblioteca de criptografia (libsodium)."));
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before the result is checked, so this UTF-8 copy is cleared on failure too; the
    // caller's QString is untouched.
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0)
        throw SessionError(QStringLiteral("Não foi possível gerar o hash da senha (memória insuficiente)."));
    return QString::fromLatin1(out);
}

} // namespace recall::session::sqliteplant
