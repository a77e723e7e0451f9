#include "SqlitePlant.h"
#include "Sqlite3Util.h"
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
#include <sodium.h>

namespace recall::session::sqliteplant {

using sqliteutil::Handle;
using sqliteutil::Statement;

namespace {

// Stand-in tables of the embedded server: logins with their password hashes,
// the companies each login may see, and the application role. They live in
// tulmo.db next to the plant tables of the schema TULMO.
const QStringList &standInDdl()
{
    static const QStringList ddl{
        QStringLiteral("CREATE TABLE tulmo.usuario (login TEXT PRIMARY KEY, senha_hash TEXT NOT NULL, "
                       "todas_empresas INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE tulmo.usuario_empresa (login TEXT NOT NULL, "
                       "codigo_empresa INTEGER NOT NULL, PRIMARY KEY (login, codigo_empresa))"),
        QStringLiteral("CREATE TABLE tulmo.papel (nome TEXT PRIMARY KEY COLLATE NOCASE, "
                       "senha_hash TEXT NOT NULL)"),
    };
    return ddl;
}

QStringList expectedTables(const QString &schema)
{
    QStringList names;
    for (const TableDef &t : plantTables())
        if (t.schema == schema)
            names << t.name;
    if (schema == QLatin1String("tulmo"))
        names << QStringLiteral("usuario") << QStringLiteral("usuario_empresa") << QStringLiteral("papel");
    return names;
}

void ensureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw SessionError(QStringLiteral("Não foi possível iniciar a biblioteca de criptografia (libsodium)."));
}

// Opens tulmo.db of a checked folder on a private read-only handle.
void openUsers(Handle &h, const QString &folder)
{
    const QString path = schemaFile(folder, QStringLiteral("tulmo"));
    if (h.open(fileUri(path, "ro"), SQLITE_OPEN_READONLY) != SQLITE_OK)
        throw SessionError(QStringLiteral("Não foi possível abrir %1: %2")
                               .arg(QDir::toNativeSeparators(path), sqliteutil::errorText(h.get())));
    sqlite3_busy_timeout(h.get(), 5000);
}

// A read-write connection on tulmo.db for the admin helpers.
void openUsersWritable(Handle &h, const QString &folder)
{
    checkPlantFolder(folder);
    const QString path = schemaFile(folder, QStringLiteral("tulmo"));
    if (h.open(fileUri(path, "rw"), SQLITE_OPEN_READWRITE) != SQLITE_OK)
        throw SessionError(QStringLiteral("Não foi possível abrir %1 para escrita: %2")
                               .arg(QDir::toNativeSeparators(path), sqliteutil::errorText(h.get())));
    sqlite3_busy_timeout(h.get(), 5000);
}

} // namespace

QString schemaFile(const QString &folder, const QString &schema)
{
    return QDir(folder).filePath(schema + QStringLiteral(".db"));
}

QString fileUri(const QString &path, const char *mode)
{
    // SQLite decodes %HH in URI paths; '/' stays as the separator.
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
    return QStringLiteral("file:") + QString::fromLatin1(encoded) + QStringLiteral("?mode=")
           + QLatin1String(mode);
}

