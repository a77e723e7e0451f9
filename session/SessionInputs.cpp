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
    if (isPostgresServer(serverName)) {
        // The server's client library may read its password file.
        const QByteArray pgpass = qEnvironmentVariableIsSet("PGPASSFILE")
                                      ? qgetenv("PGPASSFILE")
                                      : QFile::encodeName(QDir::homePath() + QStringLiteral("/.pgpass"));
        in.files.append({QStringLiteral("o arquivo de senhas do PostgreSQL"), pgpass});
    } else {
        in.folders.append({QStringLiteral("na pasta do banco da planta"),
                           QStringLiteral("um arquivo do banco da planta"), QFile::encodeName(serverName)});
    }
    return in;
}

} // namespace recall::session
