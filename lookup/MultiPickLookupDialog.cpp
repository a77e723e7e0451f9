/*
 * Runs a lookup in which the user ticks rows and gets back the displayed text of one column for
 * each. Open runs the caller's statement once to learn its fields, sets up the grid and search
 * lists, then shows the dialog modally; showing it starts the first search. Each search rebuilds
 * the statement from the caller's SQL, adds the text filter and the active-flag condition, and
 * reopens the rows. The caller's parameters serve a single use: they must be set before Open and
 * are reset when it ends, whether by confirmation, cancellation or exception.
 */
#include "MultiPickLookupDialog.h"
#include "ResultSet.h"
#include "session/Backend.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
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
    // A positive value draws a green tick, a negative one a blue tick with a filled square over
    // its lower right; zero leaves the box empty.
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

    // Qt sends a double click as release, double-click event, release. The double-click event is
    // consumed without a change, so the two releases do the toggling. Cells without the
    // user-checkable flag keep the standard behaviour.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const bool mouse = event->type() == QEvent::MouseButtonRelease
                           || event->type() == QEvent::MouseButtonDblClick;
        if (!mouse || !(model->flags(index) & Qt::ItemIsUserCheckable))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const auto *click = static_cast<QMouseEvent *>(event);
        // Another button, or a release outside the cell, changes nothing.
        if (click->button() != Qt::LeftButton || !option.rect.contains(click->position().toPoint()))
            return false;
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
    Panel1->setFixedHeight(57);
    auto *panel4 = new QWidget(Panel1);
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto *panel5 = new QWidget(panel4);
    panel5->setObjectName(QStringLiteral("Panel5"));
    panel5->setFixedHeight(35);
    auto *top = new QHBoxLayout(panel5);
    top->setContentsMargins(6, 4, 0, 0);
    top->addWidget(takeSearchRow());
    pnlAtivo = new QWidget(panel4);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setAccessibleName(QStringLiteral("Ativos"));
    // Set before the toggled signals are connected below, so building the dialog does not start a
    // search.
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    chkInativos->setAccessibleName(QStringLiteral("Inativos"));
    auto *boxes = new QHBoxLayout(pnlAtivo);
    boxes->setContentsMargins(6, 0, 0, 0);
    boxes->addWidget(chkAtivos);
    boxes->addSpacing(60);
    boxes->addWidget(chkInativos);
    boxes->addStretch();
    auto *left = new QVBoxLayout(panel4);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(panel5);
    left->addWidget(pnlAtivo);
    QWidget *panel3 = takeCaseModes();
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setMinimumWidth(87);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(panel4, 1);
    row->addWidget(panel3);
    setSearchPanel(Panel1);
    setTabOrder(Word_Search, chkAtivos);
    setTabOrder(chkAtivos, chkInativos);
    setTabOrder(chkInativos, RadioMaiuscula);

    pnlMultiplasSelecao = new QWidget(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFixedHeight(25);
    auto *marks = new QHBoxLayout(pnlMultiplasSelecao);
    marks->setContentsMargins(2, 0, 2, 0);
    marks->setSpacing(0);
    auto *all = markButton(pnlMultiplasSelecao, "b_SelecionarTodos", QStringLiteral("Selecionar Todos"), 1);
    auto *none = markButton(pnlMultiplasSelecao, "b_DesmarcarTodos", QStringLiteral("Desmarcar Todos"), 0);
    auto *invert = markButton(pnlMultiplasSelecao, "b_InverterSelecao", QStringLiteral("Inverter Seleção"), -1);
    for (QToolButton *b : {all, none, invert})
        marks->addWidget(b);
    marks->addStretch();
    mainLayout()->addWidget(pnlMultiplasSelecao);
    // Stays hidden until Open is called for a use with multiple selection.
    pnlMultiplasSelecao->hide();

    connect(all, &QToolButton::clicked, this, &TF_PesquisaGlobal7Report::b_SelecionarTodosClick);
    connect(none, &QToolButton::clicked, this, &TF_PesquisaGlobal7Report::b_DesmarcarTodosClick);
    connect(invert, &QToolButton::clicked, this, &TF_PesquisaGlobal7Report::b_InverterSelecaoClick);
    // Also a change made in code runs the handler, as a click does.
    connect(chkAtivos, &QCheckBox::toggled, this, &TF_PesquisaGlobal7Report::chkAtivosClick);
    connect(chkInativos, &QCheckBox::toggled, this, &TF_PesquisaGlobal7Report::chkInativosClick);
    grid->horizontalHeader()->setMinimumSectionSize(20);
    // The view does not take ownership of a delegate, so the grid is also made its parent to get
    // it freed.
    grid->setItemDelegate(new MarkCellDelegate(grid));
}

