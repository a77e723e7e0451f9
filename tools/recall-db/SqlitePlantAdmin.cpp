/*
 * Creates the embedded plant database in a folder and adds logins and company grants to it. Work
 * goes through an in-memory SQLite connection with one file attached per schema, so qualified
 * table names read as they do on PostgreSQL. Creation refuses a folder in use, makes the files
 * with owner-only modes, then fills them in one transaction, and removes what it made if a later
 * step fails. Later changes open the checked folder for one short piece of work. Passwords are
 * stored only as hashes.
 */
#include "SqlitePlantAdmin.h"
#include "PlantDdl.h"
#include "session/SchemaCatalog.h"
#include "session/SessionError.h"
#include "PasswordHash.h"
#include "session/sqlite/SqlitePlant.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recall::session::sqliteplant {

namespace {

// The access tables (accessTables()): logins with their password hashes,
// the companies each login may see, and the application role. They live in
// tulmo.db next to the plant tables of the schema TULMO.
const QStringList &accessDdl()
{
    // The two-column key on usuario_empresa is what lets grantCompany() ignore a repeated grant.
    // NOCASE makes role names that differ only in ASCII case count as the same role.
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

// An in-memory connection with the five files attached read-write.
QSqlDatabase attachAll(const QString &folder, const QString &connectionName, QString *error)
{
    // Reports failure through `error`, which stays untouched on success. The connection is
    // registered under its name either way, so a caller that sees an error must still close and
    // remove it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // The URI option lets SQLite accept file: addresses, as fileUri() is used for below; the
    // timeout waits up to 5000 ms for a lock held by another process before giving up.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        *error = errorLine(db.lastError());
        return db;
    }
    // Each file is attached under its schema's name, so tulmo_pec.registro_abate finds the table
    // in the file of that schema.
    for (const QString &schema : schemaNames()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema));
        q.addBindValue(fileUri(schemaFile(folder, schema), "rw"));
        if (!q.exec()) {
            *error = QStringLiteral("%1.db: %2").arg(schema, errorLine(q.lastError()));
            // The first file that fails ends the loop, so the message names that one.
            break;
        }
    }
    return db;
}

