#pragma once
#include "QueryFrame.h"
#include "SearchFilter.h"
#include <QDialog>
#include <QVariantMap>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace recall::session {
class GlobalLibrary;
class Backend;
} // namespace recall::session

namespace recall::lookup {

class ResultSet;

// What the single-pick and the multi-pick dialogs share: the tool bar, the
// search controls, the grid over the rows of the framed statement, the
// keyboard (F3 searches, Enter confirms, Esc cancels window-wide; Enter in
// the search box searches and moves to the grid), the search that rewrites
// the WHERE section with a bound value, and the row check after a search.
class LookupDialog : public QDialog {
    Q_OBJECT
public:
    ~LookupDialog() override;

    // The rows of the current use (empty between uses).
    ResultSet *rows() const { return m_rows; }
    // The statement as the server last received it.
    QString statementText() const { return m_query.text(); }

    // Handlers, named after the control and the event they serve. A "press"
    // of a button runs its click even while the button is disabled.
    void B_OKClick();
    void B_CancelaClick();
    // The search; false when the user action that started it must stop here
    // (two or more rows, the dialog ended, an error, nothing searched).
    virtual bool B_LocalizaClick();
    void Localizar1Click();
    virtual void gridDoubleClick();

protected:
    LookupDialog(session::GlobalLibrary &library, const QString &objectName, const QString &gridName, QSize clientSize,
                 QWidget *parent);

    // The search controls, for the subclass to place in its search panel:
    // the column list, the operator list and the search box in one row, and
    // the three case-mode radio buttons stacked.
    QWidget *takeSearchRow();
    QWidget *takeCaseModes();
    QVBoxLayout *mainLayout() const { return m_main; }
    // Inserts `panel` between the tool bar and the grid.
    void setSearchPanel(QWidget *panel);

    // The connection's dialect; throws SessionError while it is closed.
    const session::Backend &backend() const;
    // Runs the frame's statement, binding the search value when the frame
    // holds a filter. Throws SessionError.
    void openRows();
    // Runs after every opening of the rows (columns shown, hidden, sized).
    virtual void cdsMainAfterOpen() { }
    // Closes and reopens the rows; a rejected statement shows the server's
    // message, leaves the grid empty and returns false.
    bool reopenRows();
    // The WHERE section from the column, operator, case mode and text.
    void applyFilter();
    // Several rows: first row, false. One row: confirms, false. None: true.
    bool rowCheck();
    void goToFirstRow();
    int currentRow() const;

    // The field list: `names`, from the rows just opened.
    void fillFieldList(const QStringList &names);
    // Selects entry `position` (1-based) of a list; none when out of range.
    static void selectEntry(QComboBox *list, int position);
    void setWordSearch(bool on);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    session::GlobalLibrary &m_library;
    QueryFrame m_query;
    QVariantMap m_binds;
    int m_wordSearch = 0;
    // The fields the driver types as dates, searched as the grid shows them.
    QStringList m_dateFields;

    QWidget *m_toolBar = nullptr;
    QToolButton *m_okButton = nullptr;
    QToolButton *m_cancelButton = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_tableButton = nullptr;
    QWidget *m_searchPanel = nullptr;
    QComboBox *m_searchFieldBox = nullptr;
    QComboBox *m_operatorBox = nullptr;
    QLineEdit *m_searchBox = nullptr;
    QRadioButton *m_upperCaseButton = nullptr;
    QRadioButton *m_lowerCaseButton = nullptr;
    QRadioButton *m_exactCaseButton = nullptr;
    QTableView *m_grid = nullptr;
    ResultSet *m_rows = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_searchBoxMenu = nullptr;
    QAction *m_searchAction = nullptr;
    QAction *m_okAction = nullptr;
    QAction *m_cancelAction = nullptr;
    QAction *m_searchBoxAction = nullptr;

private:
    void buildToolBar();
    void buildSearchControls();
    void buildGrid(const QString &gridName);
    void buildMenus();
    CaseMode caseMode() const;

    QVBoxLayout *m_main = nullptr;
    QWidget *m_searchRow = nullptr;
    QWidget *m_caseModes = nullptr;
};

} // namespace recall::lookup
