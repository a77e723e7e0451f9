/*
 * Runs the lookup described by parametrosPesquisa and returns the display text of the picked rows,
 * or nullopt after a cancel. Open() first runs the bare statement to learn its columns, sets up
 * grid and lists from them and enters exec(); showEvent() then resets the filter boxes and
 * B_LocalizaClick() searches with the typed text and the active-flag condition. m_showing and
 * m_updatingChecks tell that shared search what started it, since the first search and a changed
 * filter box must not go on to rowCheck(). The parameters serve one use: Open() or done() resets
 * them however the dialog ends.
 */
#include "TF_PesquisaGlobal7Report.h"
#include "ResultSet.h"
#include "session/Backend.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace recall::lookup {

namespace {

// Every column of the statement is bound to one of the grid's columns by
// position: the mark column, nine data columns and the active flag.
constexpr int gridColumns = 11;

QString markFieldName() { return QStringLiteral("SEL"); }

// A small picture for a mark button: a box, ticked, empty or half ticked.
QIcon markIcon(int how)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(10, 36, 106), 1.2));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    // Positive draws a green tick, 0 leaves the box empty, and negative draws a blue tick with a
    // filled square over its lower right corner.
    if (how != 0) {
        p.setPen(QPen(how > 0 ? QColor(0, 110, 0) : QColor(10, 36, 106), 2));
        p.drawLine(QPointF(4, 8), QPointF(7, 11));
        p.drawLine(QPointF(7, 11), QPointF(12, 4));
        if (how < 0)
            p.fillRect(QRectF(8.5, 8.5, 5, 5), QColor(10, 36, 106));
    }
    return QIcon(pm);
}

QToolButton *markButton(QWidget *parent, const char *name, const QString &hint, int how)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setIcon(markIcon(how));
    b->setAutoRaise(true);
    b->setFixedSize(28, 27);
    return b;
}

// A click anywhere in a mark cell toggles its mark, not only one on the
// tick box itself; a double click there toggles twice, as on the box.
class MarkCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const bool mouse = event->type() == QEvent::MouseButtonRelease
                           || event->type() == QEvent::MouseButtonDblClick;
        if (!mouse || !(model->flags(index) & Qt::ItemIsUserCheckable))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const auto *click = static_cast<QMouseEvent *>(event);
        if (click->button() != Qt::LeftButton || !option.rect.contains(click->position().toPoint()))
            return false;
        // Qt delivers a double click as release, double click, release. The two releases do the
        // toggling, so this event is only consumed; a third toggle here would leave the mark
        // changed.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        const bool marked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, int(marked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
    }
};

} // namespace

TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(session::GlobalLibrary &library, QWidget *parent)
    : LookupDialog(library, QStringLiteral("F_PesquisaGlobal7Report"), QStringLiteral("cxGrid1"), QSize(526, 380),
                   parent)
{
    // Search panel: column, operator and text on the top row (Panel5), the
    // filter boxes below (pnlAtivo), the case modes at the right (Panel3).
    m_searchPanel->setFixedHeight(57);
    auto *panel4 = new QWidget(m_searchPanel);
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto *panel5 = new QWidget(panel4);
    panel5->setObjectName(QStringLiteral("Panel5"));
    panel5->setFixedHeight(35);
    auto *top = new QHBoxLayout(panel5);
    top->setContentsMargins(6, 4, 0, 0);
    top->addWidget(takeSearchRow());
    m_activePanel = new QWidget(panel4);
    m_activePanel->setObjectName(QStringLiteral("pnlAtivo"));
    m_activeBox = new QCheckBox(QStringLiteral("Ativos"), m_activePanel);
    m_activeBox->setObjectName(QStringLiteral("chkAtivos"));
    m_activeBox->setAccessibleName(QStringLiteral("Ativos"));
    // Set before the toggled signal is connected below, so building the dialog starts no search.
    m_activeBox->setChecked(true);
    m_inactiveBox = new QCheckBox(QStringLiteral("Inativos"), m_activePanel);
    m_inactiveBox->setObjectName(QStringLiteral("chkInativos"));
    m_inactiveBox->setAccessibleName(QStringLiteral("Inativos"));
    auto *boxes = new QHBoxLayout(m_activePanel);
    boxes->setContentsMargins(6, 0, 0, 0);
    boxes->addWidget(m_activeBox);
    boxes->addSpacing(60);
    boxes->addWidget(m_inactiveBox);
    boxes->addStretch();
    auto *left = new QVBoxLayout(panel4);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(panel5);
    left->addWidget(m_activePanel);
    QWidget *panel3 = takeCaseModes();
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setMinimumWidth(87);
    auto *row = new QHBoxLayout(m_searchPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(panel4, 1);
    row->addWidget(panel3);
    setSearchPanel(m_searchPanel);
    setTabOrder(m_searchBox, m_activeBox);
    setTabOrder(m_activeBox, m_inactiveBox);
    setTabOrder(m_inactiveBox, m_upperCaseButton);

    m_markPanel = new QWidget(this);
    m_markPanel->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    m_markPanel->setFixedHeight(25);
    auto *marks = new QHBoxLayout(m_markPanel);
    marks->setContentsMargins(2, 0, 2, 0);
    marks->setSpacing(0);
    auto *all = markButton(m_markPanel, "b_SelecionarTodos", QStringLiteral("Selecionar Todos"), 1);
    auto *none = markButton(m_markPanel, "b_DesmarcarTodos", QStringLiteral("Desmarcar Todos"), 0);
    auto *invert = markButton(m_markPanel, "b_InverterSelecao", QStringLiteral("Inverter Seleção"), -1);
    for (QToolButton *b : {all, none, invert})
        marks->addWidget(b);
    marks->addStretch();
    mainLayout()->addWidget(m_markPanel);
    m_markPanel->hide();

    // Marking every row a search shows is one key as well: Ctrl+M, free in
    // the search box and the grid alike.
    m_markAllAction = new QAction(QStringLiteral("Marcar todos os mostrados"), this);
    m_markAllAction->setObjectName(QStringLiteral("MarcarTodos1"));
    m_markAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    m_markAllAction->setEnabled(false);
    addAction(m_markAllAction);
    all->setToolTip(QStringLiteral("Selecionar Todos (Ctrl+M)"));
    connect(m_markAllAction, &QAction::triggered, this, &TF_PesquisaGlobal7Report::b_SelecionarTodosClick);
    connect(all, &QToolButton::clicked, this, &TF_PesquisaGlobal7Report::b_SelecionarTodosClick);
    connect(none, &QToolButton::clicked, this, &TF_PesquisaGlobal7Report::b_DesmarcarTodosClick);
    connect(invert, &QToolButton::clicked, this, &TF_PesquisaGlobal7Report::b_InverterSelecaoClick);
    // Also a change made in code runs the handler, as a click does.
    connect(m_activeBox, &QCheckBox::toggled, this, &TF_PesquisaGlobal7Report::chkAtivosClick);
    connect(m_inactiveBox, &QCheckBox::toggled, this, &TF_PesquisaGlobal7Report::chkInativosClick);
    m_grid->horizontalHeader()->setMinimumSectionSize(20);
    // A view does not take ownership of its delegate, so the grid is made the parent and frees it.
    m_grid->setItemDelegate(new MarkCellDelegate(m_grid));
}

TF_PesquisaGlobal7Report::~TF_PesquisaGlobal7Report() = default;

void TF_PesquisaGlobal7Report::buildFrame()
{
    m_query.build(backend().statement(u"lookup_multi_frame"), parametrosPesquisa.Sql);
    // The rebuilt frame has no filter yet, so values bound for the previous one must not stay.
    m_binds.clear();
}

std::optional<QStringList> TF_PesquisaGlobal7Report::Open()
{
    try {
        TParametrosPesquisa &p = parametrosPesquisa;
        const bool multi = p.utilizaMultiplasSelecao;
        m_markPanel->setVisible(multi);
        m_markAllAction->setEnabled(multi);
        // A caller that names no flag field gets ATIVO when those letters occur anywhere in the
        // statement, in either case. The panel's visibility derived from it is what
        // B_LocalizaClick() and cdsMainAfterOpen() read later.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        m_activePanel->setVisible(!p.nomeCampoAtivo.isEmpty());

        m_rows->close();
        buildFrame();
        openRows();
        const QStringList fields = m_rows->fieldNames();
        // Without multi-pick there is no mark column, so the limit is 10 instead of 11. The count
        // is known only once the statement has run; the throw passes through the catch below,
        // which closes the rows.
        const int limit = multi ? gridColumns : gridColumns - 1;
        if (fields.size() > limit)
            throw session::SessionError(
                QStringLiteral("A instrução da pesquisa devolve %1 colunas; a grade comporta no máximo %2.")
                    .arg(fields.size())
                    .arg(limit));
        setWordSearch(true);

        m_activeField.clear();
        QStringList entries;
        QString markEntry;
        for (const QString &name : fields) {
            const QString upper = name.toUpper();
            if (!p.nomeCampoAtivo.isEmpty() && upper == p.nomeCampoAtivo.toUpper()) {
                // The result's own spelling is kept, not the caller's, because it is later quoted
                // as an identifier, where letter case can matter. The flag column gets no list
                // entry.
                m_activeField = name;
                continue;
            }
            if (multi && upper == markFieldName())
                markEntry = name;
            entries << name;
        }
        // Counted before the mark entry is removed: SEL plus three fields makes 4 and sizes by
        // content, three fields alone make 3 and share the width. cdsMainAfterOpen() reads this
        // and m_activeField, so both are set before it runs.
        m_sizeToContent = entries.size() > 3;
        cdsMainAfterOpen();
        entries.removeOne(markEntry);
        fillFieldList(entries);
        // Both defaults are text, and toInt() gives 0 for anything that is not a number. The field
        // position counts the shortened list, without the flag and mark columns.
        selectEntry(m_searchFieldBox, p.DefaultField.toInt());
        selectEntry(m_operatorBox, p.DefaultOperator.toInt());
        goToFirstRow();

        std::optional<QStringList> picked;
        if (exec() == QDialog::Accepted) {
            QStringList list;
            if (multi) {
                // ResultField counts from 0 over the data columns. In multi-pick the mark column
                // is taken to stand first in the result, so ResultField 0 reads column 1, while a
                // single pick reads column 0.
                const int column = ResultField + 1;
                // A lone row counts as picked even without a mark.
                if (m_rows->rowCount() == 1) {
                    list << m_rows->displayText(0, column);
                } else {
                    for (int row = 0; row < m_rows->rowCount(); ++row)
                        if (m_rows->isMarked(row))
                            list << m_rows->displayText(row, column);
                }
            } else {
                list << m_rows->displayText(currentRow(), ResultField);
            }
            parametrosPesquisa = resetParameters();
            picked = list;
        }
        m_rows->close();
        return picked;
    } catch (...) {
        // A failed request must not stay behind for the next caller; the exception itself goes on
        // unchanged.
        parametrosPesquisa = resetParameters();
        m_rows->close();
        throw;
    }
}

void TF_PesquisaGlobal7Report::cdsMainAfterOpen()
{
    const QStringList &fields = m_rows->fieldNames();
    int mark = -1, active = -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (!m_activeField.isEmpty() && fields[i] == m_activeField)
            active = i;
        else if (parametrosPesquisa.utilizaMultiplasSelecao && mark < 0 && fields[i].toUpper() == markFieldName())
            mark = i;
    }
    // ResultSet::close() sets both columns back to -1, so they must be given again after an open.
    m_rows->setMarkColumn(mark);
    // isHidden() reflects the explicit setVisible() in Open(); isVisible() would still be false
    // while the dialog itself is not shown.
    m_rows->setActiveFlagColumn(active, !m_activePanel->isHidden());
    for (int i = 0; i < fields.size(); ++i)
        m_grid->setColumnHidden(i, i == active);
    // Beyond three field-list entries (the mark counted) each column takes
    // the width of its content; fewer share the grid's width.
    QHeaderView *titles = m_grid->horizontalHeader();
    titles->setSectionResizeMode(m_sizeToContent ? QHeaderView::Interactive : QHeaderView::Stretch);
    if (m_sizeToContent)
        m_grid->resizeColumnsToContents();
    if (mark >= 0) {
        // Only the visual position moves; the logical column stays, so value(), setMark() and
        // ResultField are not shifted.
        titles->moveSection(titles->visualIndex(mark), 0); // the check boxes come first
        // Has to follow the call above that sets one mode for all sections, which would otherwise
        // overwrite it.
        titles->setSectionResizeMode(mark, QHeaderView::Fixed);
        m_grid->setColumnWidth(mark, 41);
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (i != mark && i != active) {
            // The minimum width of 50 applies to the first data column alone; the loop ends there.
            if (m_sizeToContent && m_grid->columnWidth(i) < 50)
                m_grid->setColumnWidth(i, 50);
            break;
        }
    }
}

