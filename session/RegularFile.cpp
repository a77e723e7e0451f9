/*
 * Reads a whole file into memory, up to a size limit and only if it is a regular file; refusals
 * are SessionErrors that start with the caller's `what` and the path. The QString overload checks
 * the path first, then hands over to the other one, which checks again on the opened descriptor,
 * since the path may name something else by then.
 */
#include "RegularFile.h"
#include "SessionError.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recall::session {

namespace {

QString shownPath(const QString &path) { return shownName(QDir::toNativeSeparators(path)); }

QString reason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão de leitura");
    case ENOENT:
        return QStringLiteral("não existe");
    case EISDIR:
        return QStringLiteral("é uma pasta");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

[[noreturn]] void refuseKind(const QString &path, const QString &what)
{
    throw SessionError(QStringLiteral("%1 %2 não é um arquivo comum (pasta, dispositivo, FIFO ou soquete).")
                           .arg(what, shownPath(path)));
}

} // namespace

void requireRegularFile(const QString &path, const QString &what)
{
    struct stat st { };
    // stat follows links, so a link to a regular file passes.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw SessionError(QStringLiteral("%1 %2: %3.").arg(what, shownPath(path), reason(errno)));
    if (!S_ISREG(st.st_mode))
        refuseKind(path, what);
}

QByteArray readRegularFile(const QString &path, qsizetype maxBytes, const QString &what)
{
    // Checked before opening, as merely opening a device can have effects.
    requireRegularFile(path, what);
    return readRegularFile(QFile::encodeName(path), maxBytes, what);
}

QByteArray readRegularFile(const QByteArray &nativePath, qsizetype maxBytes, const QString &what, struct stat *opened)
{
    const QString path = QFile::decodeName(nativePath);
    // O_NONBLOCK: should the path be or turn into a FIFO, opening it does
    // not wait for a writer; fstat below then refuses it.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw SessionError(QStringLiteral("%1 %2 não pode ser lido: %3.").arg(what, shownPath(path), reason(errno)));
    // Closes the descriptor on every way out, the throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refuseKind(path, what);
    // Describes the very file being read, so a caller can judge its owner and permissions without
    // looking up the path again.
    if (opened)
        *opened = st;
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SessionError(
                QStringLiteral("%1 %2 não pode ser lido: %3.").arg(what, shownPath(path), reason(errno)));
        if (n == 0)
            break;
        // Tested before appending, so `bytes` never outgrows the limit. With 65536, a file of
        // exactly that size passes and one byte more is refused.
        if (bytes.size() + n > maxBytes)
            throw SessionError(QStringLiteral("%1 %2 passa de %3 KB.").arg(what, shownPath(path)).arg(maxBytes / 1024));
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace recall::session
