// Files the module writes for itself, on paths nobody chose in a dialog:
// the preview's remembered choices, the daily log. They follow the outputs'
// rules (StagedFile, Inputs) and one more: a symbolic link in their place is
// never written through, since it may lead anywhere (a plant's database, a
// settings file). Reading through one is harmless.
#pragma once
#include <QByteArray>
#include <QString>

namespace recall::files {

// The whole file, or nothing when there is none, it is no regular file (a
// FIFO is not waited on), it cannot be read or is over `maxBytes`.
QByteArray readOwnFile(const QByteArray &path, qsizetype maxBytes);

// Replaces the file whole, through a temporary file beside it and a rename,
// creating its folder when missing. Refused: a symbolic link, anything
// StagedFile refuses (no regular file, read-only, another user's), and one
// of the session's inputs (sessionInputs()) or a file in an input folder.
// False with the reason on a refusal or a failure; the file is then as it
// was and nothing is left beside it.
bool replaceOwnFile(const QByteArray &path, const QByteArray &bytes, QString *error);

// Appends `bytes` to the file, creating it. Refused: a symbolic link (not
// followed), no regular file, a file of more than one name (a hard link
// may be any file), another user's file, a read-only one, and one of the
// session's inputs or a file in an input folder. False with the reason;
// nothing written then.
bool appendOwnFile(const QByteArray &path, const QByteArray &bytes, QString *error);

} // namespace recall::files
