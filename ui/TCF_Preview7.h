// The report preview window: one report on screen, page by page, with the
// paging group and its page box, the zoom list, printing, export to PDF or
// a spreadsheet, finding a text, and a status line fed by the engine.
//
// A caller creates the window, calls Execute with a report whose rows are
// ready, and releases the window when Execute returns. The report is
// generated once per showing, when the page box first gets the focus.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <vector>

#include <reportengine/PageSearch.h>

#include "ui/Messages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

namespace rpt {
class Report;
class ReportViewer;
} // namespace rpt

namespace recall::ui {

class TNumEdit;

class TCF_Preview7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Preview7(QWidget *parent = nullptr);
    ~TCF_Preview7() override;

    // Binds the report to the viewer and shows the window modally, as the
    // user left it the last time (maximised at first, the normal size
    // fitted to the screen); returns when the window closes.
    void Execute(rpt::Report &report);
    // A note on how current the report's data is (a standby server's last
    // replayed change), kept at the right end of the status line while the
    // engine's messages come and go on its left; empty hides it.
    void setDataNote(const QString &note);

    // A row of the report's data the user points at: a double-click on a
    // detail line, or the pop-up menu's item for it, whose caption `caption`
    // gives for the row (empty: no item). The preview knows nothing of what
    // the caller does with the row.
    void setRowCaption(std::function<QString(int row)> caption) { m_rowCaption = std::move(caption); }

    // Where this user's preview choices are kept (zoom, window, folders,
    // printer): an ini file of the user's configuration folder
    // (PreviewChoices).
    static QString settingsFile();

signals:
    void rowActivated(int row);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void FormShow();
    void NumEdit1Enter();
    // Lays the report out into the viewer (once NumEdit1Enter asked for it).
    void generate();
    void NumEdit1Exit();
    void NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift);
    void ppViewer1PageChange();
    void ppViewer1StatusChange(const QString &status);
    void AdrockComboBox1Change();
    void B_ImprimeClick();
    void B_SairClick();
    void B_ExportaClick();
    // The find bar: Ctrl+F or the "Localizar" button opens it, Esc in it
    // closes it.
    void Localizar1Click();
    void LocalizarProxima1Click();
    void LocalizarAnterior1Click();
    void closeFindBar();
    // Searches the bar's text with its options; `step` 0 shows the first hit
    // from the page shown on, 1 the next, -1 the previous. A search the user
    // asked for (not one of typing) beeps when it finds nothing.
    void findStep(int step, bool asked);
    // The Esc key: an open list or menu first, then the find bar, then the
    // window.
    void escapePressed();

    // Writes the pages shown (PDF) or the report's rows (XLSX) to a file;
    // false (the user told why) when it was refused or failed.
    bool exportTo(const QString &fileName, bool spreadsheet);
    void showHit(int index);
    void markHits();
    void setStatus(const QString &text);
    void showPageCount();
    // One step of the zoom, in or out, around `anchor` (viewport pixels).
    void zoomStep(bool in, QPointF anchor);
    void zoomStepAtCentre(bool in);
    void setPercentage(int percent);
    // The zoom list shows the zoom in effect: its item, or the percentage as
    // an item of its own at the end of the list.
    void showZoomItem(int percent);
    // A wheel turn without Ctrl: at the page's bottom (top) a further turn
    // goes on to the next page's top (the prior page's bottom).
    bool wheelPastEdge(int delta);
    // The name proposed for a file of the report (no folder, no extension).
    QString fileBaseName() const;
    void restoreWindow();
    void saveChoices();
    // Runs a dialog of this window and gives the window its activation back
    // (where no window manager does).
    int runDialog(QDialog &dialog);
    void message(MessageKind kind, const QString &title, const QString &text);
    void buildWindow();
    void buildFindBar();
    void buildMenu();

    rpt::ReportViewer *m_viewer = nullptr;
    TNumEdit *m_pageBox = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_dataNote = nullptr;
    QToolButton *m_closeButton = nullptr;
    QToolButton *m_printButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QToolButton *m_findButton = nullptr;
    QLabel *m_pageCount = nullptr;
    QMenu *m_menu = nullptr;
    // The pop-up menu's item for the row under the pointer, hidden elsewhere.
    QAction *m_rowAction = nullptr;
    QAction *m_rowSeparator = nullptr;
    int m_menuRow = -1;
    std::function<QString(int)> m_rowCaption;
    QWidget *m_findBar = nullptr;
    QWidget *m_findLine = nullptr;
    QLineEdit *m_findBox = nullptr;
    QLabel *m_findCount = nullptr;
    QCheckBox *m_matchCaseBox = nullptr;
    QCheckBox *m_wholeWordsBox = nullptr;

    // The report has been generated into the viewer in this showing.
    bool m_generated = false;
    bool m_generationPending = false;
    bool m_generating = false;
    QElapsedTimer m_statusPainted;
    int m_wheelDelta = 0;
    int m_edgeDelta = 0;
    bool m_popupClosing = false;

    QString m_findText; // the text (and options) of m_hits
    int m_findOptions = -1;
    std::vector<rpt::TextHit> m_hits;
    int m_hit = -1;
};

} // namespace recall::ui
