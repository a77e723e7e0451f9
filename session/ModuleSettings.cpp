#include "ModuleSettings.h"
#include "ConnectionSettings.h"
#include "RegularFile.h"
#include "SessionError.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace recall::session {

namespace {

constexpr qsizetype kMaxFileBytes = 64 * 1024;

// Double quotes around a value are QSettings' way of keeping commas and
// outer blanks; inside them \" and \\ stand for themselves.
QString unquoted(const QString &value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    QString out;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()
            && (inner[i + 1] == QLatin1Char('"') || inner[i + 1] == QLatin1Char('\\')))
            ++i;
        out += inner[i];
    }
    return out;
}

// Sections, key=value lines, ';' and '#' comments. A value is taken as
// written: "ab,cd" is one password, not a list.
QHash<QString, QString> readIni(const QString &text)
{
    QHash<QString, QString> values;
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        values.insert(section + QLatin1Char('/') + line.left(eq).trimmed().toLower(),
                      unquoted(line.mid(eq + 1).trimmed()));
    }
    return values;
}

// The file's text. A file another user could change is refused, as ssh
// refuses its own settings then: it could hand the session another role
// password or time limit.
QString settingsText(const QString &path)
{
    const QString what = QStringLiteral("Arquivo de configurações do módulo");
    struct stat st { };
    const QByteArray bytes = readRegularFile(QFile::encodeName(path), kMaxFileBytes, what, &st);
    QString who;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        who = QStringLiteral("permissões %1").arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    else if (st.st_uid != 0 && st.st_uid != ::geteuid())
        who = QStringLiteral("pertence a outro usuário");
    if (!who.isEmpty())
        throw SessionError(QStringLiteral("%1 %2 pode ser alterado por outros usuários (%3) e não foi lido: deixe-o "
                                          "do próprio usuário ou do root, sem gravação para o grupo e os demais "
                                          "(chmod go-w).")
                               .arg(what, shownName(QDir::toNativeSeparators(path)), who));
    return decodeHostText(bytes);
}

} // namespace

QString moduleSettingsPath()
{
    const QString fromEnv = qEnvironmentVariable("RECALL_MODULE_SETTINGS");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // The XDG configuration folders, the user's own first: XDG_CONFIG_HOME
    // (~/.config), then XDG_CONFIG_DIRS (/etc/xdg). A dangling link counts as
    // there, so it is reported instead of passing over to the next folder.
    const QString relative = QStringLiteral("/recall/module.ini");
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString &folder : folders) {
        const QFileInfo candidate(folder + relative);
        if (candidate.exists() || candidate.isSymLink())
            return candidate.filePath();
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + relative;
}

ModuleSettings moduleSettings()
{
    ModuleSettings s;
    const QString path = moduleSettingsPath();
    QHash<QString, QString> values;
    // A missing file found by the search is "nothing configured"; one named
    // in RECALL_MODULE_SETTINGS must be there, and one that is there but
    // cannot be read must say so, or its password would look merely absent.
    const bool named = !qEnvironmentVariable("RECALL_MODULE_SETTINGS").isEmpty();
    const QFileInfo info(path);
    if (named && !info.exists() && !info.isSymLink())
        throw SessionError(QStringLiteral("Arquivo de configurações do módulo %1 (RECALL_MODULE_SETTINGS) não existe.")
                               .arg(shownName(QDir::toNativeSeparators(path))));
    if (info.exists() || info.isSymLink())
        values = readIni(settingsText(path));
    if (const auto it = values.constFind(QStringLiteral("role/name")); it != values.constEnd())
        s.roleName = *it;
    s.rolePassword = values.value(QStringLiteral("role/password"));
    if (qEnvironmentVariableIsSet("RECALL_ROLE_PASSWORD"))
        s.rolePassword = qEnvironmentVariable("RECALL_ROLE_PASSWORD");
    if (const auto it = values.constFind(QStringLiteral("session/statement_timeout")); it != values.constEnd()) {
        bool ok = false;
        const int seconds = it->toInt(&ok);
        if (!ok || seconds < 1 || seconds > kMaxStatementTimeoutSeconds)
            throw SessionError(QStringLiteral("Arquivo de configurações do módulo %1: session/statement_timeout "
                                              "\"%2\" inválido (segundos, de 1 a %3).")
                                   .arg(shownName(QDir::toNativeSeparators(path)), shownName(*it))
                                   .arg(kMaxStatementTimeoutSeconds));
        s.statementTimeoutSeconds = seconds;
    }
    return s;
}

RoleSettings roleSettings()
{
    const ModuleSettings s = moduleSettings();
    return {s.roleName, s.rolePassword};
}

} // namespace recall::session
