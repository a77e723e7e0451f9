/*
 * Writes an output under a temporary name in its destination folder and renames it over the target
 * only when it is complete. The calls go in order: inspect() settles the real target, create()
 * opens the folder and the temporary file, the caller writes through device() or writePath(),
 * finish() flushes and checks, and commit() renames. A StagedFile destroyed before commit()
 * removes its temporary file. The slots in g_pending let a signal handler do the same, and
 * CommitGuard holds those signals back while it lives.
 */
#include "StagedFile.h"
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recall::tools {

namespace {

// Temporary files a signal must remove: fixed slots, written before they are
// marked active, read by the handler with async-signal-safe calls only.
struct PendingTemp {
    volatile sig_atomic_t active = 0;
    int dirFd = -1;
    // Names made by create() fit: 15 characters of prefix, at most 13 base-36 digits for 64 bits
    // and 4 of suffix give 32 at most.
    char name[64] = {};
};
constexpr int kSlots = 16;
PendingTemp g_pending[kSlots];
mode_t g_umask = 022;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Restoring the default action and raising the signal again makes the process end by that signal,
// so its parent sees the real cause. The raised signal is blocked while the handler runs and takes
// effect on return.
extern "C" void removePendingTemps(int sig)
{
    for (PendingTemp &p : g_pending)
        if (p.active)
            unlinkat(p.dirFd, p.name, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Returns -1 when all 16 slots are taken; releaseSlot accepts that value and does nothing.
int claimSlot(int dirFd, const QByteArray &name)
{
    for (int i = 0; i < kSlots; ++i) {
        PendingTemp &p = g_pending[i];
        if (p.active)
            continue;
        p.dirFd = dirFd;
        std::memcpy(p.name, name.constData(), size_t(qMin<qsizetype>(name.size(), sizeof p.name - 1)));
        p.name[qMin<qsizetype>(name.size(), sizeof p.name - 1)] = '\0';
        p.active = 1;
        return i;
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        g_pending[slot].active = 0;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

} // namespace

// Writes straight to the temporary file's descriptor through a buffer, and
// keeps the first error number: a full disk must be told apart.
class StagedFile::Device : public QIODevice {
public:
    explicit Device(int fd) : m_fd(fd) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    int error() const { return m_errno; }

    // write() may take fewer bytes than offered: if 40000 of 65536 go out, the loop offers the
    // other 25536. The buffer is emptied even after an error, and m_errno then stops further
    // writes.
    bool drain()
    {
        const char *p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0 && m_errno == 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
                break;
            }
            p += n;
            left -= n;
        }
        m_buffer.clear();
        return m_errno == 0;
    }

    void fail(int error)
    {
        if (m_errno == 0)
            m_errno = error;
        setErrorString(systemError(error));
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Success means buffered, not written: bytes go out once 65536 have gathered, so a late error
    // may show only at finish().
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_errno)
            return -1;
        m_buffer.append(data, qsizetype(len));
        if (m_buffer.size() >= kBuffer && !drain())
            return -1;
        return len;
    }

private:
    static constexpr qsizetype kBuffer = 1 << 16;
    int m_fd;
    int m_errno = 0;
    QByteArray m_buffer;
};

FileId fileId(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

QString shownPath(const QByteArray &path) { return QString::fromLocal8Bit(path); }

StagedFile::StagedFile(QByteArray path, QString option) : m_path(std::move(path)), m_option(std::move(option)) { }

// The order matters: unlinkat and the signal handler both need m_dirFd, so the slot is released
// after the removal and the folder is closed last. After commit() m_tempName is empty and nothing
// is removed.
StagedFile::~StagedFile()
{
    m_device.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempName.isEmpty())
        unlinkat(m_dirFd, m_tempName.constData(), 0);
    releaseSlot(m_cleanupSlot);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

void StagedFile::inspect()
{
    auto refuse = [&](const QString &why) {
        throw OutputError(QStringLiteral("%1: \"%2\" %3").arg(m_option, shown(), why), true);
    };
    m_final = m_path;
    struct stat st;
    if (::lstat(m_path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Write through the link, as an editor does, keeping the link.
        char resolved[PATH_MAX];
        if (!::realpath(m_path.constData(), resolved))
            refuse(QStringLiteral("é um link para um destino que não existe (%1)").arg(systemError(errno)));
        m_final = QByteArray(resolved);
    }
    if (::stat(m_final.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            refuse(QStringLiteral("é uma pasta"));
        if (!S_ISREG(st.st_mode))
            refuse(QStringLiteral("não é um arquivo comum (dispositivo, FIFO ou socket) e não será substituído"));
        m_targetId = {st.st_dev, st.st_ino, true};
        m_targetMode = st.st_mode & 07777;
    }
    // Catches a path such as "new/" that does not exist yet and would leave an empty file name.
    if (m_final.endsWith('/'))
        refuse(QStringLiteral("é uma pasta"));
    const qsizetype slash = m_final.lastIndexOf('/');
    // "out.pdf" gives folder "." and "/out.pdf" gives "/", while "a/b.pdf" splits into "a" and
    // "b.pdf".
    m_folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : m_final.left(slash);
    m_name = slash < 0 ? m_final : m_final.mid(slash + 1);
    if (m_name == "." || m_name == "..")
        refuse(QStringLiteral("é uma pasta"));
    m_folderId = fileId(m_folder);
}

// Two outputs with the same key would replace each other. An existing target is known by its own
// device and inode, as "8:120"; a new one by its folder's pair and its name, as "8:50/out.pdf", so
// "out.pdf" and "./out.pdf" give one key.
QByteArray StagedFile::destinationKey() const
{
    const FileId id = m_targetId.valid ? m_targetId : m_folderId;
    QByteArray key = QByteArray::number(qulonglong(id.dev)) + ':' + QByteArray::number(qulonglong(id.ino));
    if (!m_targetId.valid)
        key += '/' + (m_folderId.valid ? m_name : m_final);
    return key;
}

void StagedFile::create()
{
    m_dirFd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        throw OutputError(QStringLiteral("%1: a pasta \"%2\" não existe ou não aceita gravação (%3)")
                              .arg(m_option, shownPath(m_folder), systemError(errno)),
                          false);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray name =
            ".recall-report-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        // Named for the signal handler before it exists: a signal between
        // creating the file and naming it would leave it behind.
        const int slot = claimSlot(m_dirFd, name);
        // O_EXCL refuses a name already in use, so the loop tries another; mode 0600 keeps the
        // contents private until finish() sets the final permissions.
        m_fd = ::openat(m_dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_tempName = name;
            m_cleanupSlot = slot;
            continue;
        }
        const int error = errno;
        releaseSlot(slot); // not ours: another file of that name, or none
        if (error != EEXIST)
            throw OutputError(isDiskFull(error)
                                  ? QStringLiteral("%1: disco cheio ao gravar \"%2\"").arg(m_option, shown())
                                  : QStringLiteral("%1: a pasta \"%2\" não aceita gravação (%3)")
                                        .arg(m_option, shownPath(m_folder), systemError(error)),
                              false);
    }
    if (m_fd < 0)
        throw OutputError(QStringLiteral("%1: não foi possível criar um arquivo temporário em \"%2\"")
                              .arg(m_option, shownPath(m_folder)),
                          false);
    m_device = std::make_unique<Device>(m_fd);
}

QIODevice *StagedFile::device() const { return m_device.get(); }

// Gives a writer that needs a path one that leads through the open folder descriptor, so it
// reaches the same folder that commit() renames in. Use it only between create() and commit().
QString StagedFile::writePath() const
{
    return QStringLiteral("/proc/self/fd/%1/%2").arg(m_dirFd).arg(QString::fromLatin1(m_tempName));
}

void StagedFile::noteError(int error)
{
    if (m_device && error != 0)
        m_device->fail(error);
}

bool StagedFile::failed() const { return m_device && m_device->error() != 0; }

QString StagedFile::failure() const
{
    const int error = m_device ? m_device->error() : 0;
    if (isDiskFull(error))
        return QStringLiteral("%1: disco cheio ao gravar \"%2\"").arg(m_option, shown());
    return QStringLiteral("%1: falha ao gravar \"%2\": %3").arg(m_option, shown(), systemError(error));
}

void StagedFile::finish()
{
    if (!m_device)
        throw OutputError(QStringLiteral("%1: \"%2\" não foi criado").arg(m_option, shown()), false);
    m_device->drain();
    // By name: a writer given writePath() may have put a new file there.
    const int fd = failed() ? -1 : ::openat(m_dirFd, m_tempName.constData(), O_RDONLY | O_CLOEXEC);
    if (!failed() && fd < 0)
        m_device->fail(errno);
    // fsync comes before the rename in commit(), so that the target name is not put on data still
    // waiting to reach the disk. A new file under umask 022 gets 0666 & ~022 = 0644.
    if (fd >= 0) {
        // The permissions the target would have had, set before it is visible.
        const mode_t mode = m_targetId.valid ? m_targetMode : (0666 & ~g_umask);
        if (::fsync(fd) != 0 || ::fchmod(fd, mode) != 0)
            m_device->fail(errno);
        ::close(fd);
    }
    if (failed())
        throw OutputError(failure(), false);
}

void StagedFile::commit()
{
    // Both names are in one folder, so the rename stays within one file system and replaces the
    // target in a single step.
    if (::renameat(m_dirFd, m_tempName.constData(), m_dirFd, m_name.constData()) != 0)
        throw OutputError(
            QStringLiteral("%1: não foi possível pôr \"%2\" no lugar: %3").arg(m_option, shown(), systemError(errno)),
            false);
    // From here the destructor must not unlink anything, nor release a slot that another file may
    // have claimed since.
    m_tempName.clear();
    releaseSlot(m_cleanupSlot);
    m_cleanupSlot = -1;
}

void installTempCleanup()
{
    // The umask can be read this way only by setting it, so it is zero for a moment; call this
    // before other threads create files.
    g_umask = ::umask(0);
    ::umask(g_umask);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = removePendingTemps;
    sigemptyset(&sa.sa_mask);
    for (const int s : kSignals)
        sigaddset(&sa.sa_mask, s);
    for (const int s : kSignals) {
        struct sigaction old;
        // A signal the caller chose to ignore stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &sa, nullptr);
    }
}

// Signals that arrive meanwhile stay pending and are delivered when the destructor restores the
// saved mask, so a group of commits is not cut halfway by them.
CommitGuard::CommitGuard()
{
    sigset_t block;
    sigemptyset(&block);
    for (const int s : kSignals)
        sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &m_saved);
}

CommitGuard::~CommitGuard() { sigprocmask(SIG_SETMASK, &m_saved, nullptr); }

} // namespace recall::tools
