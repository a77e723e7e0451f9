#pragma once
#include "files/Inputs.h"
#include "session/ConnectionSettings.h"
#include <QByteArray>

namespace recall::tools {

// What a run reads before it writes: the connection settings, and the files
// and folder they lead to, which no output may replace.
struct RunInputs {
    session::ConnectionSettings settings;
    files::Inputs inputs;
};

// Reads the settings file (a regular file of at most 64 KB) and finds the
// other inputs. Throws files::OutputError (usage) naming the file.
RunInputs readRunInputs(const QByteArray &settingsPath);

} // namespace recall::tools
