/*
 * Counts the module's open windows by their destroyed signals and can run an event loop until that
 * count falls back to zero.
 */
#include "ModuleWindows.h"
#include <QEventLoop>
#include <QWidget>

namespace recall::host {

ModuleWindows &ModuleWindows::instance()
{
    static ModuleWindows windows;
    return windows;
}

void ModuleWindows::adopt(QWidget *window)
{
    ++m_count;
    connect(window, &QObject::destroyed, this, [this] {
        if (--m_count == 0)
            emit allClosed();
    });
}

void runEventLoopUntilWindowsClosed()
{
    ModuleWindows &windows = ModuleWindows::instance();
    // Without an open window, allClosed would never come to end the loop.
    if (windows.count() == 0)
        return;
    QEventLoop loop;
    QObject::connect(&windows, &ModuleWindows::allClosed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace recall::host
