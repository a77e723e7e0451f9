#pragma once
#include <QDateTime>
#include <QString>

namespace recall::session {

// The module's only log: one file a day and prefix in `folder`
// (<nome><yymmdd>.txt, or Notificacoes_<yymmdd>.txt without a prefix).
// Messages with "INICIO" or "FIM" open and close a block and carry no
// timestamp; "FIM" is followed by an empty line. A folder that cannot be
// created is skipped silently; a file that cannot be written, or that the
// module does not write for itself (files::appendOwnFile: a link, a file of
// several names or of another user, an input of the session), throws.
void appendDailyLog(const QString &folder, const QString &msg, const QString &nome, const QDateTime &now);

// "<folder of the host executable>/LogPDV/".
QString hostLogFolder();

} // namespace recall::session
