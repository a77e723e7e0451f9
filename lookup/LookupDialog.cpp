/*
 * A search dialog over a result grid: the user picks a column, an operator and a text, and the
 * matching rows are fetched from the session's connection. The constructor builds the widgets; the
 * search row and the case buttons are then handed out for placing in a panel that setSearchPanel()
 * puts above the grid. A search runs applyFilter(), which sets the query's filter and its bind
 * values, then reopenRows(), which runs the statement, then rowCheck(), which acts on the number
 * of rows. fillFieldList() has to run while rows are open, because applyFilter() depends on the
 * date columns it records.
 */
#include "LookupDialog.h"
#include "ResultSet.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace recall::lookup {

namespace {

// The hourglass for the length of a statement, restored on every path.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    // Override cursors form a stack, so the flag lets this object pop only its own entry: after an
    // early restore() the destructor does nothing.
    void restore()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

// Takes out the mark of the mnemonic letter, so that a screen reader gets "Minúsculas" and not
// "Mi&núsculas".
QString withoutAmpersand(QString caption) { return caption.remove(QLatin1Char('&')); }

QToolButton *toolButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setAccessibleName(withoutAmpersand(caption));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // flat tool-bar buttons leave the focus where it is
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(60, 30);
    return b;
}

QRadioButton *radio(QWidget *parent, const char *name, const QString &caption)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    r->setAccessibleName(withoutAmpersand(caption));
    return r;
}

// The cast is unchecked: callers must already know that the event is a KeyPress or a
// ShortcutOverride, both of which are QKeyEvents. Key_Return is the main key, Key_Enter the
// keypad's.
bool isEnterKey(const QEvent *event)
{
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

LookupDialog::LookupDialog(session::GlobalLibrary &library, const QString &objectName, const QString &gridName,
                           QSize clientSize, QWidget *parent)
    : QDialog(parent), m_library(library)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    setAccessibleName(QStringLiteral("Pesquisa"));
    setSizeGripEnabled(true);
    resize(clientSize);

    m_main = new QVBoxLayout(this);
    m_main->setContentsMargins(0, 0, 0, 0);
    m_main->setSpacing(0);
    // The order counts: each step uses widgets of the ones before. The search box switches the
    // tool bar's button, the grid follows the case buttons in the tab order, and the menus attach
    // to both the grid and the search box.
    buildToolBar();
    buildSearchControls();
    buildGrid(gridName);
    buildMenus();
}

LookupDialog::~LookupDialog() = default;

