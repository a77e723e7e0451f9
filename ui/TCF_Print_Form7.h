// The frame of every report parameter window: "Visualiza", "Imprime" and
// "Sair" on the tool bar, a print dialog, and a guard that keeps a report
// action from starting while another one runs.
//
// A derived window overrides B_VisualizaClick and/or B_ImprimeClick; they
// run under the guard with the clicked button as sender (a menu command
// clicks the button, so it is the button then too). Inside them, throw
// SilentAbort (ui/SilentAbort.h) to end the action quietly after a warning;
// any other exception ends it with an error box. A window that serves both
// buttons with one handler overrides B_ImprimeClick to call
// B_VisualizaClick and tells the buttons apart by the sender.
#pragma once

#include "ui/TCF_Global_Form7.h"

class QAction;
class QMenu;
class QToolButton;

namespace rpt {
class Report;
class ReportPrintDialog;
} // namespace rpt

namespace recall::ui {

class TCF_Print_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    explicit TCF_Print_Form7(QWidget *parent = nullptr);
    ~TCF_Print_Form7() override;

    QToolButton *B_Visualiza() const { return m_previewButton; }
    QToolButton *B_Imprime() const { return m_printButton; }
    QToolButton *B_Sair() const { return m_closeButton; }

    // Built but attached to nothing: it never opens and its key
    // combinations do nothing; its commands click the buttons.
    QMenu *Print_PopupMenu() const { return m_menu; }
    QAction *Visualiza1() const { return m_previewAction; }
    QAction *Imprime1() const { return m_printAction; }
    QAction *Sair1() const { return m_closeAction; }

    // The engine's print dialog (page range enabled), made on first use and
    // kept, so the choices stay for the next time.
    rpt::ReportPrintDialog *PrintDialog1();

    // True from a report button's click until its action ends, the focused
    // field's exit check included: an exit check tells by it that the field
    // is left for a report action.
    bool reportActionRunning() const { return m_reportActionRunning; }

    // For a field's exit check that refuses the field's value while the
    // guard takes the focus away: the report action about to start is then
    // not started (the exit check has already told the user why).
    void AbortReportAction();

    // Shows `Report` in a new preview window and returns when the window
    // closes.
    void Preview(QObject *Sender, rpt::Report &Report);

    void B_SairClick(QObject *Sender); // closes the window
    void ToolButton6Click(QObject *Sender); // closes the window
    void B_ConfiguraClick(QObject *Sender); // shows PrintDialog1
    // Click B_Visualiza, B_Imprime, B_Sair: the guard included.
    void Visualiza1Click(QObject *Sender);
    void Imprime1Click(QObject *Sender);
    void Sair1Click(QObject *Sender);

protected:
    // The report actions; the frame's do nothing.
    virtual void B_VisualizaClick(QObject *Sender);
    virtual void B_ImprimeClick(QObject *Sender);

private:
    // The guards the two report buttons are bound to.
    void ChamaVisualizaFilho(QObject *Sender);
    void ChamaImprimeFilho(QObject *Sender);
    void runGuarded(QObject *Sender, void (TCF_Print_Form7::*handler)(QObject *));

    bool m_reportActionRunning = false;
    bool m_abortRequested = false;
    QToolButton *m_previewButton;
    QToolButton *m_printButton;
    QToolButton *m_closeButton;
    QMenu *m_menu;
    QAction *m_previewAction;
    QAction *m_printAction;
    QAction *m_closeAction;
    rpt::ReportPrintDialog *m_printDialog = nullptr;
};

} // namespace recall::ui
