#include "ConnectionSettings.h"
#include <QLocale>
#include <QRegularExpression>

namespace recall::session {

ConnectionSettings ConnectionSettings::parse(const QString &text)
{
    ConnectionSettings s;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : text.split(lineBreak)) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue; // not a NAME=VALUE line
        s.m_lines.emplace_back(line.left(eq), line.mid(eq + 1));
    }
    return s;
}

ConnectionSettings ConnectionSettings::fromLocal8Bit(const char *text)
{
    return parse(text ? QString::fromLocal8Bit(text) : QString());
}

bool ConnectionSettings::contains(const QString &name) const
{
    for (const auto &[n, v] : m_lines)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ConnectionSettings::value(const QString &name) const
{
    for (const auto &[n, v] : m_lines)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

double companyFromText(const QString &text)
{
    bool ok = false;
    const double v = QLocale().toDouble(text, &ok);
    return ok ? v : 0.0;
}

} // namespace recall::session