void LookupDialog::buildToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    m_toolBar->setAutoFillBackground(true);
    QPalette white = m_toolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_toolBar->setPalette(white);
    m_toolBar->setFixedHeight(37);

    m_okButton = toolButton(m_toolBar, "B_OK", QStringLiteral("&OK"));
    QFont bold = m_okButton->font();
    bold.setBold(true);
    m_okButton->setFont(bold);
    QPalette navy = m_okButton->palette();
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    m_okButton->setPalette(navy);
    m_cancelButton = toolButton(m_toolBar, "B_Cancela", QStringLiteral("&Cancela"));
    m_searchButton = toolButton(m_toolBar, "B_Localiza", QStringLiteral("&Localizar"));
    m_searchButton->setToolTip(QStringLiteral("Localiza um registro"));
    // Follows the search text, through the textChanged link in buildSearchControls(). Only the
    // button is held back: F3 and Enter also search with an empty text, as they do not go through
    // it.
    m_searchButton->setEnabled(false);
    m_tableButton = toolButton(m_toolBar, "B_Tabela", QStringLiteral("&Tabela"));
    m_tableButton->hide();

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->setSpacing(2);
    for (QToolButton *b : {m_okButton, m_cancelButton, m_searchButton, m_tableButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *bevel = new QFrame(m_toolBar);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto *column = new QVBoxLayout(m_toolBar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(buttons, 1);
    column->addWidget(bevel);
    m_main->addWidget(m_toolBar);

    connect(m_okButton, &QToolButton::clicked, this, &LookupDialog::B_OKClick);
    connect(m_cancelButton, &QToolButton::clicked, this, &LookupDialog::B_CancelaClick);
    connect(m_searchButton, &QToolButton::clicked, this, [this] { B_LocalizaClick(); });
}

void LookupDialog::buildSearchControls()
{
    m_searchPanel = new QFrame(this);
    m_searchPanel->setObjectName(QStringLiteral("Panel1"));

    m_searchRow = new QWidget(m_searchPanel);
    m_searchFieldBox = new QComboBox(m_searchRow);
    m_searchFieldBox->setObjectName(QStringLiteral("ComboBox1"));
    m_searchFieldBox->setAccessibleName(QStringLiteral("Coluna"));
    m_searchFieldBox->setFixedWidth(145);
    m_operatorBox = new QComboBox(m_searchRow);
    m_operatorBox->setObjectName(QStringLiteral("ComboBox2"));
    m_operatorBox->setAccessibleName(QStringLiteral("Operador"));
    m_operatorBox->addItems(searchOperators());
    // As wide as its longest operator, so none is cut short in a larger font.
    m_operatorBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // At least 81 pixels: a size hint of 70 gives 81, one of 96 gives 96.
    m_operatorBox->setMinimumWidth(std::max(81, m_operatorBox->sizeHint().width()));
    m_searchBox = new QLineEdit(m_searchRow);
    m_searchBox->setObjectName(QStringLiteral("Word_Search"));
    m_searchBox->setAccessibleName(QStringLiteral("Pesquisa"));
    m_searchBox->setFixedWidth(196);
    auto *row = new QHBoxLayout(m_searchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_searchFieldBox);
    row->addWidget(m_operatorBox);
    row->addWidget(m_searchBox);
    row->addStretch();

    // Radio buttons with the same parent exclude one another, so the three must stay together in
    // this widget wherever it is placed. One is checked from the start.
    m_caseModes = new QWidget(m_searchPanel);
    m_upperCaseButton = radio(m_caseModes, "RadioMaiuscula", QStringLiteral("&Maiúsculas"));
    m_lowerCaseButton = radio(m_caseModes, "RadioMinuscula", QStringLiteral("Mi&núsculas"));
    m_exactCaseButton = radio(m_caseModes, "RadioIdentico", QStringLiteral("&Idêntico"));
    m_upperCaseButton->setChecked(true);
    auto *stack = new QVBoxLayout(m_caseModes);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (QRadioButton *r : {m_upperCaseButton, m_lowerCaseButton, m_exactCaseButton})
        stack->addWidget(r);

    // The chain ends in buildGrid(), which adds the grid after the last case button once the grid
    // exists.
    setTabOrder(m_searchFieldBox, m_operatorBox);
    setTabOrder(m_operatorBox, m_searchBox);
    setTabOrder(m_searchBox, m_upperCaseButton);
    setTabOrder(m_upperCaseButton, m_lowerCaseButton);
    setTabOrder(m_lowerCaseButton, m_exactCaseButton);

    connect(m_searchBox, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_searchButton->setEnabled(!text.isEmpty()); });
    m_searchBox->installEventFilter(this);
}

void LookupDialog::buildGrid(const QString &gridName)
{
    m_rows = new ResultSet(this);
    m_rows->setObjectName(QStringLiteral("cdsMain"));
    m_grid = new QTableView(this);
    m_grid->setObjectName(gridName);
    m_grid->setAccessibleName(QStringLiteral("Registros"));
    m_grid->setModel(m_rows);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(true);
    m_grid->setWordWrap(false);
    // Tab leaves the grid for the next control instead of walking from cell to cell.
    m_grid->setTabKeyNavigation(false);
    QHeaderView *titles = m_grid->horizontalHeader();
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    // Sizing to content looks at this many rows, not at all of a large result.
    titles->setResizeContentsPrecision(200);
    // The row height follows the font: a font 15 pixels high gives rows of 21. The Fixed mode
    // below keeps the user from dragging them.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setMinimumWidth(14);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The current row: white on dark blue, whether or not the grid has the focus.
    QPalette colours = m_grid->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, QColor(10, 36, 106));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_grid->setPalette(colours);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    setTabOrder(m_exactCaseButton, m_grid);
    // The selection model comes from setModel() above, so this link has to follow it; another
    // setModel() would bring a new selection model and leave the link on the old one. When nothing
    // is current the index is invalid and the result set gets row -1.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, m_rows,
            [this](const QModelIndex &current) { m_rows->setCurrentRow(current.row()); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] { gridDoubleClick(); });
    m_main->addWidget(m_grid, 1);
}

