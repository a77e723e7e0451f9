// The images of the preview window's buttons, drawn rather than shipped: the
// module carries no image files, and drawn shapes stay sharp at any scale.
#pragma once

#include <QIcon>

namespace recall::ui {

enum class PreviewIcon { Close, Print, Export, Find, First, Prior, Next, Last };

QIcon previewIcon(PreviewIcon which);

} // namespace recall::ui
