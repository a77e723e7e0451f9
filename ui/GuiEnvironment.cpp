/*
 * Fills in environment variables that Qt reads, leaving alone those that already have a value.
 */
#include "GuiEnvironment.h"
#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

namespace recall::ui {

void prepareGuiEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
        // If the folder cannot be created, XDG_RUNTIME_DIR stays as it was.
        if (QDir().mkpath(runtime)) {
            // The XDG convention wants a runtime folder that its owner alone can enter.
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
    }
}

} // namespace recall::ui
