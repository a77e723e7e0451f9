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
    void restore()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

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
    buildToolBar();
    buildSearchControls();
    buildGrid(gridName);
    buildMenus();
}

LookupDialog::~LookupDialog() = default;

void LookupDialog::buildToolBar()
{
    Panel_ToolBar = new QWidget(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette white = Panel_ToolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(white);
    Panel_ToolBar->setFixedHeight(37);

    B_OK = toolButton(Panel_ToolBar, "B_OK", QStringLiteral("&OK"));
    QFont bold = B_OK->font();
    bold.setBold(true);
    B_OK->setFont(bold);
    QPalette navy = B_OK->palette();
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    B_OK->setPalette(navy);
    B_Cancela = toolButton(Panel_ToolBar, "B_Cancela", QStringLiteral("&Cancela"));
    B_Localiza = toolButton(Panel_ToolBar, "B_Localiza", QStringLiteral("&Localizar"));
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    B_Tabela = toolButton(Panel_ToolBar, "B_Tabela", QStringLiteral("&Tabela"));
    B_Tabela->hide();

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->setSpacing(2);
    for (QToolButton *b : {B_OK, B_Cancela, B_Localiza, B_Tabela})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *bevel = new QFrame(Panel_ToolBar);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto *column = new QVBoxLayout(Panel_ToolBar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(buttons, 1);
    column->addWidget(bevel);
    m_main->addWidget(Panel_ToolBar);

    connect(B_OK, &QToolButton::clicked, this, &LookupDialog::B_OKClick);
    connect(B_Cancela, &QToolButton::clicked, this, &LookupDialog::B_CancelaClick);
    connect(B_Localiza, &QToolButton::clicked, this, [this] { B_LocalizaClick(); });
}

void LookupDialog::buildSearchControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    m_searchRow = new QWidget(Panel1);
    ComboBox1 = new QComboBox(m_searchRow);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setAccessibleName(QStringLiteral("Coluna"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(m_searchRow);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setAccessibleName(QStringLiteral("Operador"));
    ComboBox2->addItems(searchOperators());
    // As wide as its longest operator, so none is cut short in a larger font.
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox2->setMinimumWidth(std::max(81, ComboBox2->sizeHint().width()));
    Word_Search = new QLineEdit(m_searchRow);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setAccessibleName(QStringLiteral("Pesquisa"));
    Word_Search->setFixedWidth(196);
    auto *row = new QHBoxLayout(m_searchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(ComboBox1);
    row->addWidget(ComboBox2);
    row->addWidget(Word_Search);
    row->addStretch();

    m_caseModes = new QWidget(Panel1);
    RadioMaiuscula = radio(m_caseModes, "RadioMaiuscula", QStringLiteral("&Maiúsculas"));
    RadioMinuscula = radio(m_caseModes, "RadioMinuscula", QStringLiteral("Mi&núsculas"));
    RadioIdentico = radio(m_caseModes, "RadioIdentico", QStringLiteral("&Idêntico"));
    RadioMaiuscula->setChecked(true);
    auto *stack = new QVBoxLayout(m_caseModes);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (QRadioButton *r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        stack->addWidget(r);

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, RadioMinuscula);
    setTabOrder(RadioMinuscula, RadioIdentico);

    connect(Word_Search, &QLineEdit::textChanged, this,
            [this](const QString &text) { B_Localiza->setEnabled(!text.isEmpty()); });
    Word_Search->installEventFilter(this);
}

void LookupDialog::buildGrid(const QString &gridName)
{
    cdsMain = new ResultSet(this);
    cdsMain->setObjectName(QStringLiteral("cdsMain"));
    grid = new QTableView(this);
    grid->setObjectName(gridName);
    grid->setAccessibleName(QStringLiteral("Registros"));
    grid->setModel(cdsMain);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setTabKeyNavigation(false);
    QHeaderView *titles = grid->horizontalHeader();
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    // Sizing to content looks at this many rows, not at all of a large result.
    titles->setResizeContentsPrecision(200);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->setMinimumWidth(14);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The current row: white on dark blue, whether or not the grid has the focus.
    QPalette colours = grid->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, QColor(10, 36, 106));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    grid->setPalette(colours);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    setTabOrder(RadioIdentico, grid);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, cdsMain,
            [this](const QModelIndex &current) { cdsMain->setCurrentRow(current.row()); });
    connect(grid, &QTableView::doubleClicked, this, [this] { gridDoubleClick(); });
    m_main->addWidget(grid, 1);
}

void LookupDialog::buildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addAction(QStringLiteral("&Localizar"));
    Pesquisar1->setObjectName(QStringLiteral("Pesquisar1"));
    Pesquisar1->setShortcut(Qt::Key_F3);
    PopupMenu1->addSeparator();
    OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
    OK1->setObjectName(QStringLiteral("OK1"));
    OK1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
    Cancela1->setObjectName(QStringLiteral("Cancela1"));
    Cancela1->setShortcut(Qt::Key_Escape);
    // Window-wide shortcuts: the actions belong to the window as well.
    addActions({Pesquisar1, OK1, Cancela1});
    connect(Pesquisar1, &QAction::triggered, this, [this] { B_LocalizaClick(); });
    connect(OK1, &QAction::triggered, this, &LookupDialog::B_OKClick);
    connect(Cancela1, &QAction::triggered, this, &LookupDialog::B_CancelaClick);

    PopupMenu2 = new QMenu(Word_Search);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addAction(QStringLiteral("Localizar"));
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    // Shown beside the item; the search box's event filter serves the key,
    // so it never competes with the window's Enter.
    Localizar1->setShortcut(Qt::Key_Return);
    Localizar1->setShortcutContext(Qt::WidgetShortcut);
    connect(Localizar1, &QAction::triggered, this, &LookupDialog::Localizar1Click);

    setContextMenuPolicy(Qt::CustomContextMenu);
    const auto popup1 = [this](QWidget *w, const QPoint &pos) { PopupMenu1->popup(w->mapToGlobal(pos)); };
    connect(this, &QWidget::customContextMenuRequested, this, [this, popup1](const QPoint &p) { popup1(this, p); });
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, popup1](const QPoint &p) { popup1(grid->viewport(), p); });
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2->popup(Word_Search->mapToGlobal(p)); });
}