void LookupDialog::buildMenus()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_searchAction = m_menu->addAction(QStringLiteral("&Localizar"));
    m_searchAction->setObjectName(QStringLiteral("Pesquisar1"));
    m_searchAction->setShortcut(Qt::Key_F3);
    m_menu->addSeparator();
    m_okAction = m_menu->addAction(QStringLiteral("OK"));
    m_okAction->setObjectName(QStringLiteral("OK1"));
    m_okAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_cancelAction = m_menu->addAction(QStringLiteral("Cancela"));
    m_cancelAction->setObjectName(QStringLiteral("Cancela1"));
    m_cancelAction->setShortcut(Qt::Key_Escape);
    // Window-wide shortcuts: the actions belong to the window as well.
    addActions({m_searchAction, m_okAction, m_cancelAction});
    connect(m_searchAction, &QAction::triggered, this, [this] { B_LocalizaClick(); });
    connect(m_okAction, &QAction::triggered, this, &LookupDialog::B_OKClick);
    connect(m_cancelAction, &QAction::triggered, this, &LookupDialog::B_CancelaClick);

    m_searchBoxMenu = new QMenu(m_searchBox);
    m_searchBoxMenu->setObjectName(QStringLiteral("PopupMenu2"));
    m_searchBoxAction = m_searchBoxMenu->addAction(QStringLiteral("Localizar"));
    m_searchBoxAction->setObjectName(QStringLiteral("Localizar1"));
    // Shown beside the item; the search box's event filter serves the key,
    // so it never competes with the window's Enter.
    m_searchBoxAction->setShortcut(Qt::Key_Return);
    m_searchBoxAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_searchBoxAction, &QAction::triggered, this, &LookupDialog::Localizar1Click);

    setContextMenuPolicy(Qt::CustomContextMenu);
    const auto popup1 = [this](QWidget *w, const QPoint &pos) { m_menu->popup(w->mapToGlobal(pos)); };
    connect(this, &QWidget::customContextMenuRequested, this, [this, popup1](const QPoint &p) { popup1(this, p); });
    // A scroll area reports the position in its viewport's coordinates. Mapped through the grid
    // itself, the menu would be off by the size of the headers.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this, popup1](const QPoint &p) { popup1(m_grid->viewport(), p); });
    m_searchBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_searchBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { m_searchBoxMenu->popup(m_searchBox->mapToGlobal(p)); });
}

// Nothing is moved here: the row stays a child of m_searchPanel until the caller puts it in
// another layout, and the dialog goes on using the same fields inside it. The same holds for the
// case buttons below.
QWidget *LookupDialog::takeSearchRow() { return m_searchRow; }
QWidget *LookupDialog::takeCaseModes() { return m_caseModes; }

void LookupDialog::setSearchPanel(QWidget *panel)
{
    // Position 0 is the tool bar; the grid, so far at 1, moves down to 2 and keeps its stretch.
    m_main->insertWidget(1, panel);
    // The designed size, widened when the search controls need more room
    // in the desktop's font.
    resize(size().expandedTo(QSize(panel->sizeHint().width(), 0)));
}