TF_PesquisaGlobal7Report::~TF_PesquisaGlobal7Report() = default;

// Starts the statement afresh from the caller's SQL. The bound values go with the old filter,
// since they belong to a condition the new frame no longer holds. Throws when the connection is
// closed, so callers run it inside a try block.
void TF_PesquisaGlobal7Report::buildFrame()
{
    query.build(backend().statement(u"lookup_multi_frame"), parametrosPesquisa.Sql);
    m_binds.clear();
}

// Returns no value when the user cancels, and otherwise the texts picked. The list can be empty
// after a confirmation, when several rows were found and none was marked, so callers must tell the
// two cases apart. Errors raised while preparing the use reach the caller as exceptions, after the
// parameters are reset and the rows closed.
std::optional<QStringList> TF_PesquisaGlobal7Report::Open()
{
    try {
        TParametrosPesquisa &p = parametrosPesquisa;
        const bool multi = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());

        cdsMain->close();
        buildFrame();
        openRows();
        const QStringList fields = cdsMain->fieldNames();
        // Without multiple selection the mark column's place is not available: 11 columns fit with
        // marks, 10 without. A wider statement is refused before the dialog is shown.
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
                // Keeps the spelling the result uses, not the caller's, because the name is later
                // put in double quotes, where case can matter to the server. The field is left out
                // of the search list, as the check boxes filter on it.
                m_activeField = name;
                continue;
            }
            if (multi && upper == markFieldName())
                markEntry = name;
            entries << name;
        }
        // Counted while the mark field is still in the list: SEL and three data fields make 4, so
        // columns are sized to content, while three fields without a mark share the width.
        m_sizeToContent = entries.size() > 3;
        // Has to run after m_activeField and m_sizeToContent are set for this statement, since it
        // reads both.
        cdsMainAfterOpen();
        entries.removeOne(markEntry);
        fillFieldList(entries);
        // Positions count from 1. Text that is not a number converts to 0, which is out of range
        // and selects nothing.
        selectEntry(ComboBox1, p.DefaultField.toInt());
        selectEntry(ComboBox2, p.DefaultOperator.toInt());
        goToFirstRow();

        std::optional<QStringList> picked;
        if (exec() == QDialog::Accepted) {
            QStringList list;
            if (multi) {
                // ResultField does not count the mark column, which is taken to be the statement's
                // first: with ResultField 2 the text comes from column 3.
                const int column = ResultField + 1;
                // A single row is returned whether it is marked or not; with more rows only the
                // marked ones count.
                if (cdsMain->rowCount() == 1) {
                    list << cdsMain->displayText(0, column);
                } else {
                    for (int row = 0; row < cdsMain->rowCount(); ++row)
                        if (cdsMain->isMarked(row))
                            list << cdsMain->displayText(row, column);
                }
            } else {
                list << cdsMain->displayText(currentRow(), ResultField);
            }
            parametrosPesquisa = resetParameters();
            picked = list;
        }
        cdsMain->close();
        return picked;
    } catch (...) {
        // A failed use must not leave its parameters or open rows to the next caller.
        parametrosPesquisa = resetParameters();
        cdsMain->close();
        throw;
    }
}

// Applies the layout to the columns of the rows just opened. An index of -1 means the statement
// has no mark or no active-flag column.
void TF_PesquisaGlobal7Report::cdsMainAfterOpen()
{
    const QStringList &fields = cdsMain->fieldNames();
    int mark = -1, active = -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (!m_activeField.isEmpty() && fields[i] == m_activeField)
            active = i;
        else if (parametrosPesquisa.utilizaMultiplasSelecao && mark < 0 && fields[i].toUpper() == markFieldName())
            mark = i;
    }
    cdsMain->setMarkColumn(mark);
    // Open gets here before the dialog is on screen, when isVisible() would still be false;
    // isHidden() tells whether the panel itself was hidden.
    cdsMain->setActiveFlagColumn(active, !pnlAtivo->isHidden());
    for (int i = 0; i < fields.size(); ++i)
        grid->setColumnHidden(i, i == active);
    // Beyond three field-list entries (the mark counted) each column takes
    // the width of its content; fewer share the grid's width.
    QHeaderView *titles = grid->horizontalHeader();
    titles->setSectionResizeMode(m_sizeToContent ? QHeaderView::Interactive : QHeaderView::Stretch);
    if (m_sizeToContent)
        grid->resizeColumnsToContents();
    if (mark >= 0) {
        // Only the visual position changes. Column indexes still follow the statement, so reading
        // cells by column is not affected.
        titles->moveSection(titles->visualIndex(mark), 0); // the check boxes come first
        // Must follow the general resize mode set above, which applies to all sections and would
        // undo the fixed width.
        titles->setSectionResizeMode(mark, QHeaderView::Fixed);
        grid->setColumnWidth(mark, 41);
    }
    // Only the first data column is widened: at 32 pixels it becomes 50, and the loop then ends.
    for (int i = 0; i < fields.size(); ++i) {
        if (i != mark && i != active) {
            if (m_sizeToContent && grid->columnWidth(i) < 50)
                grid->setColumnWidth(i, 50);
            break;
        }
    }
}