void TF_PesquisaGlobal7Report::showEvent(QShowEvent *event)
{
    // Raised before the boxes change, because a changed box already searches through its toggled
    // signal.
    m_showing = true;
    m_updatingChecks = false;
    // Ticked before the other box is cleared: starting from Inativos alone, the reverse order
    // would pass through both boxes clear and bring up the message that one is required.
    m_activeBox->setChecked(true);
    m_inactiveBox->setChecked(false);
    LookupDialog::showEvent(event); // the focus into the search box
    B_LocalizaClick();
    m_showing = false;
}

void TF_PesquisaGlobal7Report::done(int result)
{
    // Escape and the window's close button arrive here too. After an accept, Open() does the reset
    // itself once it has read the picks.
    if (result != QDialog::Accepted)
        parametrosPesquisa = resetParameters();
    LookupDialog::done(result);
}

bool TF_PesquisaGlobal7Report::B_LocalizaClick()
{
    const bool activeFilter = !m_activePanel->isHidden();
    // Returns before the query is touched, so the rows of the last search stay on view.
    if (activeFilter && !m_activeBox->isChecked() && !m_inactiveBox->isChecked()) {
        ui::showMessage(this, ui::MessageKind::Information, windowTitle(),
                        QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return false;
    }
    try {
        buildFrame(); // drops the previous filter and active-flag item
        applyFilter();
        if (activeFilter) {
            if (m_activeField.isEmpty())
                throw session::SessionError(QStringLiteral("A coluna %1 não existe no resultado da pesquisa.")
                                                .arg(parametrosPesquisa.nomeCampoAtivo));
            QString item;
            // One box alone gives a condition: the flag field = 1 for Ativos, = 0 for Inativos.
            // Both ticked leave the item empty, so no flag value is excluded. The leading AND
            // relies on a WHERE before it in the statement.
            if (m_activeBox->isChecked() != m_inactiveBox->isChecked())
                item = QStringLiteral(" AND %1 = %2 ")
                           .arg(quotedIdentifier(m_activeField),
                                m_activeBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            // Here the order section carries that condition, not a sort.
            m_query.setOrderSection({item});
        }
    } catch (const session::SessionError &e) {
        m_rows->close();
        ui::showMessage(this, ui::MessageKind::Error, QStringLiteral("Erro"), e.message());
        return false;
    }
    if (!reopenRows())
        return false;
    // An empty result has no row to go to, and a changed filter box only refreshes the rows.
    if (m_rows->rowCount() == 0 || m_updatingChecks)
        return true;
    if (m_showing) { // the first search never ends the dialog
        goToFirstRow();
        return m_rows->rowCount() < 2;
    }
    return rowCheck();
}

void TF_PesquisaGlobal7Report::gridDoubleClick()
{
    const int row = currentRow();
    if (m_rows->rowCount() == 0 || row < 0)
        return;
    // Marked first, so that confirming returns this row along with those already marked.
    if (parametrosPesquisa.utilizaMultiplasSelecao)
        m_rows->setMark(row, true);
    B_OKClick();
}

void TF_PesquisaGlobal7Report::setMarks(int how)
{
    const QModelIndex current = m_grid->currentIndex();
    m_rows->setAllMarks(how);
    m_grid->setCurrentIndex(current);
}

void TF_PesquisaGlobal7Report::b_SelecionarTodosClick() { setMarks(1); }
void TF_PesquisaGlobal7Report::b_DesmarcarTodosClick() { setMarks(0); }
void TF_PesquisaGlobal7Report::b_InverterSelecaoClick() { setMarks(-1); }

void TF_PesquisaGlobal7Report::filterBoxClicked()
{
    // Held only during this search; left on, it would keep later searches from reaching
    // rowCheck().
    m_updatingChecks = true;
    B_LocalizaClick();
    m_updatingChecks = false;
}

void TF_PesquisaGlobal7Report::chkAtivosClick() { filterBoxClicked(); }
void TF_PesquisaGlobal7Report::chkInativosClick() { filterBoxClicked(); }

} // namespace recall::lookup
