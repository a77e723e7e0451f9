#include "SessionInputs.h"
#include "Backend.h"
#include "ModuleSettings.h"
#include <QDir>
#include <QFile>

namespace recall::session {

files::Inputs sessionInputs(const QString &serverName)
{
    files::Inputs in;
    // A host that read the settings text from a file names it here.
    if (const QByteArray hostFile = qgetenv("RECALL_CONNECTION_SETTINGS"); !hostFile.isEmpty())
        in.files.append({QStringLiteral("o arquivo de configurações de conexão"), hostFile});
    in.files.append({QStringLiteral("o arquivo de configurações do módulo"), QFile::encodeName(moduleSettingsPath())});
    // The server's password file, whatever this session's backend: it holds
    // the user's other logins, and another session of the process (or the
    // same user's next) reads it.
    const QByteArray pgpass = qEnvironmentVariableIsSet("PGPASSFILE")
                                  ? qgetenv("PGPASSFILE")
                                  : QFile::encodeName(QDir::homePath() + QStringLiteral("/.pgpass"));
    in.files.append({QStringLiteral("o arquivo de senhas do PostgreSQL"), pgpass});
    if (!isPostgresServer(serverName))
        in.folders.append({QStringLiteral("na pasta do banco da planta"),
                           QStringLiteral("um arquivo do banco da planta"), QFile::encodeName(serverName)});
    return in;
}

} // namespace recall::session
