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
#include <vector>

#include <reportengine/PageSearch.h>

#include "ui/Messages.h"

class QComboBox;
class QLabel;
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

    // Binds the report to the viewer and shows the window modally and
    // maximised; returns when the window closes.
    void Execute(rpt::Report &report);
    // A note on how current the report's data is (a standby server's last
    // replayed change), kept at the right end of the status line while the
    // engine's messages come and go on its left; empty hides it.
    void setDataNote(const QString &note);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    void Localizar1Click();
    void LocalizarProxima1Click();

    // Writes the pages shown (PDF) or the report's rows (XLSX) to a file.
    void exportTo(const QString &fileName, bool spreadsheet);
    void find(const QString &text);
    void showHit(int index);
    void markHits();
    // One step of the Ctrl+wheel zoom, in or out, around `anchor`.
    void zoomStep(bool in, QPointF anchor);
    // The zoom list shows the item of the zoom in effect, or none.
    void showZoomItem(int percent);
    // Runs a dialog of this window and gives the window its activation back
    // (where no window manager does).
    int runDialog(QDialog &dialog);
    void message(MessageKind kind, const QString &title, const QString &text);
    void buildWindow();
    void buildMenu();

    rpt::ReportViewer *ppViewer1 = nullptr;
    TNumEdit *NumEdit1 = nullptr;
    QComboBox *AdrockComboBox1 = nullptr;
    QLabel *L_Status = nullptr;
    QLabel *L_DataNote = nullptr;
    QToolButton *B_Sair = nullptr;
    QToolButton *B_Imprime = nullptr;
    QToolButton *B_Exporta = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // The report has been generated into the viewer in this showing.
    bool Executed = false;
    bool m_generationPending = false;
    bool m_generating = false;
    QElapsedTimer m_statusPainted;
    int m_wheelDelta = 0;

    QString m_findText;
    std::vector<rpt::TextHit> m_hits;
    int m_hit = -1;
};

} // namespace recall::ui
