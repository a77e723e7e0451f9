// Output files written whole, beside their target, and renamed into place:
// the one way every output of this module reaches the disk (recall-report's
// outputs, the preview's export, printing to a file).
#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <signal.h>
#include <stdexcept>
#include <sys/types.h>

namespace recall::files {

// An output problem. `usage` marks a path refused before any work (exit 2
// in recall-report); otherwise writing failed.
class OutputError : public std::runtime_error {
public:
    OutputError(const QString &message, bool usage)
        : std::runtime_error(message.toStdString()), m_message(message), m_usage(usage)
    {
    }
    QString message() const { return m_message; }
    bool isUsage() const { return m_usage; }

private:
    QString m_message;
    bool m_usage;
};

// A file's identity on disk, the same through links and other spellings.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId &o) const { return valid && o.valid && dev == o.dev && ino == o.ino; }
};
FileId fileId(const QByteArray &path);

// A path as the user gave it, for messages (the bytes may not be text).
QString shownPath(const QByteArray &path);

// One output file, written beside its target under a temporary name and
// renamed over it only by commit(). The path is the file system's bytes,
// kept as given. Until commit() the target is untouched; a failure removes
// the temporary file (and so does a signal in a program that called
// installTempCleanup()).
//
// Refused targets: anything but a regular file (folder, device, FIFO,
// socket), a link that leads nowhere, and a file this process could not
// write in place: one without its owner's write permission (even for root,
// who could write it: a read-only file is kept as its owner meant) or that
// the process may not write, and one of another user (root keeps the
// owner instead).
class StagedFile {
public:
    // `label` starts every message about this file ("--csv"); empty for
    // messages that name the file alone.
    StagedFile(QByteArray path, QString label);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Looks at the target without writing; throws OutputError (usage).
    void inspect();
    // After inspect(): the existing target's identity (invalid when there is
    // none), the folder it goes in, and a key equal for two spellings of the
    // same destination.
    FileId targetId() const { return m_targetId; }
    FileId folderId() const { return m_folderId; }
    QByteArray destinationKey() const;
    QString label() const { return m_label; }
    QString shown() const { return shownPath(m_path); }
    // `text` as a message about this file: the label first, when there is one.
    QString said(const QString &text) const;

    // Creates the temporary file; the device writers write into.
    void create();
    QIODevice *device() const;
    // For a writer that takes a file name (and may put its own complete file
    // there by renaming): the temporary file's name, reached through the
    // open folder so the path's bytes need not be text.
    QString writePath() const;
    // True once the device met a full disk or another write error; failure()
    // says so.
    bool failed() const;
    QString failure() const;
    // A write error a writer met on its own (through writePath()).
    void noteError(int error);
    // Everything on disk (flushed and synced), with the target's owner and
    // permissions when it existed, else those a new file gets here; throws
    // OutputError.
    void finish();
    // Looks at the target and its folder again, just before the renames of a
    // run: one that can no longer be replaced, or a folder that no longer
    // takes the rename, stops the run while every old file is still in
    // place. Throws OutputError.
    void recheck() const;
    // Renames the temporary file over the target; on a failure removes the
    // temporary file (naming it in the error when it could not).
    void commit();
    // Removes the temporary file now, as a failed run does: empty when none
    // is left, else a text naming the temporary file that could not be
    // removed and why (a folder that no longer lets this user delete it).
    QString discard();

private:
    class Device;
    QByteArray m_path; // as given
    QByteArray m_final; // symbolic links resolved
    QByteArray m_folder;
    QByteArray m_name; // within m_folder
    QString m_label;
    FileId m_targetId;
    FileId m_folderId;
    mode_t m_targetMode = 0;
    uid_t m_targetUid = 0;
    gid_t m_targetGid = 0;
    int m_dirFd = -1;
    int m_fd = -1;
    QByteArray m_tempName;
    int m_cleanupSlot = -1;
    std::unique_ptr<Device> m_device;
};

// Removes the pending temporary files when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// ends the program. For programs of our own: call once at start-up, before
// any thread starts (a loaded module leaves its host's signals alone).
void installTempCleanup();

// Blocks those signals while every output of a run is renamed into place, so
// that a signal lands before all renames or after them.
class CommitGuard {
public:
    CommitGuard();
    ~CommitGuard();
    CommitGuard(const CommitGuard &) = delete;
    CommitGuard &operator=(const CommitGuard &) = delete;

private:
    sigset_t m_saved;
};

} // namespace recall::files
