#pragma once
#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace recall::session {

// Settings and plant files must be regular files: a FIFO or a device in
// their place would block the reader or feed it without end. Each function
// throws SessionError whose line starts with `what` and names the file.

// Refuses a missing path, or one that is not a regular file (after symbolic
// links are followed).
void requireRegularFile(const QString &path, const QString &what);

// The whole file, of at most `maxBytes`; refuses anything else, including a
// file that cannot be read (named as unreadable, with the reason).
QByteArray readRegularFile(const QString &path, qsizetype maxBytes, const QString &what);
// The same for a path kept as the file system's bytes; `opened`, when given,
// receives the status of the file read, so a caller can tell it from others.
QByteArray readRegularFile(const QByteArray &nativePath, qsizetype maxBytes, const QString &what,
                           struct stat *opened = nullptr);

} // namespace recall::session
