#pragma once
#include <QColor>
#include <QFont>

namespace recall::ui {

// The windows' font: Liberation Sans 8 pt, given as 11 pixels (8 pt at
// 96 dpi) so layouts measured in 96-dpi pixels fit whatever the display's
// logical dpi; Qt scales logical pixels with the device pixel ratio.
QFont windowFont(bool bold = false);

// Captions of tool-bar buttons and highlighted labels.
inline QColor navyColor() { return QColor(0x00, 0x00, 0x80); }

} // namespace recall::ui
