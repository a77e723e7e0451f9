#pragma once
#include "reports/trace/RecallTraceBuilder.h"
#include "reports/traceoutput/TraceOutputs.h"
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QThread;

namespace recall::session {
class GlobalLibrary;
}

namespace recall::trace {

class TraceSortFilterProxy;

// What a window traces: the report's parameters (their lot is ignored), the
// page header of its outputs, the lots (ID_LOTE_ABATE) and the words its
// title names them by ("Lote 7 de 10/03/2026 - BOVINO").
struct TraceRequest {
    reports::RecallParameters parameters;
    reports::RecallHeaderTexts header;
    std::vector<qint64> lots;
    QString subject;
};

// Builds a trace (buildRecallTrace's signature); replaceable so a test can
// put a slow or failing build in its place.
using TraceBuild = std::function<RecallTrace(const QSqlDatabase &, const session::Backend &,
                                             const reports::RecallParameters &, const reports::RecallHeaderTexts &,
                                             const std::vector<qint64> &, std::stop_token, const TraceProgress &)>;
// Writes a trace to a file and paints it on a printer (TraceOutputs.h by
// default); replaceable so a test can see what was asked.
struct TraceOutputCalls {
    std::function<void(const RecallTrace &, TraceOutputKind, const QString &)> write;
    std::function<void(const RecallTrace &, QPagedPaintDevice &)> paint;
};
// Each returns the one it replaced; an empty one restores the default.
TraceBuild setTraceBuild(TraceBuild build);
TraceOutputCalls setTraceOutputCalls(TraceOutputCalls calls);

// The trace window: one tab per section, each a table sorted by a click on
// its heading, with the totals of its totalled columns over the rows shown
// and a search that keeps the rows holding its words (in any case, with or
// without accents). Exportar writes the whole trace as a workbook, PDF or
// CSV; Imprimir prints it. Modeless; it deletes itself when closed. Keys:
// Ctrl+F search, Ctrl+E export, Ctrl+P print, Esc close (clears a search
// first).
class RecallTraceWindow : public QWidget {
    Q_OBJECT
public:
    using LibraryAccess = std::function<session::GlobalLibrary *()>;

    // Shows a trace already built.
    explicit RecallTraceWindow(RecallTrace trace, QWidget *parent = nullptr);
    // Opens the window and builds the trace on a worker thread, on a
    // connection of its own of the session `library` gives (asked once; the
    // function is kept as long as the build runs, and with it whatever it
    // holds). The window says which lot it is tracing and can be cancelled.
    RecallTraceWindow(LibraryAccess library, TraceRequest request, QWidget *parent = nullptr);
    ~RecallTraceWindow() override; // stops a build and waits for its thread

    // Shows a new window of `request` over `parent` (a window of its own).
    static RecallTraceWindow *open(LibraryAccess library, TraceRequest request, QWidget *parent);

    bool building() const { return m_worker != nullptr; }
    // The trace shown; none while building, after a failure or a cancel.
    const RecallTrace *trace() const { return m_trace.get(); }
    // The lots asked for.
    const std::vector<qint64> &lots() const { return m_request.lots; }

    void cancelBuild();
    void exportTrace();
    void printTrace();

signals:
    // The build ended: done, cancelled or failed.
    void buildEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void startBuild();
    void showProgress(int done, int total);
    void finishBuild();
    void showTrace(RecallTrace trace);
    void setBusy(bool busy);
    void applySearch();
    void showTotals(int tab);
    TraceSortFilterProxy *proxy(int tab) const;

    LibraryAccess m_library;
    TraceRequest m_request;
    std::shared_ptr<const RecallTrace> m_trace; // its sections' tables share it

    std::unique_ptr<QThread> m_worker;
    std::stop_source m_stop;
    // Written by the worker, read once it finished.
    std::optional<RecallTrace> m_built;
    QString m_failure;
    bool m_failureWasStop = false;
    bool m_closeWhenStopped = false;

    QLabel *m_summary = nullptr;
    QLineEdit *m_searchBox = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QTabWidget *m_sections = nullptr;
    QLabel *m_checkSummary = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    std::vector<QTableView *> m_tables;
    std::vector<QLabel *> m_totals;
};

} // namespace recall::trace
