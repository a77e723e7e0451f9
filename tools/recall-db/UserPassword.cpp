/*
 * Obtains a new user's password from the environment or, failing that, from two matching entries
 * at the terminal. With neither source it returns no value, which the caller can tell apart from
 * the exception thrown for an empty or mismatched password.
 */
#include "UserPassword.h"
#include "session/SessionError.h"
#include <QByteArray>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace recall::tools {

namespace {

// One line from the terminal with echo off; the echo comes back whatever
// happens.
QString typed(const QString &prompt)
{
    // Prompts go to stderr, so redirected standard output stays free of them.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // The Enter key still shows as a line break, though the characters do not.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also throws away anything typed before the prompt.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
        line.append(char(c));
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    const QString text = QString::fromLocal8Bit(line);
    line.fill('\0');
    return text;
}

} // namespace

std::optional<QString> readUserPassword(const QString &user)
{
    // A variable that is set but empty is an error and does not fall back to the terminal.
    if (qEnvironmentVariableIsSet("RECALL_DB_PASSWORD")) {
        const QString password = qEnvironmentVariable("RECALL_DB_PASSWORD");
        if (password.isEmpty())
            throw session::SessionError(
                QStringLiteral("RECALL_DB_PASSWORD está vazia: a senha do usuário %1 não pode ser vazia.").arg(user));
        return password;
    }
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    const QString first = typed(QStringLiteral("Senha do usuário %1: ").arg(user));
    if (first.isEmpty())
        throw session::SessionError(QStringLiteral("A senha do usuário %1 não pode ser vazia.").arg(user));
    if (typed(QStringLiteral("Repita a senha: ")) != first)
        throw session::SessionError(QStringLiteral("As senhas digitadas não conferem; nada foi criado."));
    return first;
}

} // namespace recall::tools
