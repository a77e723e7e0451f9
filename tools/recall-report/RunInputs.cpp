/*
 * Gathers the connection settings and the identity of the files the run may read, so that an
 * output can be checked against them before anything is written. readRunInputs reads the settings
 * file first, because the server name in it decides whether the PostgreSQL password file or the
 * plant folder joins the list. refuseInputs then compares device and inode rather than path text,
 * so another spelling or a hard link of the same file still matches.
 */
#include "RunInputs.h"
#include "session/Backend.h"
#include "session/ModuleSettings.h"
#include "session/RegularFile.h"
#include "session/SessionError.h"
#include <QDir>
#include <QFile>
#include <dirent.h>
#include <sys/stat.h>

namespace recall::tools {

namespace {

constexpr qint64 kSettingsLimit = 64 * 1024;

// The identity comes from the stat filled during the read, not from a second lookup of the path,
// so it cannot belong to a file put there afterwards.
QByteArray readSettingsText(const QByteArray &path, FileId *id)
{
    struct stat st { };
    try {
        const QByteArray text = session::readRegularFile(path, kSettingsLimit, QStringLiteral("--settings:"), &st);
        *id = {st.st_dev, st.st_ino, true};
        return text;
    } catch (const session::SessionError &e) {
        throw OutputError(e.message(), true);
    }
}

} // namespace

RunInputs readRunInputs(const QByteArray &settingsPath)
{
    RunInputs in;
    FileId settingsId;
    const QByteArray text = readSettingsText(settingsPath, &settingsId);
    // The same text the host hands over, in the system's 8-bit encoding.
    in.settings = session::ConnectionSettings::parse(session::decodeHostText(text));
    in.files.append({QStringLiteral("o arquivo de configurações de conexão (--settings)"), settingsPath, settingsId});

    const QByteArray module = QFile::encodeName(session::moduleSettingsPath());
    in.files.append({QStringLiteral("o arquivo de configurações do módulo"), module, fileId(module)});

    const QString server = in.settings.serverName();
    if (session::isPostgresServer(server)) {
        // The server's client library may read its password file.
        const QByteArray pgpass = qEnvironmentVariableIsSet("PGPASSFILE")
                                      ? qgetenv("PGPASSFILE")
                                      : QFile::encodeName(QDir::homePath() + QStringLiteral("/.pgpass"));
        in.files.append({QStringLiteral("o arquivo de senhas do PostgreSQL"), pgpass, fileId(pgpass)});
        return in;
    }
    // Any other server name is taken as a folder path, and its entries are listed by their own
    // identity.
    in.plantFolder = QFile::encodeName(server);
    in.plantFolderId = fileId(in.plantFolder);
    // A folder that cannot be identified or opened adds no entries, and the run goes on.
    if (DIR *dir = in.plantFolderId.valid ? ::opendir(in.plantFolder.constData()) : nullptr) {
        // A plant file linked from elsewhere is still the plant's.
        while (const dirent *e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = in.plantFolder + '/' + name;
            in.files.append({QStringLiteral("um arquivo do banco da planta"), path, fileId(path)});
        }
        ::closedir(dir);
    }
    return in;
}

// The files are checked before the folder, so that hitting an existing plant file names that file;
// a new name in the folder falls to the second check.
void refuseInputs(const StagedFile &output, const RunInputs &inputs)
{
    for (const InputFile &f : inputs.files)
        if (output.targetId() == f.id)
            throw OutputError(QStringLiteral("%1: \"%2\" é %3, \"%4\": escolha outro caminho")
                                  .arg(output.option(), output.shown(), f.what, shownPath(f.path)),
                              true);
    if (output.folderId() == inputs.plantFolderId)
        throw OutputError(QStringLiteral("%1: \"%2\" fica na pasta do banco da planta, \"%3\": escolha outra pasta")
                              .arg(output.option(), output.shown(), shownPath(inputs.plantFolder)),
                          true);
}

} // namespace recall::tools
