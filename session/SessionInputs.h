#pragma once
#include "files/Inputs.h"
#include <QString>

namespace recall::session {

// What a session on `serverName` reads besides the connection settings text:
// the module settings file, the PostgreSQL password file (on both backends:
// it is the user's, whatever this session reads) and the embedded plant
// database's folder; also the file the host read that text from, when it
// names it in RECALL_CONNECTION_SETTINGS. No output of the process may
// replace them.
files::Inputs sessionInputs(const QString &serverName);

} // namespace recall::session
