/*
 * Reads, replaces and appends to files named by raw path bytes. Replacing goes through a
 * StagedFile, so the old content stays in place until commit() renames over it. Appending writes
 * straight into the opened file and so makes its own checks: on the path, before anything is
 * opened or created, and again on the descriptor, since the path may have changed in between. Both
 * writers test the target against sessionInputs() and report through `error`, which may be null
 * and is emptied on success.
 */
#include "files/OwnFile.h"
#include "files/Inputs.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recall::files {

namespace {

QByteArray folderOf(const QByteArray &path)
{
    // "log" gives ".", "/log" gives "/" and "/a/log" gives "/a".
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QString linkRefused(const QByteArray &path)
{
    return QStringLiteral("\"%1\" é um link simbólico e não será gravado através dele").arg(shownPath(path));
}

// Closes the descriptor on every return path; a negative one, from a failed open, is left alone.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QByteArray readOwnFile(const QByteArray &path, qsizetype maxBytes)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
    const Fd in{::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return {};
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Counted again because the file may grow after fstat: with a limit of 10000, reads of
        // 8192 and then 1809 bytes make 10001, and nothing is returned.
        if (n < 0 || bytes.size() + n > maxBytes)
            return {};
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

bool replaceOwnFile(const QByteArray &path, const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    struct stat st;
    // Must come before inspect(), which would resolve the link and take its destination as the
    // target.
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return fail(linkRefused(path));
    QDir().mkpath(QFile::decodeName(folderOf(path)));
    // Not a link, so the rename replaces this very name: a link put there
    // meanwhile is replaced, never written through.
    StagedFile file(path, QString());
    try {
        file.inspect();
        refuseInputs(file, sessionInputs());
        file.create();
        // The result is not needed here: the device keeps its first error, and finish() throws it.
        file.device()->write(bytes);
        file.finish();
        file.recheck();
        file.commit();
    } catch (const OutputError &e) {
        // When the rename failed, commit() has already discarded the temporary file and this call
        // returns nothing, so a leftover is named only once.
        const QString left = file.discard();
        return fail(left.isEmpty() ? e.message() : e.message() + QStringLiteral("; ") + left);
    }
    if (error)
        error->clear();
    return true;
}

bool appendOwnFile(const QByteArray &path, const QByteArray &bytes, QString *error)
{
    const QString shown = shownPath(path);
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    auto refused = [&](const QString &why) { return fail(QStringLiteral("\"%1\" %2").arg(shown, why)); };
    // Nothing that is not a regular file is even opened: opening a device
    // may act on it.
    const FileId folder = fileId(folderOf(path));
    const Inputs inputs = sessionInputs();
    struct stat st;
    FileId there;
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return fail(linkRefused(path));
        if (!S_ISREG(st.st_mode))
            return refused(QStringLiteral("não é um arquivo comum e não será gravado"));
        there = {st.st_dev, st.st_ino, true};
    }
    // Before the file is created: a new one in an input folder is refused too.
    if (const QString input = inputProblem(shown, there, folder, inputs); !input.isEmpty())
        return fail(input);
    // O_NOFOLLOW makes a link put there since the lstat fail with ELOOP, and O_APPEND sends each
    // write to the file's current end.
    const Fd out{
        ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)};
    if (out.fd < 0) {
        // Saved first, since building the message could change errno.
        const int code = errno;
        if (code == ELOOP)
            return fail(linkRefused(path));
        return refused(QStringLiteral("não pode ser aberto: %1").arg(QString::fromLocal8Bit(std::strerror(code))));
    }
    // What was opened, whatever the path held a moment before.
    if (::fstat(out.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refused(QStringLiteral("não é um arquivo comum e não será gravado"));
    if (st.st_nlink > 1)
        return refused(QStringLiteral("tem mais de um nome (link físico) e não será gravado"));
    if (st.st_uid != ::geteuid())
        return refused(QStringLiteral("pertence a outro usuário e não será gravado"));
    // Kept read-only as its owner meant, even by root, who could write it.
    if (!(st.st_mode & S_IWUSR))
        return refused(QStringLiteral("é somente leitura e não será gravado"));
    // Asked again with the id of the file really opened, which may not be the one lstat saw.
    if (const QString input = inputProblem(shown, FileId{st.st_dev, st.st_ino, true}, folder, inputs); !input.isEmpty())
        return fail(input);
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    // A write may take only part: if 60 of 100 bytes go, the next starts at byte 60 with 40 left.
    while (left > 0) {
        const ssize_t n = ::write(out.fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refused(
                QStringLiteral("não pôde ser gravado: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        p += n;
        left -= n;
    }
    if (error)
        error->clear();
    return true;
}

} // namespace recall::files
