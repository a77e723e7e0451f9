/*
 * Shows the rows of a caller's SELECT in a modal dialog and returns one field of the confirmed
 * row. Open() builds the query, loads the rows, prepares the grid and the optional search panel,
 * waits in exec() and reads the result before the rows are closed. A click on a column title
 * replaces the ORDER BY section and runs the query again. ROWID columns stay loaded and only leave
 * the view, so column numbers keep counting them.
 */
#include "SinglePickLookupDialog.h"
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
    Panel1->setFixedHeight(54);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(takeSearchRow(), 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(takeCaseModes());
    setSearchPanel(Panel1);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TF_PesquisaGlobal7::DBGrid1TitleClick);
}

TF_PesquisaGlobal7::~TF_PesquisaGlobal7() = default;

QVariant TF_PesquisaGlobal7::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString &OrderField)
{
    cdsMain->close();
    query.build(backend().statement(u"lookup_frame"), SQL);
    m_binds.clear();
    const QString order = trimControl(OrderField);
    if (!order.isEmpty())
        query.setOrderSection({orderByItem(order)});
    openRows(); // a rejected statement reaches the caller; nothing is shown
    cdsMainAfterOpen();
    goToFirstRow();

    if (Style == pgWordSearch) {
        QStringList names = cdsMain->fieldNames();
        qsizetype rowId = -1;
        for (qsizetype i = 0; i < names.size(); ++i)
            if (isRowId(names[i]))
                rowId = i;
        // DefaultField counts all columns, so ROWID is removed only after the selection is made.
        // With NAME, ROWID, CITY and DefaultField 3, entry 2 is selected, ROWID (entry 1) goes,
        // and CITY is selected again at 1.
        fillFieldList(names);
        selectEntry(ComboBox1, DefaultField);
        if (rowId >= 0) {
            const int selected = ComboBox1->currentIndex();
            ComboBox1->removeItem(int(rowId));
            // The selection stays on its field; on the ROWID entry, on none.
            ComboBox1->setCurrentIndex(selected == rowId ? -1 : selected > rowId ? selected - 1 : selected);
        }
        selectEntry(ComboBox2, DefaultOperator);
        setWordSearch(true);
    } else {
        setWordSearch(false);
    }

    QVariant result;
    // ResultField counts from 1 and value() from 0; a number outside the columns gives a null
    // QVariant.
    if (exec() == QDialog::Accepted)
        result = cdsMain->value(currentRow(), ResultField - 1);
    cdsMain->close();
    return result;
}

void TF_PesquisaGlobal7::cdsMainAfterOpen()
{
    const QStringList &names = cdsMain->fieldNames();
    // Set both ways for each column, so one hidden for the previous statement shows again.
    for (int i = 0; i < names.size(); ++i)
        grid->setColumnHidden(i, isRowId(names[i]));
    grid->resizeColumnsToContents();
}

void TF_PesquisaGlobal7::DBGrid1TitleClick(int column)
{
    if (column < 0 || column >= cdsMain->fieldNames().size())
        return;
    query.setOrderSection({QStringLiteral("ORDER BY ") + quotedIdentifier(cdsMain->fieldNames()[column])});
    reopenRows();
}

} // namespace recall::lookup
