/*
 * Decides whether a folder can serve as the plant database and whether a login or role password is
 * right, before any session connection attaches the files. The folder check opens each schema's
 * file in turn and compares its table names with the catalog's; the login and role checks each
 * read one stored hash from tulmo.db and hand it to the shared password check. Each check works on
 * its own read-only handle, which closes on return or on a throw. Refusals leave as SessionError,
 * except in the password check, which answers false for a mismatch. The only state kept between
 * calls is the process-wide set of password checks that passed.
 */
#include "SqlitePlant.h"
#include "SqliteHandles.h"
#include "session/SchemaCatalog.h"
#include "session/RegularFile.h"
#include "session/SessionError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <mutex>
#include <sodium.h>

namespace recall::session::sqliteplant {

using sqliteutil::Handle;
using sqliteutil::Statement;

namespace {

// The catalog covers the plant's own tables; the access tables are added by hand for tulmo alone.
// A schema without catalog entries gives an empty list, so its file only has to be readable.
QStringList expectedTables(const QString &schema)
{
    QStringList names;
    for (const TableDef &t : plantTables())
        if (t.schema == schema)
            names << t.name;
    if (schema == QLatin1String("tulmo"))
        names << accessTables();
    return names;
}

void ensureSodium()
{
    // A static local runs sodium_init once, even with several threads arriving together. The
    // result is kept, so after a failure each later call throws too. A return of 1 means already
    // initialised and counts as success.
    static const int rc = sodium_init();
    if (rc < 0)
        throw SessionError(QStringLiteral("Não foi possível iniciar a biblioteca de criptografia (libsodium)."));
}

// Opens tulmo.db of a checked folder on a private read-only handle.
void openUsers(Handle &h, const QString &folder)
{
    const QString path = schemaFile(folder, QStringLiteral("tulmo"));
    // On failure the handle stays with the caller's Handle, so its error text can still be read
    // here and its destructor closes it.
    if (h.open(fileUri(path, "ro"), SQLITE_OPEN_READONLY) != SQLITE_OK)
        throw SessionError(QStringLiteral("Não foi possível abrir %1: %2")
                               .arg(QDir::toNativeSeparators(path), sqliteutil::errorText(h.get())));
    sqlite3_busy_timeout(h.get(), 5000);
}

} // namespace

const QStringList &accessTables()
{
    static const QStringList names{QStringLiteral("usuario"), QStringLiteral("usuario_empresa"),
                                   QStringLiteral("papel")};
    return names;
}

QString schemaFile(const QString &folder, const QString &schema)
{
    return QDir(folder).filePath(schema + QStringLiteral(".db"));
}

// Characters such as '?', '#' and '%' would otherwise be read as URI syntax. With mode "ro",
// /dados/planta #1/tulmo.db becomes file:/dados/planta%20%231/tulmo.db?mode=ro. The result needs
// SQLITE_OPEN_URI, which Handle::open adds.
QString fileUri(const QString &path, const char *mode)
{
    // SQLite decodes %HH in URI paths; '/' stays as the separator.
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
    return QStringLiteral("file:") + QString::fromLatin1(encoded) + QStringLiteral("?mode=") + QLatin1String(mode);
}

void checkPlantFolder(const QString &folder)
{
    const QString shown = shownName(QDir::toNativeSeparators(folder));
    // Tested first because an empty path would otherwise be reported as a folder that does not
    // exist.
    if (folder.trimmed().isEmpty())
        throw SessionError(QStringLiteral("Banco da planta não informado: SERVER NAME está vazio."));
    const QFileInfo info(folder);
    if (!info.exists())
        throw SessionError(QStringLiteral("Banco da planta não encontrado: a pasta %1 não existe.").arg(shown));
    if (!info.isDir())
        throw SessionError(QStringLiteral("%1 não é um banco da planta: é um arquivo, não uma pasta.").arg(shown));

    for (const QString &schema : schemaNames()) {
        const QString path = schemaFile(folder, schema);
        const QString fileName = schema + QStringLiteral(".db");
        if (!QFileInfo::exists(path))
            throw SessionError(
                QStringLiteral("A pasta %1 não é um banco da planta: falta o arquivo %2.").arg(shown, fileName));
        // A FIFO or a device in its place would block the open below.
        requireRegularFile(path, QStringLiteral("Banco da planta: o arquivo"));
        Handle h;
        int rc = h.open(fileUri(path, "ro"), SQLITE_OPEN_READONLY);
        QSet<QString> present;
        if (rc == SQLITE_OK) {
            // A program writing to the plant holds its lock for a moment:
            // wait as the session's own statements do.
            sqlite3_busy_timeout(h.get(), 5000);
            // SQLite opens files lazily, so a file that is not a database usually passes the open
            // and fails only here, when the schema is read. An empty file is a valid database
            // without tables, and is refused by the table comparison further down.
            Statement st(h.get(), "SELECT name FROM sqlite_schema WHERE type = 'table'");
            rc = st.prepareCode();
            if (st.ok()) {
                while ((rc = st.step()) == SQLITE_ROW)
                    present.insert(st.text(0));
                // The loop ends on SQLITE_DONE when all rows were read; turning it into SQLITE_OK
                // lets one test below cover failures of the open, the prepare and the steps.
                if (rc == SQLITE_DONE)
                    rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK)
            throw SessionError(QStringLiteral("Arquivo corrompido ou ilegível no banco da planta: %1 (%2).")
                                   .arg(QDir::toNativeSeparators(path), sqliteutil::errorText(h.get())));
        // Names are compared exactly, including case, and extra tables are ignored. The first
        // missing table ends the check.
        for (const QString &table : expectedTables(schema))
            if (!present.contains(table))
                throw SessionError(QStringLiteral("A pasta %1 não é um banco da planta: o arquivo %2 não tem a "
                                                  "tabela %3.%4.")
                                       .arg(shown, fileName, schema, table));
    }
}

void verifyLogin(const QString &folder, const QString &user, const QString &password)
{
    if (user.isEmpty())
        throw SessionError(QStringLiteral("Login recusado: usuário não informado."));
    Handle h;
    openUsers(h, folder);
    Statement st(h.get(), "SELECT senha_hash FROM usuario WHERE login = ?1");
    if (!st.ok())
        throw SessionError(QStringLiteral("Não foi possível ler os usuários do banco da planta: %1")
                               .arg(sqliteutil::errorText(h.get())));
    st.bind(1, user);
    const int rc = st.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw SessionError(QStringLiteral("Não foi possível ler os usuários do banco da planta: %1")
                               .arg(sqliteutil::errorText(h.get())));
    // One message for an unknown user and a wrong password: the refusal must
    // not tell which logins exist.
    if (rc != SQLITE_ROW || !verifyPassword(st.text(0), password))
        throw SessionError(
            QStringLiteral("Login recusado: usuário ou senha inválidos (usuário %1).").arg(shownName(user)));
}

void verifyRole(const QString &folder, const QString &roleSetting, const QString &rolePassword)
{
    // The display form serves the messages and the empty test; the query below binds the setting
    // as it was given.
    const QString roleName = shownName(roleSetting);
    if (roleName.isEmpty())
        throw SessionError(QStringLiteral("Papel da aplicação não configurado (role/name)."));
    if (rolePassword.isEmpty())
        throw SessionError(QStringLiteral("Senha do papel %1 não configurada: defina RECALL_ROLE_PASSWORD ou "
                                          "role/password nas configurações do módulo.")
                               .arg(roleName));
    Handle h;
    openUsers(h, folder);
    Statement st(h.get(), "SELECT senha_hash FROM papel WHERE nome = ?1");
    if (!st.ok())
        throw SessionError(QStringLiteral("Não foi possível ler os papéis do banco da planta: %1")
                               .arg(sqliteutil::errorText(h.get())));
    st.bind(1, roleSetting);
    const int rc = st.step();
    // Unlike the login check, this one tells a missing role from a wrong password.
    if (rc == SQLITE_DONE)
        throw SessionError(QStringLiteral("Papel %1 não existe no banco da planta.").arg(roleName));
    if (rc != SQLITE_ROW)
        throw SessionError(QStringLiteral("Não foi possível ler os papéis do banco da planta: %1")
                               .arg(sqliteutil::errorText(h.get())));
    if (!verifyPassword(st.text(0), rolePassword))
        throw SessionError(QStringLiteral("Papel %1 recusado: senha do papel incorreta.").arg(roleName));
}

namespace {

// Checks that passed, for the process: each stored hash with a keyed hash of
// the password it took (under a random key of the process; never the
// password). A session's second connections (a trace window's, a report's
// parts) show the same login and role again, and each Argon2id check takes
// 64 MB and a good part of a second; the same password against the same
// stored hash passes again without it. A changed hash (a new password) is
// checked anew.
class PassedChecks {
public:
    // Call only after ensureSodium, since the random secret is drawn on first use. The stored hash
    // is part of the key, so a password accepted for one hash is not taken as accepted for
    // another. The keyed hash has a fixed length, which keeps the two parts apart.
    QByteArray key(const QByteArray &hash, const QByteArray &password)
    {
        std::call_once(m_once, [this] { randombytes_buf(m_secret, sizeof m_secret); });
        unsigned char mac[crypto_generichash_BYTES];
        crypto_generichash(mac, sizeof mac, reinterpret_cast<const unsigned char *>(password.constData()),
                           size_t(password.size()), m_secret, sizeof m_secret);
        return hash + '\0' + QByteArray(reinterpret_cast<const char *>(mac), sizeof mac);
    }
    bool contains(const QByteArray &key)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_passed.contains(key);
    }
    void insert(const QByteArray &key)
    {
        // Lookup and insertion lock separately, so two threads may both miss and both run the slow
        // check; inserting the same key twice changes nothing.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_passed.insert(key);
    }

private:
    std::once_flag m_once;
    unsigned char m_secret[crypto_generichash_KEYBYTES] = {};
    std::mutex m_mutex;
    QSet<QByteArray> m_passed;
};

PassedChecks &passedChecks()
{
    static PassedChecks checks;
    return checks;
}

} // namespace

bool verifyPassword(const QString &hash, const QString &password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    // crypto_pwhash_STRBYTES counts the terminating zero, so a usable hash is at least one byte
    // shorter. Empty or longer text is refused before any hashing.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray pw = password.toUtf8();
    const QByteArray passed = passedChecks().key(h, pw);
    // A remembered pass skips the Argon2id run. Only successes are stored, so a wrong password
    // pays the full cost at each attempt.
    const bool ok = passedChecks().contains(passed)
                    || crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
    // Wipes only the UTF-8 copy made here, once both uses of it are over; the caller's QString
    // keeps its contents.
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (ok)
        passedChecks().insert(passed);
    return ok;
}

} // namespace recall::session::sqliteplant
