#pragma once
#include <QString>

namespace recall::session {

// The application role's name and password are settings of the module, never
// built in. The password comes from RECALL_ROLE_PASSWORD when set, else from
// the module settings file: RECALL_MODULE_SETTINGS when set, else
// ~/.config/recall/module.ini (keys role/name and role/password).
struct RoleSettings {
    QString name;
    QString password;
};

QString moduleSettingsPath();
RoleSettings roleSettings();

} // namespace recall::session
