// The base window: fixed size, centred on the screen, a white tool-bar strip
// with a rule under it, and Enter moving to the next field as Tab does.
//
// A derived window puts its controls straight on the window, at the
// positions of its layout in 96-dpi pixels measured from the top-left of the
// client area (the tool-bar strip takes its top 37 pixels), and sets its own
// client size with setFixedSize().
#pragma once

#include <QChar>
#include <QDialog>
#include <QStringList>

#include "ui/DataSetFields.h"

class QFrame;
class QHBoxLayout;
class QWidget;

namespace recall::ui {

class TCF_Global_Form7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Global_Form7(QWidget *parent = nullptr);
    ~TCF_Global_Form7() override;

    // For each name in `Field`, in order: that field's update flags become
    // exactly `Flags` and it is no longer required. A missing name raises
    // FieldNotFound; the names before it keep their new flags.
    static void SetFlagField(DataSetFields &DataSet, const QStringList &Field, TProviderFlags Flags);
    // Fields named in `Keys` (exact, case-sensitive) get {pfInUpdate,
    // pfInWhere, pfInKey}; every other field loses pfInWhere only. An empty
    // list changes nothing.
    static void SetFlagKey(DataSetFields &DataSet, const QStringList &Keys);

    QWidget *Panel_ToolBar() const { return m_panelToolBar; }
    QWidget *Panel_TopToolBar() const { return m_panelTopToolBar; }
    QFrame *Bevel_Panel() const { return m_bevelPanel; }
    // The button row; a window adds its buttons with ToolBarLayout().
    QWidget *ToolBar1() const { return m_toolBar; }
    QHBoxLayout *ToolBarLayout() const { return m_toolBarLayout; }

protected:
    // Sees every character typed in the window before the focused control
    // (Enter is 13). Setting `Key` to a null QChar swallows the keystroke.
    // Enter moves to the next control in tab order; in a grid (QTableView)
    // it selects the next column, or column 0 after the last, and the grid
    // still receives the Enter.
    virtual void FormKeyPress(QObject *Sender, QChar &Key);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutToolBarStrip();

    QWidget *m_panelToolBar;
    QWidget *m_panelTopToolBar;
    QFrame *m_bevelPanel;
    QWidget *m_toolBar;
    QHBoxLayout *m_toolBarLayout;
    bool m_centred = false;
};

} // namespace recall::ui
