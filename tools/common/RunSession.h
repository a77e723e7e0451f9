#pragma once
#include <QElapsedTimer>
#include <QString>

namespace recall::session {
class GlobalLibrary;
class ConnectionSettings;
} // namespace recall::session

namespace recall::tools {

// The exit statuses of the recall programs.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1; // database or output error
constexpr int ExitUsage = 2; // bad arguments, outputs refused before any work

// One line on standard error: "<program>: <message>".
void sayError(const QString &program, const QString &message);

// Progress on standard error, on a terminal only: batch logs stay clean.
// Each text replaces the one before on its line.
class TerminalStatus {
public:
    TerminalStatus();
    bool isOn() const { return m_on; }
    void say(const QString &text);
    // The line ended with `text` (kept on screen).
    void close(const QString &text);
    void clear();
    double seconds() const { return m_timer.elapsed() / 1000.0; }

private:
    bool m_on;
    QElapsedTimer m_timer;
};

// Opens the session `settings` names ("Conectando..." on the terminal); on a
// standby, says up to when its data is ("<program>: ..."). Throws
// session::SessionError.
void openRunSession(session::GlobalLibrary &library, const session::ConnectionSettings &settings,
                    TerminalStatus &status, const QString &program);

} // namespace recall::tools
