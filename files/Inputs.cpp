#include "files/Inputs.h"
#include <QFile>
#include <QMutex>
#include <dirent.h>

namespace recall::files {

namespace {

QMutex g_sessionMutex;
Inputs g_session;

} // namespace

void refuseInputs(const StagedFile &output, const Inputs &inputs)
{
    auto refuse = [&](const QString &what, const QByteArray &path) {
        throw OutputError(output.said(QStringLiteral("\"%1\" é %2, \"%3\": escolha outro caminho")
                                          .arg(output.shown(), what, shownPath(path))),
                          true);
    };
    for (const InputFile &f : inputs.files)
        if (output.targetId() == fileId(f.path))
            refuse(f.what, f.path);
    for (const InputFolder &folder : inputs.folders) {
        const FileId id = fileId(folder.path);
        if (!id.valid)
            continue;
        if (output.folderId() == id)
            throw OutputError(output.said(QStringLiteral("\"%1\" fica %2, \"%3\": escolha outra pasta")
                                              .arg(output.shown(), folder.where, shownPath(folder.path))),
                              true);
        // A file of the folder linked from elsewhere is still the folder's.
        if (!output.targetId().valid)
            continue;
        if (DIR *dir = ::opendir(folder.path.constData())) {
            while (const dirent *e = ::readdir(dir)) {
                const QByteArray name(e->d_name);
                if (name == "." || name == "..")
                    continue;
                const QByteArray path = folder.path + '/' + name;
                if (output.targetId() == fileId(path)) {
                    ::closedir(dir);
                    refuse(folder.fileWhat, path);
                }
            }
            ::closedir(dir);
        }
    }
}

void setSessionInputs(Inputs inputs)
{
    QMutexLocker lock(&g_sessionMutex);
    g_session = std::move(inputs);
}

Inputs sessionInputs()
{
    QMutexLocker lock(&g_sessionMutex);
    return g_session;
}

bool writeWhole(const QString &path, const std::function<bool(StagedFile &, QString *)> &write, QString *error)
{
    try {
        StagedFile file(QFile::encodeName(path), QString());
        file.inspect();
        refuseInputs(file, sessionInputs());
        file.create();
        QString reason;
        if (!write(file, &reason)) {
            // The disk's own word first: a full disk is said as such.
            if (error)
                *error = file.failed() ? file.failure() : reason;
            return false;
        }
        file.finish();
        file.recheck();
        file.commit();
    } catch (const OutputError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    if (error)
        error->clear();
    return true;
}

} // namespace recall::files