void checkPlantFolder(const QString &folder)
{
    const QString shown = shownName(QDir::toNativeSeparators(folder));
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
            throw SessionError(QStringLiteral("A pasta %1 não é um banco da planta: falta o arquivo %2.")
                                   .arg(shown, fileName));
        // A FIFO or a device in its place would block the open below.
        requireRegularFile(path, QStringLiteral("Banco da planta: o arquivo"));
        Handle h;
        int rc = h.open(fileUri(path, "ro"), SQLITE_OPEN_READONLY);
        QSet<QString> present;
        if (rc == SQLITE_OK) {
            Statement st(h.get(), "SELECT name FROM sqlite_schema WHERE type = 'table'");
            rc = st.prepareCode();
            if (st.ok()) {
                while ((rc = st.step()) == SQLITE_ROW)
                    present.insert(st.text(0));
                if (rc == SQLITE_DONE)
                    rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK)
            throw SessionError(QStringLiteral("Arquivo corrompido ou ilegível no banco da planta: %1 (%2).")
                                   .arg(QDir::toNativeSeparators(path), sqliteutil::errorText(h.get())));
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
    if (rc == SQLITE_DONE)
        throw SessionError(QStringLiteral("Papel %1 não existe no banco da planta.").arg(roleName));
    if (rc != SQLITE_ROW)
        throw SessionError(QStringLiteral("Não foi possível ler os papéis do banco da planta: %1")
                               .arg(sqliteutil::errorText(h.get())));
    if (!verifyPassword(st.text(0), rolePassword))
        throw SessionError(QStringLiteral("Papel %1 recusado: senha do papel incorreta.").arg(roleName));
}

void createPlantFolder(const QString &folder, const QString &user, const QString &password,
                       const QString &roleName, const QString &rolePassword)
{
    const QString shown = QDir::toNativeSeparators(folder);
    if (folder.trimmed().isEmpty())
        throw SessionError(QStringLiteral("Pasta do banco da planta não informada."));
    if (user.isEmpty() || password.isEmpty())
        throw SessionError(QStringLiteral("Usuário e senha do banco da planta são obrigatórios."));
    if (roleName.isEmpty() || rolePassword.isEmpty())
        throw SessionError(QStringLiteral("Nome e senha do papel da aplicação são obrigatórios."));

    const QFileInfo info(folder);
    bool createdFolder = false;
    if (info.exists()) {
        if (!info.isDir())
            throw SessionError(QStringLiteral("%1 já existe e não é uma pasta; nada foi alterado.").arg(shown));
        for (const QString &schema : schemaNames())
            if (QFileInfo::exists(schemaFile(folder, schema)))
                throw SessionError(QStringLiteral("Já existe um banco da planta em %1 (%2.db); nada foi alterado.")
                                       .arg(shown, schema));
        if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            throw SessionError(QStringLiteral("A pasta %1 não está vazia; nada foi alterado.").arg(shown));
    } else {
        if (!QDir().mkpath(folder))
            throw SessionError(QStringLiteral("Não foi possível criar a pasta %1.").arg(shown));
        createdFolder = true;
    }

    // Hash first: a failure here must leave no file behind.
    const QString userHash = hashPassword(password);
    const QString roleHash = hashPassword(rolePassword);

    QStringList created;
    auto rollback = [&] {
        for (const QString &path : std::as_const(created))
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(path + QLatin1String(suffix));
        if (createdFolder)
            QDir().rmdir(folder);
    };

    try {
        Handle h;
        if (h.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) != SQLITE_OK)
            throw SessionError(QStringLiteral("Não foi possível abrir o SQLite: %1").arg(sqliteutil::errorText(h.get())));
        for (const QString &schema : schemaNames()) {
            const QString path = schemaFile(folder, schema);
            Statement attach(h.get(), QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema).toUtf8().constData());
            attach.bind(1, fileUri(path, "rwc"));
            const int rc = attach.step();
            if (QFileInfo::exists(path))
                created << path;
            if (rc != SQLITE_DONE)
                throw SessionError(QStringLiteral("Não foi possível criar %1: %2")
                                       .arg(QDir::toNativeSeparators(path), sqliteutil::errorText(h.get())));
            // Somebody else may have put a file there since the check above.
            Statement pages(h.get(), QStringLiteral("PRAGMA %1.page_count").arg(schema).toUtf8().constData());
            if (pages.step() != SQLITE_ROW || pages.int64(0) != 0) {
                created.removeAll(path);
                throw SessionError(QStringLiteral("Já existe um banco da planta em %1 (%2.db); nada foi alterado.")
                                       .arg(shown, schema));
            }
        }
        const QString what = QStringLiteral("Falha ao criar o esquema do banco da planta");
        sqliteutil::exec(h.get(), QStringLiteral("BEGIN"), what);
        for (const QString &sql : plantDdl(Dialect::Sqlite))
            sqliteutil::exec(h.get(), sql, what);
        for (const QString &sql : standInDdl())
            sqliteutil::exec(h.get(), sql, what);
        {
            Statement st(h.get(), "INSERT INTO tulmo.usuario (login, senha_hash, todas_empresas) VALUES (?1, ?2, 1)");
            st.bind(1, user);
            st.bind(2, userHash);
            if (st.step() != SQLITE_DONE)
                throw SessionError(QStringLiteral("%1: %2").arg(what, sqliteutil::errorText(h.get())));
        }
        {
            Statement st(h.get(), "INSERT INTO tulmo.papel (nome, senha_hash) VALUES (?1, ?2)");
            st.bind(1, roleName);
            st.bind(2, roleHash);
            if (st.step() != SQLITE_DONE)
                throw SessionError(QStringLiteral("%1: %2").arg(what, sqliteutil::errorText(h.get())));
        }
        sqliteutil::exec(h.get(), QStringLiteral("COMMIT"), what);
    } catch (...) {
        rollback();
        throw;
    }
}

QSqlDatabase openWritable(const QString &folder, const QString &connectionName)
{
    checkPlantFolder(folder);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            for (const QString &schema : schemaNames()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema));
                q.addBindValue(fileUri(schemaFile(folder, schema), "rw"));
                if (!q.exec()) {
                    error = QStringLiteral("%1.db: %2").arg(schema, q.lastError().text());
                    break;
                }
            }
        }
        if (error.isEmpty())
            return db;
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    throw SessionError(QStringLiteral("Não foi possível abrir o banco da planta %1 para escrita: %2")
                           .arg(QDir::toNativeSeparators(folder), error));
}

void addUser(const QString &folder, const QString &user, const QString &password, bool allCompanies)
{
    if (user.isEmpty() || password.isEmpty())
        throw SessionError(QStringLiteral("Usuário e senha são obrigatórios."));
    const QString hash = hashPassword(password);
    Handle h;
    openUsersWritable(h, folder);
    Statement st(h.get(), "INSERT INTO usuario (login, senha_hash, todas_empresas) VALUES (?1, ?2, ?3)");
    st.bind(1, user);
    st.bind(2, hash);
    st.bind(3, qint64(allCompanies ? 1 : 0));
    if (st.step() != SQLITE_DONE)
        throw SessionError(QStringLiteral("Não foi possível criar o usuário %1: %2")
                               .arg(user, sqliteutil::errorText(h.get())));
}

void grantCompany(const QString &folder, const QString &user, qint64 codigoEmpresa)
{
    Handle h;
    openUsersWritable(h, folder);
    Statement st(h.get(), "INSERT OR IGNORE INTO usuario_empresa (login, codigo_empresa) VALUES (?1, ?2)");
    st.bind(1, user);
    st.bind(2, codigoEmpresa);
    if (st.step() != SQLITE_DONE)
        throw SessionError(QStringLiteral("Não foi possível liberar a empresa %1 ao usuário %2: %3")
                               .arg(codigoEmpresa)
                               .arg(user, sqliteutil::errorText(h.get())));
}

QString hashPassword(const QString &password)
{
    ensureSodium();
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0)
        throw SessionError(QStringLiteral("Não foi possível gerar o hash da senha (memória insuficiente)."));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray pw = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
    sodium_memzero(pw.data(), size_t(pw.size()));
    return ok;
}

} // namespace recall::session::sqliteplant
