#pragma once
#include "files/Inputs.h"
#include "files/StagedFile.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace recall::tools {

// One output asked for on a command line: its option ("--csv") and the
// path's bytes.
struct OutputTarget {
    QString label;
    QByteArray path;
};

// The outputs of one run, written all or none: every target is looked at
// before anything is written or the database is read, each is written in
// full beside its target, and they are renamed into place together once all
// are complete.
class StagedOutputs {
public:
    // Looks at every target, then refuses (usage) one that is one of the
    // run's inputs or the same file as another, naming both, then creates
    // the temporary files (an unwritable folder fails here, before any
    // database work). Throws files::OutputError.
    void stage(const QList<OutputTarget> &targets, const files::Inputs &inputs);

    size_t size() const { return m_files.size(); }
    files::StagedFile &at(size_t i) { return *m_files[i]; }

    // Once each file is written and finished (StagedFile::finish()): every
    // target looked at once more, then all renamed into place with the
    // ending signals held, so a refusal leaves every old file in place.
    // Throws files::OutputError.
    void commit();

    // After a failure: removes every temporary file still there, and gives
    // `message` followed by the names of those that could not be removed
    // (a folder that no longer lets this user delete them).
    QString abandon(const QString &message);

    // A writer's failure on `file`, told by the file when the disk said why.
    [[noreturn]] static void rethrow(const files::StagedFile &file, const files::OutputError &e);

private:
    std::vector<std::unique_ptr<files::StagedFile>> m_files;
};

} // namespace recall::tools
