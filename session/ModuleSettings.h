#pragma once
#include <QString>

namespace recall::session {

// The module's own settings, never built in: the application role and the
// statement time limit. The file is RECALL_MODULE_SETTINGS when set, else
// the first recall/module.ini of the XDG configuration folders: the user's
// (~/.config, or XDG_CONFIG_HOME), then the system's (/etc/xdg, or each of
// XDG_CONFIG_DIRS in turn). One file is read whole; files are not merged.
// With none there, the user's path (and the defaults):
//
//   [role]
//   name=TULMO_USER
//   password=...
//   [session]
//   statement_timeout=300
//
// Values are read as written (blanks around them aside; a value in double
// quotes loses the quotes, with \" and \\ inside). RECALL_ROLE_PASSWORD,
// when set, overrides role/password. A missing file found by the search
// gives the defaults; a file named in RECALL_MODULE_SETTINGS that does not
// exist, a file that exists but cannot be read, one that another user could
// change (writable by its group or others, or owned by neither the user nor
// root) and one that holds a bad time limit are errors (SessionError naming
// the file).
struct ModuleSettings {
    QString roleName = QStringLiteral("TULMO_USER");
    QString rolePassword;
    // Seconds a statement may run (or wait for its next row) before it is
    // stopped.
    int statementTimeoutSeconds = 300;
};

inline constexpr int kMaxStatementTimeoutSeconds = 86400;

QString moduleSettingsPath();
ModuleSettings moduleSettings();

struct RoleSettings {
    QString name;
    QString password;
};
RoleSettings roleSettings();

} // namespace recall::session
