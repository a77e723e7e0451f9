#pragma once
#include <QByteArray>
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
    static ConnectionSettings parse(const QString &text);
    // The host hands the text over in the system's 8-bit code page.
    static ConnectionSettings fromLocal8Bit(const char *text);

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

// "DEFAULT COMPANY" as the session's starting company: a decimal number with
// the regional decimal separator; empty or not a number gives 0.
double companyFromText(const QString &text);

} // namespace recall::session