bool LookupDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the search box belongs to the box's own menu (search, then
    // the grid), not to the window's Enter (confirm); Enter with Shift, Ctrl
    // or Alt is no menu shortcut and only searches.
    if (watched == m_searchBox && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && isEnterKey(event)) {
        // Accepting the ShortcutOverride makes Qt send the key on as a normal KeyPress instead of
        // firing the window's OK action. The search runs on that KeyPress only, otherwise one
        // stroke would search twice.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            // The keypad's Enter carries KeypadModifier even when pressed alone. With that bit
            // masked out it counts as a plain Enter, while Shift+Enter still takes the other
            // branch.
            const auto modifiers = static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::KeypadModifier;
            if (modifiers == Qt::NoModifier)
                Localizar1Click();
            else
                B_LocalizaClick();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The common way to accept: the button, the window's Enter, a double click and a search that finds
// a single row all end here.
void LookupDialog::B_OKClick() { done(QDialog::Accepted); }
void LookupDialog::B_CancelaClick() { done(QDialog::Rejected); }

void LookupDialog::Localizar1Click()
{
    if (B_LocalizaClick())
        m_grid->setFocus();
}

void LookupDialog::gridDoubleClick() { B_OKClick(); }

// Throws rather than answer for a closed connection, so callers need to be ready for a
// SessionError.
const session::Backend &LookupDialog::backend() const
{
    if (!m_library.isOpen())
        throw session::SessionError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    return m_library.backend();
}

void LookupDialog::openRows() { m_rows->open(m_library.connection(), m_query.text(), m_binds); }

bool LookupDialog::reopenRows()
{
    WaitCursor wait;
    try {
        // The old rows go first, so that after a failure the grid does not show the previous
        // search's result under the new search text.
        m_rows->close();
        backend(); // a closed connection is the same kind of error
        openRows();
    } catch (const session::SessionError &e) {
        // The guard lives until the function returns, which is after the message is dismissed;
        // without this the hourglass would cover the message box.
        wait.restore();
        ui::showMessage(this, ui::MessageKind::Error, QStringLiteral("Erro"), e.message());
        return false;
    }
    // This call goes before goToFirstRow(), which looks for a visible column: any column hidden
    // later would not be taken into account.
    cdsMainAfterOpen();
    goToFirstRow();
    return true;
}

void LookupDialog::applyFilter()
{
    const QString column = m_searchFieldBox->currentText();
    const SearchFilter filter = searchFilter(backend(), column, m_dateFields.contains(column),
                                             m_operatorBox->currentText(), caseMode(), m_searchBox->text());
    // Both are replaced only after searchFilter() has returned. If it throws, the earlier filter
    // and its bind values stay in place and still match each other, as openRows() needs.
    m_query.setFilter(filter.item);
    m_binds = filter.binds;
}

bool LookupDialog::B_LocalizaClick()
{
    try {
        applyFilter();
    } catch (const session::SessionError &e) {
        ui::showMessage(this, ui::MessageKind::Error, QStringLiteral("Erro"), e.message());
        return false;
    }
    // reopenRows() has already shown its own error when it returns false. rowCheck() is then
    // skipped, since it would take the emptied rows for a search that found nothing.
    return reopenRows() && rowCheck();
}

// Decides what follows a search that ran. Two or more rows leave the dialog open on the first of
// them, a single row is accepted at once and closes the dialog. True comes back only for an empty
// result.
bool LookupDialog::rowCheck()
{
    const int n = m_rows->rowCount();
    if (n >= 2) {
        goToFirstRow();
        return false;
    }
    if (n == 1) {
        B_OKClick();
        return false;
    }
    return true;
}

void LookupDialog::goToFirstRow()
{
    if (m_rows->rowCount() == 0)
        return;
    int column = 0;
    // Stops at the first visible column, so the current cell is one the user can see: with columns
    // 0 and 1 hidden it is 2. When every column is hidden it ends on the last one.
    while (column < m_rows->columnCount() - 1 && m_grid->isColumnHidden(column))
        ++column;
    m_grid->setCurrentIndex(m_rows->index(0, column));
    m_grid->scrollToTop();
}

// Gives -1 when no row is current, as with an empty result, so callers must check before using it
// as an index.
int LookupDialog::currentRow() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LookupDialog::fillFieldList(const QStringList &names)
{
    // Kept for the whole use: a search that failed leaves no rows to ask.
    m_dateFields = m_rows->dateFieldNames();
    // applyFilter() looks up the entry's text in m_dateFields, so a date column is recognised only
    // if it is listed here under exactly the name the result set gives it.
    m_searchFieldBox->clear();
    m_searchFieldBox->addItems(names);
}

// Positions count from 1: in a list of three, 1 selects index 0 and 3 selects index 2, while 0 or
// 4 clears the selection.
void LookupDialog::selectEntry(QComboBox *list, int position)
{
    list->setCurrentIndex(position >= 1 && position <= list->count() ? position - 1 : -1);
}

// Switches the button, the panel and the F3 action together, so that no hidden search can be
// started by its shortcut. showEvent() reads m_wordSearch to choose between the search box and the
// grid for the first focus.
void LookupDialog::setWordSearch(bool on)
{
    m_searchButton->setVisible(on);
    m_searchPanel->setVisible(on);
    m_searchAction->setEnabled(on);
    m_wordSearch = on ? 1 : 0;
}

CaseMode LookupDialog::caseMode() const
{
    if (m_upperCaseButton->isChecked())
        return CaseMode::Upper;
    if (m_lowerCaseButton->isChecked())
        return CaseMode::Lower;
    return CaseMode::Exact;
}

void LookupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_wordSearch == 1) {
        m_searchBox->setFocus();
        m_searchBox->selectAll();
        // Activating the window may move the focus about once more, which
        // drops the selection: select again once the window is up.
        QTimer::singleShot(0, this, [this] {
            // By now the focus may be elsewhere, and then the text is left alone. With the dialog
            // as its context, the timer's call is dropped if the dialog is destroyed first.
            if (m_searchBox->hasFocus())
                m_searchBox->selectAll();
        });
    } else {
        m_grid->setFocus();
    }
}

} // namespace recall::lookup
