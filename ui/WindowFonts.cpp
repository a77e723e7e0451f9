/*
 * Builds a new font per call, so callers may alter theirs.
 */
#include "ui/WindowFonts.h"

namespace recall::ui {

QFont windowFont(bool bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

} // namespace recall::ui
