#pragma once
// Running command-line tools from a test: the poppler utilities that read
// back the PDFs the tests write, and the module's own programs in a shell.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testtools {

// Standard output of a tool; empty when it does not end within a minute.
inline QString toolOutput(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// How a shell script ended: exit status (-1: killed or timed out) and its
// outputs.
struct ShellRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A script run by /bin/sh with `args` as $1..., in the plant's regional
// settings (pt_BR), with `program` in the variable `name` ($RR, $RT): for
// paths that are not text and for file systems of its own.
inline ShellRun runShell(const QString &name, const QString &program, const QString &script,
                         const QStringList &args = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(name, program);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + args);
    ShellRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace testtools
