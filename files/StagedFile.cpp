#include "StagedFile.h"
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recall::files {

namespace {

// Temporary files a signal must remove: fixed slots, written before they are
// marked active, read by the handler with async-signal-safe calls only.
struct PendingTemp {
    volatile sig_atomic_t active = 0;
    int dirFd = -1;
    char name[64] = {};
};
constexpr int kSlots = 16;
PendingTemp g_pending[kSlots];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removePendingTemps(int sig)
{
    for (PendingTemp &p : g_pending)
        if (p.active)
            unlinkat(p.dirFd, p.name, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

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

QString userName(uid_t uid)
{
    struct passwd pw;
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Why an existing regular file may not be replaced by this process, or
// nothing. Renaming over a file needs only the folder's permission, so the
// file's own are asked here: a read-only file stays read-only even for root,
// and another user's file is not taken over (root gives it back its owner).
QString replaceProblem(const struct stat &st, const QByteArray &path)
{
    const uid_t me = ::geteuid();
    if (st.st_uid != me && me != 0)
        return QStringLiteral("pertence a outro usuário (%1) e não será substituído").arg(userName(st.st_uid));
    if (!(st.st_mode & S_IWUSR) || ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return QStringLiteral("é somente leitura e não será substituído");
    return {};
}

// Why the temporary file could not be made in the target's folder.
QString folderProblem(int error, const QByteArray &folder, const QString &target)
{
    const QString shown = shownPath(folder);
    QString why;
    if (error == ENOENT)
        why = QStringLiteral("a pasta \"%1\" não existe").arg(shown);
    else if (error == ENOTDIR)
        why = QStringLiteral("\"%1\" não é uma pasta").arg(shown);
    else
        why = QStringLiteral("a pasta \"%1\" não aceita gravação (%2)").arg(shown, systemError(error));
    return QStringLiteral("não foi possível gravar \"%1\": %2").arg(target, why);
}

} // namespace

// Writes straight to the temporary file's descriptor through a buffer, and
// keeps the first error number: a full disk must be told apart.
class StagedFile::Device : public QIODevice {
public:
    explicit Device(int fd) : m_fd(fd) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    int error() const { return m_errno; }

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

StagedFile::StagedFile(QByteArray path, QString label) : m_path(std::move(path)), m_label(std::move(label)) { }

StagedFile::~StagedFile()
{
    discard();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

QString StagedFile::discard()
{
    m_device.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_tempName.isEmpty())
        return {};
    QString left;
    if (unlinkat(m_dirFd, m_tempName.constData(), 0) != 0 && errno != ENOENT) {
        const int error = errno;
        left = QStringLiteral("o arquivo temporário \"%1\" não pôde ser removido (%2)")
                   .arg(shownPath(m_folder + '/' + m_tempName), systemError(error));
    }
    m_tempName.clear();
    releaseSlot(m_cleanupSlot);
    m_cleanupSlot = -1;
    return left;
}

QString StagedFile::said(const QString &text) const
{
    return m_label.isEmpty() ? text : QStringLiteral("%1: %2").arg(m_label, text);
}

void StagedFile::inspect()
{
    auto refuse = [&](const QString &why) {
        throw OutputError(said(QStringLiteral("\"%1\" %2").arg(shown(), why)), true);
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
        if (const QString why = replaceProblem(st, m_final); !why.isEmpty())
            refuse(why);
        m_targetId = {st.st_dev, st.st_ino, true};
        m_targetMode = st.st_mode & 07777;
        m_targetUid = st.st_uid;
        m_targetGid = st.st_gid;
    }
    if (m_final.endsWith('/'))
        refuse(QStringLiteral("termina em \"/\": informe o nome de um arquivo, não o de uma pasta"));
    const qsizetype slash = m_final.lastIndexOf('/');
    m_folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : m_final.left(slash);
    m_name = slash < 0 ? m_final : m_final.mid(slash + 1);
    if (m_name == "." || m_name == "..")
        refuse(QStringLiteral("é uma pasta"));
    m_folderId = fileId(m_folder);
}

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
        throw OutputError(said(folderProblem(errno, m_folder, shown())), false);
    // A new file gets what any new file gets here (the umask applies); one
    // that replaces another stays private until finish() gives it the old
    // file's permissions.
    const mode_t mode = m_targetId.valid ? 0600 : 0666;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray name =
            ".recall-report-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        // Named for the signal handler before it exists: a signal between
        // creating the file and naming it would leave it behind.
        const int slot = claimSlot(m_dirFd, name);
        m_fd = ::openat(m_dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_tempName = name;
            m_cleanupSlot = slot;
            continue;
        }
        const int error = errno;
        releaseSlot(slot); // not ours: another file of that name, or none
        if (error != EEXIST)
            throw OutputError(said(isDiskFull(error) ? QStringLiteral("disco cheio ao gravar \"%1\"").arg(shown())
                                                     : folderProblem(error, m_folder, shown())),
                              false);
    }
    if (m_fd < 0)
        throw OutputError(
            said(QStringLiteral("não foi possível criar um arquivo temporário em \"%1\"").arg(shownPath(m_folder))),
            false);
    m_device = std::make_unique<Device>(m_fd);
}

QIODevice *StagedFile::device() const { return m_device.get(); }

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
        return said(QStringLiteral("disco cheio ao gravar \"%1\"").arg(shown()));
    return said(QStringLiteral("falha ao gravar \"%1\": %2").arg(shown(), systemError(error)));
}

void StagedFile::finish()
{
    if (!m_device)
        throw OutputError(said(QStringLiteral("\"%1\" não foi criado").arg(shown())), false);
    m_device->drain();
    // By name: a writer given writePath() may have put a new file there.
    const int fd = failed() ? -1 : ::openat(m_dirFd, m_tempName.constData(), O_RDONLY | O_CLOEXEC);
    if (!failed() && fd < 0)
        m_device->fail(errno);
    if (fd >= 0) {
        // The replaced file's owner, group and permissions, set before the
        // new one is visible.
        struct stat st;
        if (m_targetId.valid && ::fstat(fd, &st) == 0) {
            mode_t mode = m_targetMode;
            if (st.st_uid != m_targetUid || st.st_gid != m_targetGid) {
                const bool root = ::geteuid() == 0;
                if (::fchown(fd, root ? m_targetUid : uid_t(-1), m_targetGid) != 0) {
                    if (root)
                        m_device->fail(errno);
                    // A group the user is not in: that group's access is not
                    // handed to the user's own.
                    mode &= ~mode_t(S_IRWXG);
                }
            }
            if (::fchmod(fd, mode) != 0)
                m_device->fail(errno);
        }
        if (::fsync(fd) != 0)
            m_device->fail(errno);
        ::close(fd);
    }
    if (failed())
        throw OutputError(failure(), false);
}

void StagedFile::recheck() const
{
    // A folder that no longer takes the rename would stop the run halfway.
    if (::faccessat(m_dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        throw OutputError(said(QStringLiteral("não foi possível pôr \"%1\" no lugar: a pasta \"%2\" não aceita "
                                              "mais gravação (%3)")
                                   .arg(shown(), shownPath(m_folder), systemError(error))),
                          false);
    }
    struct stat st;
    if (::stat(m_final.constData(), &st) != 0)
        return; // none there: the rename makes it
    QString why;
    if (!S_ISREG(st.st_mode))
        why = QStringLiteral("não é mais um arquivo comum e não será substituído");
    else
        why = replaceProblem(st, m_final);
    if (!why.isEmpty())
        throw OutputError(said(QStringLiteral("\"%1\" %2").arg(shown(), why)), false);
}

void StagedFile::commit()
{
    if (::renameat(m_dirFd, m_tempName.constData(), m_dirFd, m_name.constData()) != 0) {
        const int error = errno;
        QString text = QStringLiteral("não foi possível pôr \"%1\" no lugar: %2").arg(shown(), systemError(error));
        if (const QString left = discard(); !left.isEmpty())
            text += QStringLiteral("; ") + left;
        throw OutputError(said(text), false);
    }
    m_tempName.clear();
    releaseSlot(m_cleanupSlot);
    m_cleanupSlot = -1;
}

void installTempCleanup()
{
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

CommitGuard::CommitGuard()
{
    sigset_t block;
    sigemptyset(&block);
    for (const int s : kSignals)
        sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &m_saved);
}

CommitGuard::~CommitGuard() { sigprocmask(SIG_SETMASK, &m_saved, nullptr); }

} // namespace recall::files
