/*
 * Keeps outputs off the files the process reads. Files are compared by the ids fileId() takes from
 * the disk, not by path text, so a link or another spelling still matches. setSessionInputs()
 * stores the list under a mutex, and writeWhole() hands a copy to refuseInputs() after inspect()
 * has filled the staged file's ids and before create() makes a temporary file. A refusal travels
 * as an OutputError, which writeWhole() turns into false and a text.
 */
#include "files/Inputs.h"
#include <QFile>
#include <QMutex>
#include <dirent.h>

namespace recall::files {

namespace {

QMutex g_sessionMutex;
Inputs g_session;

} // namespace

QString inputProblem(const QString &shown, FileId target, FileId folder, const Inputs &inputs)
{
    auto is = [&](const QString &what, const QByteArray &path) {
        return QStringLiteral("\"%1\" é %2, \"%3\": escolha outro caminho").arg(shown, what, shownPath(path));
    };
    for (const InputFile &f : inputs.files)
        if (target == fileId(f.path))
            return is(f.what, f.path);
    for (const InputFolder &input : inputs.folders) {
        const FileId id = fileId(input.path);
        if (!id.valid)
            continue;
        // Asked before the target's own id matters, so a file that does not exist yet is refused
        // here too.
        if (folder == id)
            return QStringLiteral("\"%1\" fica %2, \"%3\": escolha outra pasta")
                .arg(shown, input.where, shownPath(input.path));
        // A file of the folder linked from elsewhere is still the folder's.
        if (!target.valid)
            continue;
        if (DIR *dir = ::opendir(input.path.constData())) {
            while (const dirent *e = ::readdir(dir)) {
                const QByteArray name(e->d_name);
                if (name == "." || name == "..")
                    continue;
                const QByteArray path = input.path + '/' + name;
                if (target == fileId(path)) {
                    ::closedir(dir);
                    return is(input.fileWhat, path);
                }
            }
            ::closedir(dir);
        }
    }
    return {};
}

void refuseInputs(const StagedFile &output, const Inputs &inputs)
{
    if (const QString why = inputProblem(output.shown(), output.targetId(), output.folderId(), inputs); !why.isEmpty())
        throw OutputError(output.said(why), true);
}

void setSessionInputs(Inputs inputs)
{
    QMutexLocker lock(&g_sessionMutex);
    g_session = std::move(inputs);
}

Inputs sessionInputs()
{
    QMutexLocker lock(&g_sessionMutex);
    // A copy, so the caller can walk the lists after the lock is released.
    return g_session;
}

bool writeWhole(const QString &path, const std::function<bool(StagedFile &, QString *)> &write, QString *error)
{
    StagedFile file(QFile::encodeName(path), QString());
    // A failure's text, with the temporary file named when it could not be
    // removed.
    auto fail = [&](const QString &why) {
        const QString left = file.discard();
        if (error)
            *error = left.isEmpty() ? why : why + QStringLiteral("; ") + left;
        return false;
    };
    try {
        file.inspect();
        refuseInputs(file, sessionInputs());
        file.create();
        QString reason;
        // The failure text is built before fail() runs, because discard() drops the device that
        // holds the error number.
        if (!write(file, &reason))
            return fail(file.failed() ? file.failure() : reason); // the disk's own word first: "disco cheio"
        // The order matters: finish() flushes and syncs the data, recheck() looks at the folder
        // and target again, and only then does commit() rename.
        file.finish();
        file.recheck();
        file.commit();
    } catch (const OutputError &e) {
        return fail(e.message());
    }
    if (error)
        error->clear();
    return true;
}

} // namespace recall::files
