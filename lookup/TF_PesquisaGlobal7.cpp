/*
 * Lets the user pick one row from a caller's SELECT and hands back a single field of it. Open()
 * drives one use from start to end: query, rows, grid, search lists, exec(), result, close.
 * Loading comes before any of the display work, because the grid and the field list are both set
 * up from the names of the loaded columns. Later clicks on a title change the sort order alone and
 * reload.
 */
#include "TF_PesquisaGlobal7.h"
#include "ResultSet.h"
#include "session/Backend.h"
#include "session/SessionError.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>

namespace recall::lookup {

namespace {

bool isRowId(const QString &fieldName) { return fieldName.toUpper() == QLatin1String("ROWID"); }

} // namespace

TF_PesquisaGlobal7::TF_PesquisaGlobal7(session::GlobalLibrary &library, QWidget *parent)
    : LookupDialog(library, QStringLiteral("F_PesquisaGlobal7"), QStringLiteral("DBGrid1"), QSize(506, 360), parent)
{
    m_searchPanel->setFixedHeight(54);
    auto *row = new QHBoxLayout(m_searchPanel);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(takeSearchRow(), 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(takeCaseModes());
    setSearchPanel(m_searchPanel);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TF_PesquisaGlobal7::DBGrid1TitleClick);
}

TF_PesquisaGlobal7::~TF_PesquisaGlobal7() = default;

QVariant TF_PesquisaGlobal7::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString &OrderField)
{
    m_rows->close();
    m_query.build(backend().statement(u"lookup_frame"), SQL);
    m_binds.clear();
    const QString order = trimControl(OrderField);
    if (!order.isEmpty())
        m_query.setOrderSection({orderByItem(order)});
    openRows(); // a rejected statement reaches the caller; nothing is shown
    cdsMainAfterOpen();
    goToFirstRow();

    if (Style == pgWordSearch) {
        QStringList names = m_rows->fieldNames();
        qsizetype rowId = -1;
        for (qsizetype i = 0; i < names.size(); ++i)
            if (isRowId(names[i]))
                rowId = i;
        fillFieldList(names);
        selectEntry(m_searchFieldBox, DefaultField);
        if (rowId >= 0) {
            // Read before removeItem(), which can move the current index by itself. With ID,
            // ROWID, NAME and DefaultField 3 this is 2; once entry 1 is gone, NAME sits at 1,
            // hence selected - 1.
            const int selected = m_searchFieldBox->currentIndex();
            m_searchFieldBox->removeItem(int(rowId));
            // The selection stays on its field; on the ROWID entry, on none.
            m_searchFieldBox->setCurrentIndex(selected == rowId ? -1 : selected > rowId ? selected - 1 : selected);
        }
        selectEntry(m_operatorBox, DefaultOperator);
        setWordSearch(true);
    } else {
        setWordSearch(false);
    }

    QVariant result;
    // The rows must still be loaded here. After a cancel the result stays a null QVariant.
    if (exec() == QDialog::Accepted)
        result = m_rows->value(currentRow(), ResultField - 1);
    m_rows->close();
    return result;
}

void TF_PesquisaGlobal7::cdsMainAfterOpen()
{
    const QStringList &names = m_rows->fieldNames();
    // The grid is reused, so each column is also shown again, not just hidden.
    for (int i = 0; i < names.size(); ++i)
        m_grid->setColumnHidden(i, isRowId(names[i]));
    m_grid->resizeColumnsToContents();
}

void TF_PesquisaGlobal7::DBGrid1TitleClick(int column)
{
    if (column < 0 || column >= m_rows->fieldNames().size())
        return;
    // The header reports the logical column, which is also the field's position in the result.
    // Quoting keeps a name with spaces or mixed case intact.
    m_query.setOrderSection({QStringLiteral("ORDER BY ") + quotedIdentifier(m_rows->fieldNames()[column])});
    reopenRows();
}

} // namespace recall::lookup