QWidget *LookupDialog::takeSearchRow() { return m_searchRow; }
QWidget *LookupDialog::takeCaseModes() { return m_caseModes; }

void LookupDialog::setSearchPanel(QWidget *panel)
{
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
    if (watched == Word_Search && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && isEnterKey(event)) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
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

void LookupDialog::B_OKClick() { done(QDialog::Accepted); }
void LookupDialog::B_CancelaClick() { done(QDialog::Rejected); }

void LookupDialog::Localizar1Click()
{
    if (B_LocalizaClick())
        grid->setFocus();
}

void LookupDialog::gridDoubleClick() { B_OKClick(); }

const session::Backend &LookupDialog::backend() const
{
    if (!m_library.isOpen())
        throw session::SessionError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    return m_library.backend();
}

void LookupDialog::openRows() { cdsMain->open(m_library.connection(), query.text(), m_binds); }

bool LookupDialog::reopenRows()
{
    WaitCursor wait;
    try {
        cdsMain->close();
        backend(); // a closed connection is the same kind of error
        openRows();
    } catch (const session::SessionError &e) {
        wait.restore();
        ui::showMessage(this, ui::MessageKind::Error, QStringLiteral("Erro"), e.message());
        return false;
    }
    cdsMainAfterOpen();
    goToFirstRow();
    return true;
}

void LookupDialog::applyFilter()
{
    const QString column = ComboBox1->currentText();
    const SearchFilter filter = searchFilter(backend(), column, m_dateFields.contains(column),
                                             ComboBox2->currentText(), caseMode(), Word_Search->text());
    query.setFilter(filter.item);
    m_binds = {{searchParameter(), filter.value}};
}

bool LookupDialog::B_LocalizaClick()
{
    try {
        applyFilter();
    } catch (const session::SessionError &e) {
        ui::showMessage(this, ui::MessageKind::Error, QStringLiteral("Erro"), e.message());
        return false;
    }
    return reopenRows() && rowCheck();
}

bool LookupDialog::rowCheck()
{
    const int n = cdsMain->rowCount();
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
    if (cdsMain->rowCount() == 0)
        return;
    int column = 0;
    while (column < cdsMain->columnCount() - 1 && grid->isColumnHidden(column))
        ++column;
    grid->setCurrentIndex(cdsMain->index(0, column));
    grid->scrollToTop();
}

int LookupDialog::currentRow() const
{
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LookupDialog::fillFieldList(const QStringList &names)
{
    // Kept for the whole use: a search that failed leaves no rows to ask.
    m_dateFields = cdsMain->dateFieldNames();
    ComboBox1->clear();
    ComboBox1->addItems(names);
}

void LookupDialog::selectEntry(QComboBox *list, int position)
{
    list->setCurrentIndex(position >= 1 && position <= list->count() ? position - 1 : -1);
}

void LookupDialog::setWordSearch(bool on)
{
    B_Localiza->setVisible(on);
    Panel1->setVisible(on);
    Pesquisar1->setEnabled(on);
    m_wordSearch = on ? 1 : 0;
}

CaseMode LookupDialog::caseMode() const
{
    if (RadioMaiuscula->isChecked())
        return CaseMode::Upper;
    if (RadioMinuscula->isChecked())
        return CaseMode::Lower;
    return CaseMode::Exact;
}

void LookupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_wordSearch == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
        // Activating the window may move the focus about once more, which
        // drops the selection: select again once the window is up.
        QTimer::singleShot(0, this, [this] {
            if (Word_Search->hasFocus())
                Word_Search->selectAll();
        });
    } else {
        grid->setFocus();
    }
}

} // namespace recall::lookup
