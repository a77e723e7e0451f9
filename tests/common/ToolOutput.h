#pragma once
// Standard output of a command-line tool (the poppler utilities that read
// back the PDFs the tests write); empty when it does not end within a minute.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testtools {

inline QString toolOutput(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace testtools
