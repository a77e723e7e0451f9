/*
 * Handles what a run says on standard error and opens its database session. Errors and progress
 * share one stream, so they come out in the order they were written.
 */
#include "RunSession.h"
#include "session/ConnectionSettings.h"
#include "session/GlobalLibrary.h"
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace recall::tools {

namespace {

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

} // namespace

// Unlike TerminalStatus, this also writes when standard error is redirected.
void sayError(const QString &program, const QString &message)
{
    err() << program << ": " << message << Qt::endl;
}

TerminalStatus::TerminalStatus() : m_on(isatty(fileno(stderr)) != 0) { m_timer.start(); }

void TerminalStatus::say(const QString &text)
{
    // Returns to the start of the line and erases it, so a shorter text leaves no remains of a
    // longer one.
    if (m_on)
        err() << "\r\033[K" << text << Qt::flush;
}

void TerminalStatus::close(const QString &text)
{
    if (m_on)
        err() << "\r\033[K" << text << Qt::endl;
}

void TerminalStatus::clear()
{
    if (m_on)
        err() << "\r\033[K" << Qt::flush;
}

void openRunSession(session::GlobalLibrary &library, const session::ConnectionSettings &settings,
                    TerminalStatus &status, const QString &program)
{
    // The library must have its settings before open() is called.
    session::configureSession(library, settings);
    status.say(QStringLiteral("Conectando..."));
    library.open();
    // On a standby the data is as of its last replayed change.
    if (const QString note = library.standbyNote(); !note.isEmpty()) {
        // Without this the note would be appended to "Conectando..." on the same line.
        status.clear();
        sayError(program, note);
    }
}

} // namespace recall::tools
