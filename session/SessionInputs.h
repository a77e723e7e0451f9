#pragma once
#include "files/Inputs.h"
#include <QString>

namespace recall::session {

// What a session on `serverName` reads besides its connection settings: the
// module settings file, and the embedded plant database's folder or the
// PostgreSQL password file. No output of the process may replace them.
files::Inputs sessionInputs(const QString &serverName);

} // namespace recall::session
