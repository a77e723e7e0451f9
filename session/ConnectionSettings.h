#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace recall::session {

// The host's connection settings text: lines of NAME=VALUE separated by
// CR LF, LF or CR. The name is everything before the first '=', the value
// everything after it, neither trimmed; names match without regard to case
// and the first matching line wins.
class ConnectionSettings {
public:
    // A settings text is a few short lines; anything longer is not one.
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    static ConnectionSettings parse(const QString &text);
    // The text as the host hands it over: zero-terminated bytes, see
    // decodeHostText. Throws SessionError when longer than kMaxBytes.
    static ConnectionSettings fromHostText(const char *text);
    // A settings file (recall-report --settings): a regular file of at most
    // kMaxBytes, decoded as the host's text. Throws SessionError naming the
    // file when it cannot be read or is no settings text.
    static ConnectionSettings readFile(const QString &path);

    // Empty when no line carries the name.
    QString value(const QString &name) const;
    bool contains(const QString &name) const;

    QString serverName() const { return value(QStringLiteral("SERVER NAME")); }
    QString userName() const { return value(QStringLiteral("USER NAME")); }
    QString password() const { return value(QStringLiteral("PASSWORD")); }
    QString defaultCompany() const { return value(QStringLiteral("DEFAULT COMPANY")); }

private:
    std::vector<std::pair<QString, QString>> m_lines;
};

class GlobalLibrary;

// Points `session` at the server and login of `settings` and stores its
// "DEFAULT COMPANY", as DBSyncXE does; opening it is the caller's.
void configureSession(GlobalLibrary &session, const ConnectionSettings &settings);

// The host writes its settings in its 8-bit ANSI code page (Windows-1252)
// or, when newer, in UTF-8. Bytes that are valid UTF-8 are read as UTF-8
// (plain ASCII is both); anything else as Windows-1252, so a name or
// password typed with accents reaches the login unchanged.
QString decodeHostText(QByteArrayView bytes);

// "DEFAULT COMPANY" as the session's starting company: a decimal number with
// the regional decimal separator and no grouping; empty or not a number
// gives 0. A number out of range is returned as it is, for the company
// switch to refuse.
double companyFromText(const QString &text);

} // namespace recall::session