// Runs `work` on a writable connection of a checked plant folder.
template <typename Work>
void withWritable(const QString &folder, Work &&work)
{
    // No transaction is opened, so each statement that `work` runs is committed by itself.
    const QString name = QStringLiteral("recall_sqliteadmin_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner block ends the handle's life before removeDatabase() below; Qt complains
        // about, and may leak, a connection removed while a handle to it still exists.
        QSqlDatabase db = openWritable(folder, name);
        try {
            work(db);
        } catch (...) {
            db.close();
            // Still inside the block here, so the handle is emptied by hand before the name is
            // removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void exec(QSqlQuery &q, const QString &what)
{
    if (!q.exec())
        throw SessionError(QStringLiteral("%1: %2").arg(what, errorLine(q.lastError())));
}

} // namespace

// Checks everything it can before touching the disk. From the first file onwards, any exception
// goes through rollback() and is then passed on.
void createPlantFolder(const QString &folder, const QString &user, const QString &password, const QString &roleName,
                       const QString &rolePassword)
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
        // Looked for before the general emptiness test so that an existing plant gets its own
        // message.
        for (const QString &schema : schemaNames())
            if (QFileInfo::exists(schemaFile(folder, schema)))
                throw SessionError(QStringLiteral("Já existe um banco da planta em %1 (%2.db); nada foi alterado.")
                                       .arg(shown, schema));
        // Hidden and system entries count too: a folder with nothing but a dot file is refused.
        if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            throw SessionError(QStringLiteral("A pasta %1 não está vazia; nada foi alterado.").arg(shown));
    } else {
        if (!QDir().mkpath(folder))
            throw SessionError(QStringLiteral("Não foi possível criar a pasta %1.").arg(shown));
        // Remembered so that rollback() removes the folder only if this call made it.
        createdFolder = true;
    }

    // Hash first: a failure here must leave no file behind.
    const QString userHash = hashPassword(password);
    const QString roleHash = hashPassword(rolePassword);

    // Holds only files that this call created, so rollback() cannot delete one that somebody else
    // put there.
    QStringList created;
    const QString connection = QStringLiteral("recall_sqliteinit_") + QUuid::createUuid().toString(QUuid::Id128);
    // The connection is closed before its files are deleted. By the time the catch calls this, the
    // handle and query inside the try are already destroyed, so the name can be removed.
    auto rollback = [&] {
        if (QSqlDatabase::contains(connection)) {
            QSqlDatabase::database(connection, false).close();
            QSqlDatabase::removeDatabase(connection);
        }
        // The empty suffix is the database file itself; the others are the side files SQLite may
        // leave next to it.
        for (const QString &path : std::as_const(created))
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(path + QLatin1String(suffix));
        // rmdir removes only an empty folder, so a foreign file that appeared meanwhile keeps it
        // in place.
        if (createdFolder)
            QDir().rmdir(folder);
    };

    try {
        // Owner only, whatever the umask; an existing empty folder too.
        if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
            throw SessionError(QStringLiteral("Não foi possível restringir a pasta %1 ao dono: %2")
                                   .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
        // Each file is made here, empty and 0600, before SQLite opens it (its
        // journals take the file's mode); O_EXCL: a file somebody put there
        // since the check above is not taken over.
        for (const QString &schema : schemaNames()) {
            const QString path = schemaFile(folder, schema);
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                // Copied at once, because building the message may itself change errno.
                const int error = errno;
                throw SessionError(
                    error == EEXIST
                        ? QStringLiteral("Já existe um banco da planta em %1 (%2.db); nada foi alterado.")
                              .arg(shown, schema)
                        : QStringLiteral("Não foi possível criar %1: %2")
                              .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
            }
            // Noted before the mode is checked, so that a file whose fchmod fails is removed as
            // well.
            created << path;
            // The umask can only take bits away from the mode given to open(): with umask 0277,
            // 0600 would become 0400 and the file could not be written. fchmod sets the exact
            // mode.
            const bool restricted = ::fchmod(fd, 0600) == 0;
            ::close(fd);
            if (!restricted)
                throw SessionError(
                    QStringLiteral("Não foi possível restringir %1 ao dono.").arg(QDir::toNativeSeparators(path)));
        }

        // The files are still zero bytes long, which SQLite accepts as new, empty databases.
        QString error;
        QSqlDatabase db = attachAll(folder, connection, &error);
        if (!error.isEmpty())
            throw SessionError(QStringLiteral("Não foi possível criar o banco da planta em %1: %2").arg(shown, error));
        const QString what = QStringLiteral("Falha ao criar o esquema do banco da planta");
        // One transaction covers the attached files. On failure the cleanup does not depend on an
        // SQL ROLLBACK, since rollback() deletes the files.
        if (!db.transaction())
            throw SessionError(QStringLiteral("%1: %2").arg(what, errorLine(db.lastError())));
        QSqlQuery q(db);
        for (const QString &sql : plantDdl(Dialect::Sqlite) + accessDdl()) {
            q.prepare(sql);
            exec(q, what);
        }
        // The literal 1 is todas_empresas: the first login sees every company.
        q.prepare(QStringLiteral("INSERT INTO tulmo.usuario (login, senha_hash, todas_empresas) VALUES (?, ?, 1)"));
        q.addBindValue(user);
        q.addBindValue(userHash);
        exec(q, what);
        q.prepare(QStringLiteral("INSERT INTO tulmo.papel (nome, senha_hash) VALUES (?, ?)"));
        q.addBindValue(roleName);
        q.addBindValue(roleHash);
        exec(q, what);
        // Releases the query's statement so that it cannot hold up the commit or the close.
        q.finish();
        if (!db.commit())
            throw SessionError(QStringLiteral("%1: %2").arg(what, errorLine(db.lastError())));
        db.close();
    } catch (...) {
        rollback();
        throw;
    }
    // Outside the try, where `db` and `q` no longer exist.
    QSqlDatabase::removeDatabase(connection);
}

QSqlDatabase openWritable(const QString &folder, const QString &connectionName)
{
    // Runs before any connection is registered, so a refusal here leaves nothing to remove.
    checkPlantFolder(folder);
    QString error;
    {
        // On success the caller receives the connection and must close and remove it. On failure
        // the block ends first, so no handle is left when the name is removed.
        QSqlDatabase db = attachAll(folder, connectionName, &error);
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
    // Hashed before the folder is opened, so the file is not held open during that work.
    const QString hash = hashPassword(password);
    withWritable(folder, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // login is the primary key, so adding an existing login throws and leaves its password and
        // flag as they were.
        q.prepare(QStringLiteral("INSERT INTO tulmo.usuario (login, senha_hash, todas_empresas) VALUES (?, ?, ?)"));
        q.addBindValue(user);
        q.addBindValue(hash);
        q.addBindValue(allCompanies ? 1 : 0);
        exec(q, QStringLiteral("Não foi possível criar o usuário %1").arg(user));
    });
}

void grantCompany(const QString &folder, const QString &user, qint64 codigoEmpresa)
{
    withWritable(folder, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // A repeated grant is ignored. Neither the login nor the company is looked up; the table
        // declares no foreign keys.
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO tulmo.usuario_empresa (login, codigo_empresa) VALUES (?, ?)"));
        q.addBindValue(user);
        q.addBindValue(codigoEmpresa);
        exec(q, QStringLiteral("Não foi possível liberar a empresa %1 ao usuário %2").arg(codigoEmpresa).arg(user));
    });
}

} // namespace recall::session::sqliteplant
