#pragma once
#include <QObject>

class QWidget;

namespace recall::host {

// The top-level windows the module opened for the host (report windows).
// The module's application object keeps them: it lives, after LibExit too,
// until the last of them is gone, and the event-loop export runs until then.
class ModuleWindows : public QObject {
    Q_OBJECT
public:
    static ModuleWindows &instance();

    // Tracks `window` until it is destroyed.
    void adopt(QWidget *window);
    int count() const { return m_count; }

signals:
    // The last tracked window was destroyed.
    void allClosed();

private:
    int m_count = 0;
};

// Runs the module's event loop until no module window is left; returns at
// once when there is none.
void runEventLoopUntilWindowsClosed();

} // namespace recall::host