void TF_PesquisaGlobal7Report::showEvent(QShowEvent *event)
{
    // While this is set, a search that finds one row does not confirm it, so the dialog does not
    // end as it opens.
    m_showing = true;
    vAtualizandoCheck = false;
    // Ticking this box before clearing the other matters: if the last use left only chkInativos
    // ticked, the reverse order would pass through a state with both clear, and the search run by
    // the toggled signal would show the message asking for one.
    chkAtivos->setChecked(true);
    chkInativos->setChecked(false);
    LookupDialog::showEvent(event); // the focus into the search box
    // Called explicitly because the boxes emit no signal when they already have these states.
    B_LocalizaClick();
    m_showing = false;
}

// Accepting, rejecting and closing the dialog all end here. On acceptance the parameters are left
// for Open, which resets them after collecting the rows.
void TF_PesquisaGlobal7Report::done(int result)
{
    if (result != QDialog::Accepted)
        parametrosPesquisa = resetParameters();
    LookupDialog::done(result);
}

bool TF_PesquisaGlobal7Report::B_LocalizaClick()
{
    const bool activeFilter = !pnlAtivo->isHidden();
    if (activeFilter && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::showMessage(this, ui::MessageKind::Information, windowTitle(),
                        QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return false;
    }
    try {
        // Has to come before applyFilter, as it also clears the bound values.
        buildFrame(); // drops the previous filter and active-flag item
        applyFilter();
        if (activeFilter) {
            if (m_activeField.isEmpty())
                throw session::SessionError(QStringLiteral("A coluna %1 não existe no resultado da pesquisa.")
                                                .arg(parametrosPesquisa.nomeCampoAtivo));
            QString item;
            // Only chkAtivos ticked gives a condition such as AND "ATIVO" = 1, only chkInativos
            // the same with 0. With both ticked the item stays empty and rows of either state are
            // returned.
            if (chkAtivos->isChecked() != chkInativos->isChecked())
                item = QStringLiteral(" AND %1 = %2 ")
                           .arg(quotedIdentifier(m_activeField),
                                chkAtivos->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            // The markers are SQL comments, so this text, though placed after the ORDER BY marker,
            // continues the condition written in the WHERE section.
            query.setOrderSection({item});
        }
    } catch (const session::SessionError &e) {
        cdsMain->close();
        ui::showMessage(this, ui::MessageKind::Error, QStringLiteral("Erro"), e.message());
        return false;
    }
    if (!reopenRows())
        return false;
    // A search started by a check box stops here, so narrowing the list to one row does not
    // confirm it.
    if (cdsMain->rowCount() == 0 || vAtualizandoCheck)
        return true;
    if (m_showing) { // the first search never ends the dialog
        goToFirstRow();
        return cdsMain->rowCount() < 2;
    }
    return rowCheck();
}

void TF_PesquisaGlobal7Report::gridDoubleClick()
{
    const int row = currentRow();
    if (cdsMain->rowCount() == 0 || row < 0)
        return;
    // Sets the mark instead of toggling it, so the double-clicked row is returned along with those
    // marked before.
    if (parametrosPesquisa.utilizaMultiplasSelecao)
        cdsMain->setMark(row, true);
    B_OKClick();
}

void TF_PesquisaGlobal7Report::setMarks(int how)
{
    // The current cell is saved and put back, so the user keeps their place in the grid.
    const QModelIndex current = grid->currentIndex();
    cdsMain->setAllMarks(how);
    grid->setCurrentIndex(current);
}

void TF_PesquisaGlobal7Report::b_SelecionarTodosClick() { setMarks(1); }
void TF_PesquisaGlobal7Report::b_DesmarcarTodosClick() { setMarks(0); }
void TF_PesquisaGlobal7Report::b_InverterSelecaoClick() { setMarks(-1); }

void TF_PesquisaGlobal7Report::filterBoxClicked()
{
    // The flag covers just this search; the next one started by the user may again confirm a
    // single row.
    vAtualizandoCheck = true;
    B_LocalizaClick();
    vAtualizandoCheck = false;
}

void TF_PesquisaGlobal7Report::chkAtivosClick() { filterBoxClicked(); }
void TF_PesquisaGlobal7Report::chkInativosClick() { filterBoxClicked(); }

} // namespace recall::lookup
