#pragma once
#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace recall::session {

// How a statement ended: the reason as a value; the text is for display.
enum class StatementEnd { Done, Cancelled, TimeLimit, ServerNotAnswering, Failed };

// Every database failure the module reports carries one readable line that
// says what failed (settings, login, role, server, database); never a password.
// A statement that a stop or the time limit ended says so in end().
class SessionError : public std::runtime_error {
public:
    explicit SessionError(const QString &message, StatementEnd end = StatementEnd::Failed)
        : std::runtime_error(message.toStdString()), m_message(message), m_end(end)
    {
    }
    QString message() const { return m_message; }
    StatementEnd end() const { return m_end; }

private:
    QString m_message;
    StatementEnd m_end;
};

// A name from the settings as a message echoes it: at most 80 characters, so
// a runaway setting cannot bury the line that should explain it.
inline QString shownName(const QString &name)
{
    constexpr qsizetype kMax = 80;
    return name.size() <= kMax ? name : name.left(kMax) + QChar(0x2026);
}

// A driver error as one line: the server's first line (without its
// "ERROR:" or "FATAL:" tag), else the driver's own text. Server texts go on
// with "LINE 1: ..." and a caret, which break one-line reports.
inline QString errorLine(const QSqlError &error)
{
    const QString source = error.databaseText().trimmed().isEmpty() ? error.driverText() : error.databaseText();
    QString line = source.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const QLatin1String tag : {QLatin1String("ERROR:"), QLatin1String("FATAL:")})
        if (line.startsWith(tag))
            line = line.mid(tag.size()).trimmed();
    return line;
}

} // namespace recall::session
