#pragma once
#include <QList>
#include <QString>
#include <utility>

namespace recall::session {

// The pieces a statement's places take: name (without braces) and SQL text
// the caller made safe (a finite number as decimal text, a quoted literal, a
// quoted identifier, another statement). Values the user gives are bound,
// never filled in.
using StatementPieces = QList<std::pair<QString, QString>>;

// What a statement's text must do with the pieces it is given.
enum class PieceUse {
    Every, // each piece has a place
    Some, // a dialect may leave one out (the other dialect's text uses it)
};

// Fills each place "{name}" of `text` with its piece, in one pass: a piece
// is never read for places, so a quoted name holding braces stays as it is.
// Throws SessionError naming `what` for a place left without a piece and,
// unless `use` says a dialect may leave one out, for a piece the text has no
// place for: a misspelt name fails at once.
QString fillStatement(const QString &text, const StatementPieces &pieces, const QString &what,
                      PieceUse use = PieceUse::Every);

} // namespace recall::session
