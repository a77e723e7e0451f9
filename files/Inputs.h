// The files a process reads, which none of its outputs may replace, and the
// one path every output of a window takes to the disk.
#pragma once
#include "files/StagedFile.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace recall::files {

// A file that is read.
struct InputFile {
    QString what; // "o arquivo de configurações do módulo"
    QByteArray path;
};

// A folder whose every file is read, and where no output may go: an
// embedded plant database's folder.
struct InputFolder {
    QString where; // "na pasta do banco da planta"
    QString fileWhat; // "um arquivo do banco da planta"
    QByteArray path;
};

struct Inputs {
    QList<InputFile> files;
    QList<InputFolder> folders;
};

// Why a file shown as `shown` may not be written among `inputs`, or
// nothing: `target` (an existing file, or invalid for none) is one of the
// input files or a file of an input folder, through any link or spelling,
// or `folder`, where it goes, is an input folder. Looks at the disk now.
QString inputProblem(const QString &shown, FileId target, FileId folder, const Inputs &inputs);

// Refuses (usage) an output that is one of the inputs, through any link or
// spelling, or goes into one of the input folders, naming both. Looks at
// the disk now: a file that appeared in a folder since counts too.
void refuseInputs(const StagedFile &output, const Inputs &inputs);

// The inputs of the database session this process has open, replaced each
// time one opens (the session sets them); what every output of a window is
// checked against.
void setSessionInputs(Inputs inputs);
Inputs sessionInputs();

// Writes one output of a window whole: the path is inspected and checked
// against the session's inputs, `write` fills the staged file (false with
// its reason on a failure), and the file is put in place. False with
// `error`, a Portuguese text naming the path, on a refusal or a failure;
// the target is then as it was and nothing is left beside it.
bool writeWhole(const QString &path, const std::function<bool(StagedFile &file, QString *reason)> &write,
                QString *error);

} // namespace recall::files
