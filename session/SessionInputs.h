#pragma once
#include "files/Inputs.h"
#include <QString>

namespace recall::session {

// What a session on `serverName` reads besides the connection settings text:
// the module settings file, and the embedded plant database's folder or the
// PostgreSQL password file; also the file the host read that text from, when
// it names it in RECALL_CONNECTION_SETTINGS. No output of the process may
// replace them.
files::Inputs sessionInputs(const QString &serverName);

} // namespace recall::session
