/*
 * Builds the white tool-bar strip and supplies the keyboard handling for windows derived from it.
 * The constructor creates the strip and installs the window as an application-wide event filter;
 * eventFilter turns key presses into characters for FormKeyPress, which may swallow them. The
 * strip's parts are placed by hand, so a resize has to run layoutToolBarStrip again. The two
 * static flag methods use no window state and work on the DataSetFields passed to them.
 */
#include "ui/TCF_Global_Form7.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QTableView>

#include "ui/TypedChar.h"
#include "ui/WindowFonts.h"

namespace recall::ui {

namespace {

// The tool-bar strip, in 96-dpi pixels.
constexpr int ToolBarStripHeight = 37;
constexpr int TopMarginHeight = 5;
constexpr int ToolBarHeight = 30;
constexpr int RuleHeight = 3;

QWidget *whitePanel(QWidget *parent, const QString &name, const QString &accessibleName)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setAccessibleName(accessibleName);
    // A child widget paints no background of its own by default, so the white palette set below
    // would not show without this.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    return w;
}

// Enter in a grid selects the next column, or the first after the last.
void selectNextColumn(QTableView *grid)
{
    QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    const QModelIndex current = grid->currentIndex();
    const int columns = model->columnCount(grid->rootIndex());
    // With 4 columns, column 1 leads to 2 and column 3 back to 0. Without a current cell column()
    // is -1, which gives column 0, and the row falls back to 0. In an empty grid the index built
    // below is invalid and nothing is selected.
    const int column = current.column() < columns - 1 ? current.column() + 1 : 0;
    const int row = current.isValid() ? current.row() : 0;
    const QModelIndex next = model->index(row, column, grid->rootIndex());
    if (next.isValid())
        grid->setCurrentIndex(next);
}

} // namespace

TCF_Global_Form7::TCF_Global_Form7(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFont(windowFont());
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setFixedSize(615, 335);

    m_panelToolBar = whitePanel(this, QStringLiteral("Panel_ToolBar"), QStringLiteral("Barra de ferramentas"));
    m_panelTopToolBar = whitePanel(m_panelToolBar, QStringLiteral("Panel_TopToolBar"), QStringLiteral("Margem"));
    m_toolBar = whitePanel(m_panelToolBar, QStringLiteral("ToolBar1"), QStringLiteral("Ferramentas"));
    m_toolBarLayout = new QHBoxLayout(m_toolBar);
    m_toolBarLayout->setContentsMargins(0, 0, 0, 0);
    m_toolBarLayout->setSpacing(0);
    auto *separator = new QWidget(m_toolBar);
    separator->setObjectName(QStringLiteral("Template_Separator1"));
    separator->setFixedSize(4, 26);
    m_toolBarLayout->addWidget(separator);
    QWidget *panelSeparator = whitePanel(m_toolBar, QStringLiteral("Panel_Separator_1"), QStringLiteral("Separador"));
    panelSeparator->setFixedSize(1, 26);
    m_toolBarLayout->addWidget(panelSeparator);
    // The stretch keeps the separators at the left. Widgets appended with addWidget land after it,
    // at the right; to stand beside the separators they must be inserted before it.
    m_toolBarLayout->addStretch(1);

    m_bevelPanel = new QFrame(m_panelToolBar);
    m_bevelPanel->setObjectName(QStringLiteral("Bevel_Panel"));
    m_bevelPanel->setAccessibleName(QStringLiteral("Linha"));
    m_bevelPanel->setFrameShape(QFrame::HLine);
    m_bevelPanel->setFrameShadow(QFrame::Sunken);
    layoutToolBarStrip();

    // Key preview: the window sees each key before the focused control.
    qApp->installEventFilter(this);
}

TCF_Global_Form7::~TCF_Global_Form7() = default;

void TCF_Global_Form7::layoutToolBarStrip()
{
    const int w = width();
    m_panelToolBar->setGeometry(0, 0, w, ToolBarStripHeight);
    m_panelTopToolBar->setGeometry(0, 0, w, TopMarginHeight);
    m_toolBar->setGeometry(0, TopMarginHeight, w, ToolBarHeight);
    // The rule sits at the bottom of the strip, over the tool bar's last row.
    m_bevelPanel->setGeometry(0, ToolBarStripHeight - RuleHeight, w, RuleHeight);
    // The tool bar covers rows 5 to 34 of the strip and the rule rows 34 to 36, so they share row
    // 34; raising the rule keeps it visible there.
    m_bevelPanel->raise();
}

void TCF_Global_Form7::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutToolBarStrip();
}

void TCF_Global_Form7::showEvent(QShowEvent *event)
{
    // Only the first showing centres the window; shown again, it stays where the user moved it.
    if (!m_centred) {
        m_centred = true;
        if (QScreen *screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent *event)
{
    // A parameter window has no cancel button: Esc does not close it.
    if (event->key() == Qt::Key_Escape && !event->modifiers()) {
        // Returning before QDialog::keyPressEvent skips the rejection that Esc would cause there.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TCF_Global_Form7::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of the whole application. Comparing with the focus widget makes
    // the cast below valid, and the window test leaves other windows' keys alone.
    if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()
        && static_cast<QWidget *>(watched)->window() == this) {
        QChar key = typedChar(static_cast<QKeyEvent *>(event));
        if (!key.isNull()) {
            // The character goes by reference and only its being null afterwards matters: putting
            // another character in it does not alter the event the control receives.
            FormKeyPress(watched, key);
            if (key.isNull())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCF_Global_Form7::FormKeyPress(QObject *Sender, QChar &Key)
{
    if (Key != u'\r')
        return;
    if (auto *grid = qobject_cast<QTableView *>(Sender)) {
        selectNextColumn(grid); // the grid gets the Enter as well
        return;
    }
    // Nulling the key makes eventFilter stop the event, so neither the control nor the dialog's
    // default button acts on the Enter.
    Key = QChar();
    focusNextPrevChild(true);
}

void TCF_Global_Form7::SetFlagField(DataSetFields &DataSet, const QStringList &Field, TProviderFlags Flags)
{
    for (const QString &name : Field) {
        DataSetField &f = DataSet.fieldByName(name);
        f.providerFlags = Flags;
        f.required = false;
    }
}

void TCF_Global_Form7::SetFlagKey(DataSetFields &DataSet, const QStringList &Keys)
{
    // Without this return an empty list would take pfInWhere from all fields, leaving none to find
    // the row by.
    if (Keys.isEmpty())
        return;
    // With fields A and B at their default flags and A as key, A ends with 0x7 and B goes from 0x3
    // to 0x1. Unlike SetFlagField, the name must match in case.
    for (DataSetField &f : DataSet.fields()) {
        if (Keys.contains(f.name, Qt::CaseSensitive))
            f.providerFlags = TProviderFlags(pfInUpdate) | pfInWhere | pfInKey;
        else
            f.providerFlags &= ~TProviderFlags(pfInWhere);
    }
}

} // namespace recall::ui
