/*
 * Maps a key press to one character, trying Ctrl+letter first, then plain Backspace and Enter,
 * then the event's own text.
 */
#include "ui/TypedChar.h"

#include <QKeyEvent>

namespace recall::ui {

QChar typedChar(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shift is masked out of mods, so Ctrl+Shift+V gives 22 just as Ctrl+V does.
    if (mods == Qt::ControlModifier && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QChar(char16_t(e->key() - Qt::Key_A + 1));
    if (!mods) {
        if (e->key() == Qt::Key_Backspace)
            return QChar(u'\b');
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            return QChar(u'\r');
    }
    const QString t = e->text();
    if (t.size() != 1 || t.at(0).unicode() < 32 || t.at(0).unicode() == 127)
        return {};
    return t.at(0);
}

} // namespace recall::ui
