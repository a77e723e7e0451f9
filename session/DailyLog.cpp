/*
 * Builds one log entry and appends it to a file named after the day. File name and time stamp both
 * come from the same `now`, so an entry cannot show another day than its file.
 */
#include "DailyLog.h"
#include "values/ValueText.h"
#include "SessionError.h"
#include "files/OwnFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace recall::session {

void appendDailyLog(const QString &folder, const QString &msg, const QString &nome, const QDateTime &now)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return;
    // On 5 March 2024 the stamp is 240305, so an empty `nome` gives Notificacoes_240305.txt.
    const QString stamp = now.toString(QStringLiteral("yyMMdd"));
    const QString fileName = (nome.isEmpty() ? QStringLiteral("Notificacoes_") : nome) + stamp + QStringLiteral(".txt");
    QString text;
    // Matched anywhere in the message, in capitals only; a message with both words counts as
    // INICIO.
    if (msg.contains(QLatin1String("INICIO")))
        text = msg + QStringLiteral("\r\n");
    else if (msg.contains(QLatin1String("FIM")))
        text = msg + QStringLiteral("\r\n\r\n");
    else
        text = now.toString(valuetext::shortDateTimeFormat()) + QStringLiteral(" - ") + msg + QStringLiteral("\r\n");

    // The log is kept in the system's 8-bit code page, as the host reads it.
    QStringEncoder toLocal(QStringEncoder::System);
    const QString path = QDir(folder).filePath(fileName);
    QString why;
    if (!files::appendOwnFile(QFile::encodeName(path), toLocal(text), &why))
        throw SessionError(QStringLiteral("Não foi possível gravar o log: %1").arg(why));
}

QString hostLogFolder()
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString dir = QFileInfo(exe.symLinkTarget()).absolutePath();
    return dir + QStringLiteral("/LogPDV/");
}

} // namespace recall::session
