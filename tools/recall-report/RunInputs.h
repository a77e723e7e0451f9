#pragma once
#include "StagedFile.h"
#include "session/ConnectionSettings.h"
#include <QByteArray>
#include <QList>
#include <QString>

namespace recall::tools {

// A file the run reads, which no output may replace.
struct InputFile {
    QString what; // "o arquivo de configurações (--settings)"
    QByteArray path;
    FileId id;
};

// What a run reads before it writes: the connection settings, and the files
// and folder they lead to.
struct RunInputs {
    session::ConnectionSettings settings;
    QList<InputFile> files;
    // The embedded plant database's folder; every file in it is the plant's.
    QByteArray plantFolder;
    FileId plantFolderId;
};

// Reads the settings file (a regular file of at most 64 KB) and finds the
// other inputs. Throws OutputError (usage) naming the file.
RunInputs readRunInputs(const QByteArray &settingsPath);

// Refuses (usage) an output that is one of the inputs or goes into the
// plant database's folder, naming both.
void refuseInputs(const StagedFile &output, const RunInputs &inputs);

} // namespace recall::tools
