#include "ModuleSettings.h"
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace recall::session {

QString moduleSettingsPath()
{
    const QString fromEnv = qEnvironmentVariable("RECALL_MODULE_SETTINGS");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/recall/module.ini");
}

RoleSettings roleSettings()
{
    QSettings file(moduleSettingsPath(), QSettings::IniFormat);
    RoleSettings s;
    s.name = file.value(QStringLiteral("role/name"), QStringLiteral("TULMO_USER")).toString();
    s.password = qEnvironmentVariableIsSet("RECALL_ROLE_PASSWORD")
                     ? qEnvironmentVariable("RECALL_ROLE_PASSWORD")
                     : file.value(QStringLiteral("role/password")).toString();
    return s;
}

} // namespace recall::session
