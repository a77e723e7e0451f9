#pragma once
#include <QChar>

class QKeyEvent;

namespace recall::ui {

// The character a key types, as a key filter sees it: Ctrl+letter is the
// control character (Ctrl+C is 3), Backspace is 8, Enter is 13. Keys that
// type nothing (arrows, Home, Delete, Escape, function keys) give a null
// QChar.
QChar typedChar(const QKeyEvent *event);

} // namespace recall::ui
