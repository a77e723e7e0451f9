// The lookup dialogs driven as a user drives them (real widgets, offscreen),
// on a small fixture table of a throwaway plant on each backend.
#include "tests/common/TestPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include "lookup/SessionDialogs.h"
#include "lookup/TF_PesquisaGlobal7Report.h"
#include "lookup/ResultSet.h"
#include "lookup/TF_PesquisaGlobal7.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/ModuleSettings.h"
#include "session/SessionError.h"
#include "process/GuiEnvironment.h"
#include "ui/Messages.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

using recall::lookup::pgSingle;
using recall::lookup::pgWordSearch;
using recall::lookup::ResultSet;
using recall::lookup::TF_PesquisaGlobal7;
using recall::lookup::TF_PesquisaGlobal7Report;
using recall::session::GlobalLibrary;
using recall::session::SessionError;

namespace {

// id, Nº Lote, name, date, active flag. Names carry accents, wildcards and
// SQL punctuation; one row has neither name nor date.
const QStringList fixtureRows = {
    QStringLiteral("(1, 10, 'Ação Norte', '2026-03-01 00:00:00', 1)"),
    QStringLiteral("(2, 12, 'Ração Sul', '2026-03-02 00:00:00', 1)"),
    QStringLiteral("(3, 112, 'ração especial', '2026-03-25 00:00:00', 0)"),
    QStringLiteral("(4, 20, 'Boi 100%', '2026-04-10 00:00:00', 1)"),
    QStringLiteral("(5, 21, 'Boi_Gordo', '2026-04-11 00:00:00', 0)"),
    QStringLiteral("(6, 30, NULL, NULL, 1)"),
    QStringLiteral("(7, 31, 'O''Brien -- /* x */; fim', '2026-05-01 00:00:00', 1)"),
};

// Positions counted from 1 are "Código", "Nº Lote", "Descrição" and "Data", which is how Open
// takes its result and default fields. The grid model counts the same columns from 0, so
// "Descrição" is 3 in Open(lookupSql, 1, 3, ...) and 2 in columnTexts.
const QString lookupSql =
    QStringLiteral("SELECT id AS \"Código\", numero AS \"Nº Lote\", nome AS \"Descrição\", data AS \"Data\"\n"
                   "FROM tulmo_pec.pesquisa_teste");
// The alias ROWID on the first column is what rowIdHiddenButCounted looks at. The remaining titles
// are 2 and 3 in Open's counting, although they are the first and second entries of the field
// list.
const QString rowIdSql =
    QStringLiteral("SELECT id AS ROWID, numero AS \"Nº Lote\", nome AS \"Descrição\" FROM tulmo_pec.pesquisa_teste");
// SEL is the mark column and ATIVO the active flag, and neither is offered as a search field. In
// the grid model the mark is column 0, "Código" 1, "Descrição" 2 and ATIVO 3. Tests that address
// rows by position append their own ORDER BY.
const QString markSql = QStringLiteral(
    "SELECT 0 AS SEL, id AS \"Código\", nome AS \"Descrição\", ativo AS ATIVO FROM tulmo_pec.pesquisa_teste");

template <typename T>
T *child(QWidget &dialog, const char *name)
{
    // The search is recursive and needs both the object name and the type to match; otherwise the
    // result is null. The callers use the pointer at once, so renaming a control in a dialog means
    // renaming it here as well.
    return dialog.findChild<T *>(QLatin1String(name));
}

QStringList columnTexts(const ResultSet *rows, int column)
{
    // Reads the text the grid displays, not the stored value, and keeps the order of the rows.
    // Expected lists therefore check content and sorting together, and a result without rows gives
    // an empty list.
    QStringList texts;
    for (int r = 0; r < rows->rowCount(); ++r)
        texts << rows->displayText(r, column);
    return texts;
}

// Runs `open` (which shows `dialog` modally) and `act` once the dialog is up
// and active; a dialog that `act` leaves open is cancelled, so no test hangs.
template <typename Open>
auto drive(QDialog &dialog, const std::function<void()> &act, Open open, bool *acted = nullptr)
{
    // Set before `act` runs and tested first in the timer's slot, so `act` runs at most once even
    // though waiting and key events can process further events.
    bool ran = false;
    // Open does not return until the dialog is closed, so nothing placed after it could operate
    // the controls. The timer fires inside the dialog's own event loop, and that is where `act`
    // gets its turn.
    QTimer poll;
    poll.setInterval(5);
    // The lambda captures the locals of this function by reference. That holds because `poll` is
    // itself local: it is destroyed, and its connection with it, before drive returns or an
    // exception leaves it.
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        // Ticks that arrive before the dialog is the active modal widget are ignored, for example
        // while Open is still running its statement. The timer keeps running and tries again 5 ms
        // later.
        if (ran || QApplication::activeModalWidget() != &dialog)
            return;
        ran = true;
        poll.stop();
        // Key events and QApplication::focusWidget() depend on an active window. Without the
        // activation and the wait below, the tests that compare the focus could read null or
        // another widget.
        dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&dialog);
        act();
        // When `act` confirmed or closed the dialog itself, it is no longer visible and must not
        // be rejected again. Otherwise reject() ends the modal loop and Open returns its cancelled
        // result.
        if (dialog.isVisible())
            dialog.reject();
    });
    // Has to start before open(), because that call blocks until the dialog closes.
    poll.start();
    auto result = open();
    if (acted)
        *acted = ran;
    // The type follows from Open: a QVariant from the single-pick dialog, an optional list of
    // strings from the multi-pick one.
    return result;
}

} // namespace

// Runs both lookup dialogs against the fixture table, on SQLite and PostgreSQL in turn. Each test
// starts with use(), which makes the plant and session current, then sets up a call to Open, and
// drive() operates the controls while that call blocks. Results are collected in local variables
// inside `act` and compared after the dialog has closed. Plants, session and dialogs are shared
// between tests, so a test must put back dialog state that a later Open does not reset.
class TstLookup : public QObject {
    Q_OBJECT

    QHash<QString, std::shared_ptr<testplant::Plant>> m_plants;
    // The backend that the current session and dialogs belong to. Clearing it makes the next use()
    // build them again, which timeLimitSaysSo needs in order to pick up changed settings.
    QString m_backend;
    // Both dialogs are constructed on this session. It is declared before them, so that members,
    // being destroyed in reverse order, let the dialogs go first.
    std::unique_ptr<GlobalLibrary> m_library;
    std::unique_ptr<TF_PesquisaGlobal7> m_single;
    std::unique_ptr<TF_PesquisaGlobal7Report> m_multi;
    // Texts of the messages shown since the current test row began. Tests use it both ways: empty
    // proves that a search ran without complaint, and a size of 1 proves that a failure was
    // reported once.
    QStringList m_messages;

    // The plant of `backend` with the fixture table, and the module's
    // session and dialogs on it (one session at a time: one DBXConnection).
    // False, with the reason, when either cannot be had.
    bool use(const QString &backend)
    {
        // Turns the exception into a bool, so that the test itself can write QVERIFY(use(...)). A
        // QVERIFY inside a helper would return from the helper only, and the test would carry on
        // without a session.
        try {
            open(backend);
            return true;
        } catch (const SessionError &e) {
            qWarning("%s", qPrintable(e.message()));
            return false;
        }
    }

    void open(const QString &backend)
    {
        // A plant is created once per backend and then kept, so all tests on that backend see the
        // same table. They rely on its seven rows staying as they are; fixtureCount() checks this
        // where the typed text looks like SQL.
        if (!m_plants.contains(backend)) {
            std::shared_ptr<testplant::Plant> plant = testplant::create(backend);
            const bool pg = backend == QLatin1String("postgres");
            // In SQLite the date is a TEXT column holding the literal, such as '2026-03-01
            // 00:00:00', while PostgreSQL holds a timestamp. The same expected rows on both
            // backends therefore show that the dialogs even out this difference.
            QStringList ddl = {QStringLiteral("CREATE TABLE tulmo_pec.pesquisa_teste (id INTEGER PRIMARY KEY, "
                                              "numero INTEGER, nome %1, data %2, ativo INTEGER)")
                                   .arg(pg ? QStringLiteral("varchar(40)") : QStringLiteral("TEXT"),
                                        pg ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT"))};
            // On PostgreSQL a new table can be read only by its owner and by roles that were
            // granted access, so the role from roleSettings() needs SELECT. SQLite has no GRANT
            // statement.
            if (pg)
                ddl << QStringLiteral("GRANT SELECT ON tulmo_pec.pesquisa_teste TO %1")
                           .arg(recall::session::roleSettings().name);
            // The rows are joined with commas into one INSERT with seven value tuples. Adding a
            // row to fixtureRows changes the counts expected throughout the tests.
            ddl << QStringLiteral("INSERT INTO tulmo_pec.pesquisa_teste VALUES ") + fixtureRows.join(u',');
            plant->exec(ddl);
            // Stored after the DDL has run, so an exception from exec() leaves no half-built entry
            // behind and the next use() starts with a new plant.
            m_plants.insert(backend, plant);
        }
        // The usual path for consecutive tests on one backend. All three conditions matter: a
        // different or cleared backend name, a missing library or a closed session each lead to a
        // rebuild.
        if (m_backend == backend && m_library && m_library->isOpen())
            return;
        // The dialogs go before the library they were built on, and the old session is gone before
        // a new one opens, since there may be only one at a time.
        m_single.reset();
        m_multi.reset();
        m_library.reset();
        // value() returns a temporary shared pointer, but the reference stays valid because
        // m_plants holds another one to the same plant.
        const auto &plant = *m_plants.value(backend);
        // Set before open(), so that the role's password is in the environment when the session is
        // opened.
        qputenv("RECALL_ROLE_PASSWORD", testplant::rolePassword().toUtf8());
        m_library = std::make_unique<GlobalLibrary>();
        m_library->setDatabase(plant.moduleServer);
        m_library->setUserName(plant.user);
        m_library->setPassword(plant.password);
        m_library->open();
        m_single = std::make_unique<TF_PesquisaGlobal7>(*m_library);
        m_multi = std::make_unique<TF_PesquisaGlobal7Report>(*m_library);
        // Recorded last, once the session is open and both dialogs exist for this backend.
        m_backend = backend;
    }

    // Rows of the fixture table as the server holds them now.
    int fixtureCount() const
    {
        const auto &plant = *m_plants.value(m_backend);
        const QString name = testplant::uniqueName(QStringLiteral("count_"));
        // Stays -1 when the count cannot be read, which equals no expected number of rows, so a
        // failed query fails the comparison in the test.
        int n = -1;
        {
            // Counts over a connection of its own on the admin server, independent of the session
            // under test. The name is unique, so it cannot replace a connection that is already
            // registered with Qt.
            QSqlDatabase w = recall::session::openWritableConnection(plant.adminServer, name);
            QSqlQuery q(w);
            if (q.exec(QStringLiteral("SELECT count(*) FROM tulmo_pec.pesquisa_teste")) && q.next())
                n = q.value(0).toInt();
            w.close();
        }
        // Must come after the inner block: Qt warns that a connection is still in use when a
        // QSqlDatabase or QSqlQuery for it is alive at this point.
        QSqlDatabase::removeDatabase(name);
        return n;
    }

    // Sets the search controls of `d`: column, operator, case mode, text.
    static void setSearch(QDialog &d, const QString &column, const QString &op, const char *caseRadio,
                          const QString &text)
    {
        auto *columns = child<QComboBox>(d, "ComboBox1");
        // findText gives -1 for a title that is not in the list, which leaves no column selected.
        // A misspelt title therefore shows up as a failed search, as in the second half of
        // statementErrors, and not as an error here.
        columns->setCurrentIndex(columns->findText(column));
        auto *ops = child<QComboBox>(d, "ComboBox2");
        ops->setCurrentIndex(ops->findText(op));
        // `caseRadio` is the object name of one of three buttons: "RadioMaiuscula" and
        // "RadioMinuscula" ignore case and accents, "RadioIdentico" compares exactly.
        child<QRadioButton>(d, caseRadio)->setChecked(true);
        child<QLineEdit>(d, "Word_Search")->setText(text);
    }

private slots:
    void initTestCase()
    {
        // Takes the place of real message boxes. A modal box opened during `act` would wait for a
        // user and block the test, so the handler notes the text and answers Ok at once.
        recall::ui::setMessageHandler([this](QWidget *, recall::ui::MessageKind, const QString &, const QString &text,
                                             QMessageBox::StandardButtons) {
            m_messages << text;
            return QMessageBox::Ok;
        });
    }

    // Qt Test calls this before each test function and before each of its data rows, so message
    // counts never carry over from one row to the next.
    void init() { m_messages.clear(); }

    void cleanupTestCase()
    {
        // Frees the widgets while the application object still exists, dialogs before session as
        // in open().
        m_single.reset();
        m_multi.reset();
        m_library.reset();
        // The installed handler captured `this`, so it is removed before the test object goes out
        // of scope in main.
        recall::ui::setMessageHandler({});
    }

    // Every control of both dialogs has an accessible name, so a screen
    // reader (or a test through the accessibility interface) finds it.
    void accessibleNames()
    {
        QVERIFY(use(QStringLiteral("sqlite")));
        for (QDialog *d : {static_cast<QDialog *>(m_single.get()), static_cast<QDialog *>(m_multi.get())}) {
            // Searches all levels below the dialog, which also brings up widgets that Qt creates
            // inside its own controls. The two conditions in the loop narrow the list to what a
            // user operates.
            const QList<QWidget *> controls = d->findChildren<QWidget *>();
            int named = 0;
            for (QWidget *w : controls) {
                // QAbstractButton covers tool buttons, radio buttons and check boxes together.
                // Labels, panels and other widgets need no name here.
                if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QComboBox *>(w)
                    && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QTableView *>(w))
                    continue;
                if (qobject_cast<QComboBox *>(w->parent()) || qobject_cast<QTableView *>(w->parent()))
                    continue; // parts of a list or of the grid (its corner button)
                // On failure the class name is printed, because the control has no name to report.
                QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
                ++named;
            }
            // Guards against passing with nothing checked: if the controls were not found, the
            // loop would end without a single failed check.
            QVERIFY(named >= 11);
        }
        QCOMPARE(child<QComboBox>(*m_single, "ComboBox1")->accessibleName(), QStringLiteral("Coluna"));
        QCOMPARE(child<QComboBox>(*m_single, "ComboBox2")->accessibleName(), QStringLiteral("Operador"));
        QCOMPARE(child<QLineEdit>(*m_single, "Word_Search")->accessibleName(), QStringLiteral("Pesquisa"));
        QCOMPARE(child<QToolButton>(*m_multi, "b_InverterSelecao")->accessibleName(),
                 QStringLiteral("Inverter Seleção"));
    }

    // The row check after Enter in the search box: one row confirms at
    // once, two or more stop on the first row with the focus kept in the
    // box, none leaves an empty grid and moves the focus to the grid.
    void searchRowCheck_data()
    {
        // The order of the columns has to match the order of the values streamed into each row,
        // and QFETCH looks them up by name and type.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        // With case ignored, "norte" occurs in row 1 only, "RAÇÃO" in rows 2 and 3, and "zebu" in
        // none, which gives the three outcomes of the row check.
        for (const char *b : {"sqlite", "postgres"}) {
            QTest::addRow("%s one", b) << QString::fromLatin1(b) << QStringLiteral("norte") << 1;
            QTest::addRow("%s two", b) << QString::fromLatin1(b) << QStringLiteral("RAÇÃO") << 2;
            QTest::addRow("%s none", b) << QString::fromLatin1(b) << QStringLiteral("zebu") << 0;
        }
    }
    void searchRowCheck()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(int, rows);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        bool stillOpen = false;
        QWidget *focus = nullptr;
        // `current` starts at -2 because -1 is a real answer: the row of an invalid index, when
        // the grid has no current row.
        int shown = -1, current = -2;
        const QVariant picked = drive(
            d,
            [&] {
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMaiuscula", text);
                QTest::keyClick(child<QLineEdit>(d, "Word_Search"), Qt::Key_Return);
                // keyClick delivers the event before it returns, so the search has finished here
                // and the values read next describe its outcome.
                stillOpen = d.isVisible();
                focus = QApplication::focusWidget();
                shown = d.rows()->rowCount();
                current = child<QTableView>(d, "DBGrid1")->currentIndex().row();
                if (stillOpen) // Enter outside the search box confirms
                    QTest::keyClick(child<QTableView>(d, "DBGrid1"), Qt::Key_Return);
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, QStringLiteral("Código")); });
        QCOMPARE(stillOpen, rows != 1);
        // With one row, Enter has already closed the dialog, so what was read from the grid
        // afterwards is not compared. The value returned is what counts: "Código" 1, for 'Ação
        // Norte'.
        if (rows == 1) {
            QCOMPARE(picked.toInt(), 1);
            return;
        }
        QCOMPARE(shown, rows);
        if (rows == 2) {
            QCOMPARE(focus, child<QLineEdit>(d, "Word_Search"));
            QCOMPARE(current, 0);
            QCOMPARE(picked.toInt(), 2); // the first row, ordered by "Código"
        } else {
            QCOMPARE(focus, child<QTableView>(d, "DBGrid1"));
            QVERIFY(picked.isNull()); // confirming an empty grid picks nothing
        }
        QVERIFY(m_messages.isEmpty());
        // The override cursor set for a search must be gone again, otherwise the application would
        // keep showing it.
        QVERIFY(!QApplication::overrideCursor());
    }

    // F3 and Enter search also with an empty text: "Contendo" keeps every
    // row whose column is not null.
    void emptyTextSearches_data() { testplant::addBackendRows(); }
    void emptyTextSearches()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        int afterF3 = -1, afterEnter = -1;
        bool buttonEnabled = true;
        drive(
            d,
            [&] {
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMaiuscula", QString());
                // Read before any search, while the box is empty. The two key presses that follow
                // then show that the keys do not depend on the button's state.
                buttonEnabled = child<QToolButton>(d, "B_Localiza")->isEnabled();
                QTest::keyClick(child<QTableView>(d, "DBGrid1"), Qt::Key_F3);
                afterF3 = d.rows()->rowCount();
                QTest::keyClick(child<QLineEdit>(d, "Word_Search"), Qt::Key_Return);
                afterEnter = d.rows()->rowCount();
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, {}); });
        QVERIFY(!buttonEnabled); // disabled, yet F3 and Enter press it
        // Seven rows less number 6, whose name is NULL. A LIKE on NULL is not true even when the
        // pattern accepts any text.
        QCOMPARE(afterF3, 6);
        QCOMPARE(afterEnter, 6);
    }

    // A ROWID column is hidden and left out of the field list but counts in
    // ResultField and DefaultField.
    void rowIdHiddenButCounted_data() { testplant::addBackendRows(); }
    void rowIdHiddenButCounted()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        QStringList fields;
        QString selected;
        bool rowIdHidden = false;
        const QVariant picked = drive(
            d,
            [&] {
                auto *list = child<QComboBox>(d, "ComboBox1");
                for (int i = 0; i < list->count(); ++i)
                    fields << list->itemText(i);
                selected = list->currentText();
                rowIdHidden = child<QTableView>(d, "DBGrid1")->isColumnHidden(0);
                QTest::keyClick(child<QTableView>(d, "DBGrid1"), Qt::Key_Return);
            },
            [&] { return d.Open(rowIdSql, 2, 3, 3, pgWordSearch, QStringLiteral("Nº Lote")); });
        QCOMPARE(fields, (QStringList{QStringLiteral("Nº Lote"), QStringLiteral("Descrição")}));
        QCOMPARE(selected, QStringLiteral("Descrição")); // position 3 of all columns
        QVERIFY(rowIdHidden);
        QCOMPARE(picked.toInt(), 10); // column 2 of all: "Nº Lote" of the first row

        // A DefaultField on the ROWID column, or past the last, selects nothing.
        for (int defaultField : {1, 9}) {
            // Starts at 0, a valid list position, so that -1 can only have come from the combo
            // box.
            int index = 0;
            drive(
                d, [&] { index = child<QComboBox>(d, "ComboBox1")->currentIndex(); },
                [&] { return d.Open(rowIdSql, 1, defaultField, 3, pgWordSearch, {}); });
            QCOMPARE(index, -1);
        }
    }

    // A search, then a title click, then a search: the filter and the order
    // combine; the caller's order field is trimmed and quoted, and a title
    // click replaces it.
    void filterAndOrderCombine_data() { testplant::addBackendRows(); }
    void filterAndOrderCombine()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        QStringList opened, sorted, searchedAgain;
        QString openedText, sortedText;
        drive(
            d,
            [&] {
                // Read before the first search, so this is the statement as Open built it from the
                // caller's SQL and order field.
                openedText = d.statementText();
                opened = columnTexts(d.rows(), 1);
                // "bo" without regard to case is the start of rows 4 and 5. Two matches are needed
                // here, because a single one would confirm and end the dialog before the title
                // click.
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Iniciado"), "RadioMaiuscula",
                          QStringLiteral("bo"));
                QTest::keyClick(child<QTableView>(d, "DBGrid1"), Qt::Key_F3);
                // Clicks the real header instead of calling the slot. The point lies 5 pixels
                // inside the section, away from its left edge, and at half the header's height.
                QHeaderView *titles = child<QTableView>(d, "DBGrid1")->horizontalHeader();
                QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                                  QPoint(titles->sectionViewportPosition(2) + 5, titles->height() / 2)); // "Descrição"
                sorted = columnTexts(d.rows(), 2);
                sortedText = d.statementText();
                // Replaces the filter but does not touch the order. The six names that come back
                // sorted show that the title click survives a new search.
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMaiuscula",
                          QStringLiteral("o"));
                QTest::keyClick(child<QTableView>(d, "DBGrid1"), Qt::Key_F3);
                searchedAgain = columnTexts(d.rows(), 2);
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, QStringLiteral(" \tNº Lote  ")); });
        QVERIFY2(openedText.endsWith(QStringLiteral("/* Clausula ORDER BY */\nORDER BY \"Nº Lote\"")),
                 qPrintable(openedText));
        // 112 comes last, so the column is sorted as a number; as text it would stand between 10
        // and 12. It also shows that the blanks and the tab around the caller's field name did not
        // get into the identifier.
        QCOMPARE(opened,
                 (QStringList{QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("20"), QStringLiteral("21"),
                              QStringLiteral("30"), QStringLiteral("31"), QStringLiteral("112")}));
        QCOMPARE(sorted, (QStringList{QStringLiteral("Boi 100%"), QStringLiteral("Boi_Gordo")}));
        QVERIFY(sortedText.endsWith(QStringLiteral("ORDER BY \"Descrição\"")));
        QVERIFY(sortedText.contains(QStringLiteral("/* Clausula WHERE */\nWHERE ")));
        // Both "o" names and "O'Brien" (case folded), still ordered by name.
        QCOMPARE(searchedAgain, (QStringList{QStringLiteral("Ação Norte"), QStringLiteral("Boi 100%"),
                                             QStringLiteral("Boi_Gordo"), QStringLiteral("O'Brien -- /* x */; fim"),
                                             QStringLiteral("Ração Sul"), QStringLiteral("ração especial")}));
    }

    // A title is a quoted identifier with embedded quotes doubled.
    void titleWithQuote_data() { testplant::addBackendRows(); }
    void titleWithQuote()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        QStringList sorted;
        drive(
            d,
            [&] {
                // Calls the handler of a title click directly, with the column counted from 0: the
                // second column, titled Lote "A".
                d.DBGrid1TitleClick(1);
                sorted = columnTexts(d.rows(), 1);
            },
            [&] {
                return d.Open(QStringLiteral("SELECT id, numero AS \"Lote \"\"A\"\"\" FROM tulmo_pec.pesquisa_teste"),
                              1, 1, 3, pgWordSearch, QStringLiteral("id"));
            });
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        QCOMPARE(sorted.first(), QStringLiteral("10"));
        // The last value tells the two orders apart. By "id", as Open was asked, the list would
        // end with 31 (row 7); by the clicked column it ends with 112 (row 3).
        QCOMPARE(sorted.last(), QStringLiteral("112"));
    }

    // pgSingle: no search panel, no Localizar, F3 does nothing, the grid has
    // the focus and Enter confirms its current row.
    void singleStyle_data() { testplant::addBackendRows(); }
    void singleStyle()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        // These start at the opposite of what is expected, so the checks fail if `act` never ran.
        bool panel = true, button = true, f3 = true;
        QWidget *focus = nullptr;
        int afterF3 = -1;
        const QVariant picked = drive(
            d,
            [&] {
                panel = child<QWidget>(d, "Panel1")->isVisible();
                button = child<QToolButton>(d, "B_Localiza")->isVisible();
                f3 = child<QAction>(d, "Pesquisar1")->isEnabled();
                focus = QApplication::focusWidget();
                // Puts a text in the hidden box that no row contains. If F3 still searched, the
                // grid would be empty afterwards; seven rows show that it did nothing.
                child<QLineEdit>(d, "Word_Search")->setText(QStringLiteral("zebu"));
                QTest::keyClick(focus, Qt::Key_F3);
                afterF3 = d.rows()->rowCount();
                // Moves from the first row to the second. Result field 3 is "Descrição", so Enter
                // then returns 'Ração Sul'.
                QTest::keyClick(focus, Qt::Key_Down);
                QTest::keyClick(focus, Qt::Key_Return);
            },
            [&] { return d.Open(lookupSql, 3, 2, 3, pgSingle, QStringLiteral("Código")); });
        QVERIFY(!panel);
        QVERIFY(!button);
        QVERIFY(!f3);
        QCOMPARE(focus, child<QTableView>(d, "DBGrid1"));
        QCOMPARE(afterF3, 7);
        QCOMPARE(picked.toString(), QStringLiteral("Ração Sul"));
    }

    // Cancel, Esc and closing the window return Null.
    void cancelReturnsNull_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("how");
        // Two backends and three ways of closing make six rows, named for example "sqlite esc".
        for (const char *b : {"sqlite", "postgres"})
            for (const char *how : {"cancela", "esc", "close"})
                QTest::addRow("%s %s", b, how) << QString::fromLatin1(b) << QString::fromLatin1(how);
    }
    void cancelReturnsNull()
    {
        QFETCH(QString, backend);
        QFETCH(QString, how);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        bool closed = false;
        const QVariant picked = drive(
            d,
            [&] {
                if (how == QLatin1String("cancela"))
                    QTest::mouseClick(child<QToolButton>(d, "B_Cancela"), Qt::LeftButton);
                else if (how == QLatin1String("esc"))
                    QTest::keyClick(child<QLineEdit>(d, "Word_Search"), Qt::Key_Escape);
                else
                    d.close();
                // Has to be read inside `act`, because drive() rejects a dialog that is still
                // open. Read afterwards, it would be true whichever way was tried.
                closed = !d.isVisible();
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, {}); });
        QVERIFY(closed);
        QVERIFY(picked.isNull());
        // Stricter than isNull(): the variant must carry no type at all, whereas a typed null
        // would be null and yet valid.
        QVERIFY(!picked.isValid());
    }

    // The case modes follow full Unicode case rules on both backends; LIKE
    // is case-sensitive in "Idêntico"; typed "%" and "_" stay wildcards.
    void caseModes_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        // Rows are listed by "Código", in the order the test asks Open for. An empty list means
        // that the search ran and found nothing; none of these cases may produce a message.
        for (const char *b : {"sqlite", "postgres"}) {
            const QString be = QString::fromLatin1(b);
            QTest::addRow("%s upper ÇÃO", b) << be << "RadioMaiuscula"
                                             << "Contendo"
                                             << "ÇÃO" << QStringList{"1", "2", "3"};
            QTest::addRow("%s lower RAÇÃO", b) << be << "RadioMinuscula"
                                               << "Contendo"
                                               << "RAÇÃO" << QStringList{"2", "3"};
            // Only row 3 is stored in lower case; 'Ração Sul' differs in its first letter and
            // drops out.
            QTest::addRow("%s exact ração", b) << be << "RadioIdentico"
                                               << "Contendo"
                                               << "ração" << QStringList{"3"};
            QTest::addRow("%s exact RAÇÃO", b) << be << "RadioIdentico"
                                               << "Iniciado"
                                               << "RAÇÃO" << QStringList{};
            QTest::addRow("%s exact ends", b) << be << "RadioIdentico"
                                              << "Finalizado"
                                              << "Sul" << QStringList{"2"};
            // The underscore stands for any one character, so it matches the blank in 'Boi 100%'
            // as well as the underscore in 'Boi_Gordo'.
            QTest::addRow("%s underscore", b) << be << "RadioIdentico"
                                              << "Iniciado"
                                              << "Boi_" << QStringList{"4", "5"};
            // Both names start with r and end with l once case is ignored, and the percent sign
            // spans what lies between.
            QTest::addRow("%s percent", b) << be << "RadioMaiuscula"
                                           << "Iniciado"
                                           << "r%l" << QStringList{"2", "3"};
            // The text "12" makes caseModes switch to the column "Nº Lote", where it is contained
            // in both 12 and 112. A numeric comparison would find the first only.
            QTest::addRow("%s number as text", b) << be << "RadioMaiuscula"
                                                  << "Contendo"
                                                  << "12" << QStringList{"2", "3"};
            // The typed text is a backslash followed by a percent sign. If the backslash worked as
            // an escape, the pattern would find 'Boi 100%'; no row shows that it is an ordinary
            // character, which no name contains.
            QTest::addRow("%s backslash", b) << be << "RadioMaiuscula"
                                             << "Contendo"
                                             << "\\%" << QStringList{};
            // Ignoring case ignores accents, either way round.
            QTest::addRow("%s upper without accents", b) << be << "RadioMaiuscula"
                                                         << "Iniciado"
                                                         << "racao" << QStringList{"2", "3"};
            QTest::addRow("%s lower without accents", b) << be << "RadioMinuscula"
                                                         << "="
                                                         << "ACAO NORTE" << QStringList{"1"};
            // Accents are dropped from the typed text too, so "GÓRDÔ" is compared as gordo and
            // finds 'Boi_Gordo'.
            QTest::addRow("%s accents typed, none stored", b) << be << "RadioMaiuscula"
                                                              << "Contendo"
                                                              << "GÓRDÔ" << QStringList{"5"};
            QTest::addRow("%s exact keeps accents", b) << be << "RadioIdentico"
                                                       << "Contendo"
                                                       << "racao" << QStringList{};
        }
    }
    void caseModes()
    {
        QFETCH(QString, backend);
        QFETCH(QString, mode);
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        QStringList found;
        // The text alone decides which column is searched, so any new case with the text "12"
        // would also run against the number column.
        const QString column = text == QLatin1String("12") ? QStringLiteral("Nº Lote") : QStringLiteral("Descrição");
        const QVariant picked = drive(
            d,
            [&] {
                // The temporary byte array lives until the end of this call, which is as long as
                // setSearch needs the pointer.
                setSearch(d, column, op, mode.toLatin1().constData(), text);
                QTest::mouseClick(child<QToolButton>(d, "B_Localiza"), Qt::LeftButton);
                // When a single match has closed the dialog, the grid is not read and `found`
                // stays empty. The test then goes by the value returned.
                if (d.isVisible())
                    found = columnTexts(d.rows(), 0);
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, QStringLiteral("Código")); });
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        if (codes.size() == 1)
            QCOMPARE(picked.toString(), codes.first()); // one row confirms at once
        else
            QCOMPARE(found, codes);
    }

    // A date column is searched as the grid shows it (dd/mm/yyyy) by every
    // operator that compares text: the LIKE forms in any case mode and every
    // operator under "Maiúsculas"/"Minúsculas". The stored form finds nothing.
    void datesAsShown_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        for (const char *b : {"sqlite", "postgres"}) {
            const QString be = QString::fromLatin1(b);
            // The three rows of March 2026, matched in the text 01/03/2026, 02/03/2026 and
            // 25/03/2026.
            QTest::addRow("%s contains month", b) << be << "RadioMaiuscula" << "Contendo" << "03/2026"
                                                  << QStringList{"1", "2", "3"};
            // The fixture was written with this very form, and SQLite even stores it as text.
            // Finding nothing shows that the search works on the displayed date and not on the
            // stored one.
            QTest::addRow("%s contains stored form", b) << be << "RadioMaiuscula" << "Contendo" << "2026-03"
                                                        << QStringList{};
            QTest::addRow("%s starts with day", b) << be << "RadioMinuscula" << "Iniciado" << "25/03"
                                                   << QStringList{"3"};
            // "Idêntico" does not switch to the stored value here: with a LIKE operator the date
            // is still compared as the text shown, so rows 4 and 5 end in 04/2026.
            QTest::addRow("%s exact ends", b) << be << "RadioIdentico" << "Finalizado" << "04/2026"
                                              << QStringList{"4", "5"};
            QTest::addRow("%s equal text", b) << be << "RadioMaiuscula" << "=" << "02/03/2026" << QStringList{"2"};
            // Text order, not date order: "01/05/2026" < "02".
            QTest::addRow("%s less text", b) << be << "RadioMaiuscula" << "<" << "02" << QStringList{"1", "7"};
        }
    }
    void datesAsShown()
    {
        QFETCH(QString, backend);
        QFETCH(QString, mode);
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        QStringList found;
        const QVariant picked = drive(
            d,
            [&] {
                setSearch(d, QStringLiteral("Data"), op, mode.toLatin1().constData(), text);
                QTest::mouseClick(child<QToolButton>(d, "B_Localiza"), Qt::LeftButton);
                if (d.isVisible())
                    found = columnTexts(d.rows(), 0);
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, QStringLiteral("Código")); });
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        // A single expected code means that the dialog has confirmed by itself, so the value comes
        // from Open; otherwise it comes from the grid.
        if (codes.size() == 1)
            QCOMPARE(picked.toString(), codes.first());
        else
            QCOMPARE(found, codes);
    }

    // The comparison operators convert the text by the column's type, in
    // "Idêntico" mode: numbers as numbers, dd/mm/yyyy against a date. A
    // value the type cannot take is the server's error, shown while the
    // dialog stays open with an empty grid.
    void typedComparisons_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes"); // empty with error: a message
        QTest::addColumn<bool>("error");
        for (const char *b : {"sqlite", "postgres"}) {
            const QString be = QString::fromLatin1(b);
            QTest::addRow("%s lote = 12", b) << be << "Nº Lote"
                                             << "="
                                             << "12" << QStringList{"2"} << false;
            // The blanks around 30 must not matter, and 112 must count as greater. As text, "112"
            // sorts before "30" and row 3 would be missing.
            QTest::addRow("%s lote > 30", b) << be << "Nº Lote"
                                             << ">"
                                             << " 30 " << QStringList{"3", "7"} << false;
            QTest::addRow("%s lote <> 10", b) << be << "Nº Lote"
                                              << "<>"
                                              << "10" << QStringList{"2", "3", "4", "5", "6", "7"} << false;
            QTest::addRow("%s date =", b) << be << "Data"
                                          << "="
                                          << "25/03/2026" << QStringList{"3"} << false;
            // Row 6 has no date and is not found, since a comparison with NULL is not true.
            QTest::addRow("%s date <=", b) << be << "Data"
                                           << "<="
                                           << "02/03/2026" << QStringList{"1", "2"} << false;
            // The year-first form is accepted too. Row 5 is stored at midnight of that very day,
            // so the equal case is included.
            QTest::addRow("%s date >= iso", b) << be << "Data"
                                               << ">="
                                               << "2026-04-11" << QStringList{"5", "7"} << false;
            // Both backends must reject this. The error has to appear on SQLite as well, although
            // its own comparisons would accept a number against any text.
            QTest::addRow("%s lote abc", b) << be << "Nº Lote"
                                            << "="
                                            << "abc" << QStringList{} << true;
            QTest::addRow("%s date abc", b) << be << "Data"
                                            << "<"
                                            << "abc" << QStringList{} << true;
            // Taken as SQL, this text would make the condition true for each row. As a value it is
            // just not a number, so it ends in the same error as "abc".
            QTest::addRow("%s quote in number", b) << be << "Nº Lote"
                                                   << "="
                                                   << "1' OR '1'='1" << QStringList{} << true;
        }
    }
    void typedComparisons()
    {
        QFETCH(QString, backend);
        QFETCH(QString, column);
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QFETCH(bool, error);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        QStringList found;
        bool open = false;
        const QVariant picked = drive(
            d,
            [&] {
                setSearch(d, column, op, "RadioIdentico", text);
                QTest::keyClick(child<QTableView>(d, "DBGrid1"), Qt::Key_F3);
                open = d.isVisible();
                found = columnTexts(d.rows(), 0);
                // A failed search must restore the cursor too. This check leaves only the lambda
                // when it fails; the test is marked as failed, and drive() goes on to close the
                // dialog.
                if (error)
                    QVERIFY(!QApplication::overrideCursor());
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, QStringLiteral("Código")); });
        QCOMPARE(m_messages.size(), error ? 1 : 0);
        if (codes.size() == 1) {
            QCOMPARE(picked.toString(), codes.first());
        } else {
            // Error cases have no codes and so come through here as well: the dialog must still be
            // open and its grid empty.
            QVERIFY(open);
            QCOMPARE(found, codes);
        }
        // Counted over the separate admin connection, so it shows what the server holds and not
        // what the dialog's session believes.
        QCOMPARE(fixtureCount(), 7);
    }

    // Quotes, comment markers, semicolons, wildcards and over-long text are
    // data: the statement keeps its shape and the database is unchanged.
    void injectionIsData_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        for (const char *b : {"sqlite", "postgres"}) {
            const QString be = QString::fromLatin1(b);
            // This text and the last one in the list try to end the string and start a statement
            // of their own. Neither is part of any name, so as plain data they find nothing.
            QTest::addRow("%s drop", b) << be << "'; DROP TABLE tulmo_pec.pesquisa_teste; --" << 0;
            QTest::addRow("%s or true", b) << be << "x' OR '1'='1" << 0;
            QTest::addRow("%s comment", b) << be << "*/ OR 1=1 /*" << 0;
            // These characters occur in the name of row 7, so they must be found and not cut off
            // as a comment. The next case does the same for the quote in O'Brien.
            QTest::addRow("%s dashes", b) << be << "-- /* x */; fim" << 1;
            QTest::addRow("%s quote", b) << be << "o'brien" << 1;
            // 5002 characters or more against a name of at most 40 on PostgreSQL: the length must
            // lead to an empty result and not to an error message.
            QTest::addRow("%s long", b) << be << QString(5000, QLatin1Char('x')) + QStringLiteral("'--") << 0;
            QTest::addRow("%s delete", b) << be << "'); DELETE FROM tulmo_pec.pesquisa_teste; --" << 0;
        }
    }
    void injectionIsData()
    {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(int, rows);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        QString statement;
        int shown = -1;
        const QVariant picked = drive(
            d,
            [&] {
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMaiuscula", text);
                QTest::keyClick(child<QLineEdit>(d, "Word_Search"), Qt::Key_Return);
                statement = d.statementText();
                shown = d.rows()->rowCount();
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, {}); });
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        // A single match has already confirmed row 7 and closed the dialog, so the number of rows
        // shown is compared only for texts that match nothing.
        if (rows == 1)
            QCOMPARE(picked.toInt(), 7);
        else
            QCOMPARE(shown, 0);
        QVERIFY(!statement.contains(text.toUpper()));
        QCOMPARE(fixtureCount(), 7);
    }

    // A statement the server rejects in Open reaches the caller; the window
    // is not shown. One rejected during a search is a message, and the
    // dialog stays open.
    void statementErrors_data() { testplant::addBackendRows(); }
    void statementErrors()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        bool acted = false;
        // QFAIL is reached only when Open returns normally. It records the failure and leaves the
        // test before the second half runs.
        try {
            drive(
                d, [] {},
                [&] {
                    return d.Open(QStringLiteral("SELECT nada FROM tulmo_pec.nao_existe"), 1, 1, 3, pgWordSearch, {});
                },
                &acted);
            QFAIL("Open accepted a statement the server rejects");
        } catch (const SessionError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(!acted);
        // The same dialog is used again right below, so a failed Open must leave it hidden and
        // ready for another call.
        QVERIFY(!d.isVisible());

        bool open = false;
        int shown = -1;
        drive(
            d,
            [&] {
                auto *columns = child<QComboBox>(d, "ComboBox1");
                columns->setCurrentIndex(-1); // no column: an empty identifier
                QTest::keyClick(child<QTableView>(d, "DBGrid1"), Qt::Key_F3);
                open = d.isVisible();
                shown = d.rows()->rowCount();
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, {}); });
        // The error of a search is reported once through the message handler and does not leave
        // Open as an exception, unlike the error in the first half.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(open);
        QCOMPARE(shown, 0);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A lookup statement that runs past the module settings' time limit
    // says so in the module's own words, not in the server's.
    void timeLimitSaysSo_data() { testplant::addBackendRows(); }
    void timeLimitSaysSo()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend)); // the plant first: creating one resets the module settings
        QTemporaryDir dir;
        // The file lies in a temporary directory that is deleted when `dir` goes out of scope at
        // the end of the test.
        const QString settings = dir.filePath(QStringLiteral("module.ini"));
        {
            // The inner block closes the file, so its content is on disk before the new session
            // reads the settings.
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[session]\nstatement_timeout=1\n");
        }
        qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(settings));
        m_backend.clear(); // the session opens again, under the limit
        // Runs however the test ends, including the early returns of QVERIFY and QFAIL. It is
        // destroyed before `dir`, so the settings no longer point at the file when that is
        // deleted. Clearing m_backend makes the next test open a session without this limit.
        const auto restore = qScopeGuard([this] {
            testplant::useTestModuleSettings();
            m_backend.clear();
        });
        QVERIFY(use(backend));
        // PostgreSQL can simply sleep for 5 seconds. SQLite has no such function, so a recursive
        // query counts up to two thousand million to stay busy long enough.
        const QString slow = backend == QLatin1String("postgres")
                                 ? QStringLiteral("SELECT pg_sleep(5) AS espera")
                                 : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                                  "WHERE x < 2000000000) SELECT count(*) AS espera FROM c");
        try {
            drive(*m_single, [] {}, [&] { return m_single->Open(slow, 1, 1, 3, pgWordSearch, {}); });
            QFAIL("the statement ran past the time limit");
        } catch (const SessionError &e) {
            // Compares the whole text for the limit of 1 written above. Both backends must give
            // the same words, although their servers report an interrupted statement differently.
            QCOMPARE(e.message(), recall::session::StatementLimit::timeLimitText(1));
        }
    }

    // What stays between uses: the search text (shown, not applied),
    // the case mode and, in pgSingle, the lists.
    void stateBetweenUses_data() { testplant::addBackendRows(); }
    void stateBetweenUses()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7 &d = *m_single;
        // The first use only sets the controls. No search is started, and drive() cancels the
        // dialog.
        drive(
            d,
            [&] {
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMinuscula",
                          QStringLiteral("boi"));
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, {}); });
        QString shownText;
        int rows = -1;
        bool lower = false;
        QWidget *focus = nullptr;
        // The second use asks for other defaults, field 2 and operator 1, which separates what the
        // dialog keeps from what Open sets.
        drive(
            d,
            [&] {
                auto *box = child<QLineEdit>(d, "Word_Search");
                shownText = box->text();
                focus = QApplication::focusWidget();
                rows = d.rows()->rowCount();
                lower = child<QRadioButton>(d, "RadioMinuscula")->isChecked();
            },
            [&] { return d.Open(lookupSql, 1, 2, 1, pgWordSearch, {}); });
        QCOMPARE(shownText, QStringLiteral("boi"));
        QCOMPARE(focus, child<QLineEdit>(d, "Word_Search"));
        // All seven rows, although "boi" stands in the box. Had the text been applied, only the
        // two rows with that word would be left.
        QCOMPARE(rows, 7);
        QVERIFY(lower);
        // The operator does not carry over: the first use chose "Contendo", and the third number
        // given to Open, 1, selects "Iniciado".
        QCOMPARE(child<QComboBox>(d, "ComboBox2")->currentText(), QStringLiteral("Iniciado"));
        QVERIFY(d.rows()->rowCount() == 0); // closed between uses
    }

    // --- multi pick ----------------------------------------------------------

    // Confirming with no row marked gives an empty list, cancelling gives
    // nothing; both leave the parameter record reset. DefaultField counts
    // without the mark and active-flag columns; ResultField 0 is the first
    // column after "SEL".
    void multiEmptyListVersusNothing_data() { testplant::addBackendRows(); }
    void multiEmptyListVersusNothing()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7Report &d = *m_multi;
        QStringList entries;
        QString selected;
        bool markPanel = false, activePanel = false;
        int rows = -1;
        // The parameters are members of the dialog, and Open resets them when it ends. They have
        // to be filled in again before each call, as the second half of this test does.
        d.parametrosPesquisa.Sql = markSql;
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        const auto confirmed = drive(
            d,
            [&] {
                auto *list = child<QComboBox>(d, "ComboBox1");
                for (int i = 0; i < list->count(); ++i)
                    entries << list->itemText(i);
                selected = list->currentText();
                markPanel = child<QWidget>(d, "pnlMultiplasSelecao")->isVisible();
                activePanel = child<QWidget>(d, "pnlAtivo")->isVisible();
                rows = d.rows()->rowCount();
                QTest::keyClick(child<QTableView>(d, "cxGrid1"), Qt::Key_Return);
            },
            [&] { return d.Open(); });
        QCOMPARE(entries, (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição")}));
        QCOMPARE(selected, QStringLiteral("Descrição"));
        QVERIFY(markPanel);
        QVERIFY(activePanel);
        // Rows 1, 2, 4 and 7. Rows 3 and 5 are inactive, and row 6 is active but has no name for
        // the search on "Descrição" to match.
        QCOMPARE(rows, 4); // the first search: active rows with a name
        // An empty list and no list are different answers: the first means that the user confirmed
        // without a choice, the second that the user cancelled.
        QVERIFY(confirmed.has_value());
        QVERIFY(confirmed->isEmpty());
        QVERIFY(d.parametrosPesquisa.Sql.isEmpty());

        d.parametrosPesquisa.Sql = markSql;
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        const auto cancelled = drive(
            d, [&] { QTest::keyClick(child<QTableView>(d, "cxGrid1"), Qt::Key_Escape); }, [&] { return d.Open(); });
        QVERIFY(!cancelled.has_value());
        QVERIFY(d.parametrosPesquisa.Sql.isEmpty());
        // The values a caller gets without setting anything: field 2 and operator 3. This is why
        // "Descrição" was selected in the first half.
        QCOMPARE(d.parametrosPesquisa.DefaultField.toInt(), 2);
        QCOMPARE(d.parametrosPesquisa.DefaultOperator.toInt(), 3);
        QVERIFY(!d.parametrosPesquisa.utilizaMultiplasSelecao);
        QVERIFY(d.parametrosPesquisa.nomeCampoAtivo.isEmpty());
    }

    // A result of exactly one row: the first search keeps the dialog open on
    // it, and confirming returns it unmarked. Outside multi-pick mode the
    // current row's column ResultField comes back.
    void multiSingleRowResult_data() { testplant::addBackendRows(); }
    void multiSingleRowResult()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7Report &d = *m_multi;
        // Set before Open, because the multi-pick dialog applies the text in its first search,
        // whereas the single-pick dialog only shows it.
        child<QLineEdit>(d, "Word_Search")->setText(QStringLiteral("norte"));
        d.parametrosPesquisa.Sql = markSql;
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        bool open = false;
        const auto one = drive(
            d,
            [&] {
                open = d.isVisible() && d.rows()->rowCount() == 1;
                QTest::keyClick(child<QTableView>(d, "cxGrid1"), Qt::Key_Return);
            },
            [&] { return d.Open(); });
        QVERIFY(open);
        // The value is "Código" of the only row. ResultField is 0 here, and the mark column in
        // front of it is not counted.
        QCOMPARE(one, std::optional<QStringList>(QStringList{QStringLiteral("1")}));

        child<QLineEdit>(d, "Word_Search")->clear();
        d.parametrosPesquisa.Sql = QStringLiteral("SELECT id, nome, data FROM tulmo_pec.pesquisa_teste ORDER BY id");
        // Counted from 0, so 2 is the date column. It belongs to the dialog and not to the
        // parameter record, so it has to be set back by hand after the call.
        d.ResultField = 2;
        bool shared = false, stillShared = false;
        const auto current = drive(
            d,
            [&] {
                // Three entries: the columns share the grid's width, also
                // after a search of their own.
                QHeaderView *titles = child<QTableView>(d, "cxGrid1")->horizontalHeader();
                shared = titles->sectionResizeMode(1) == QHeaderView::Stretch;
                // Shift+Enter searches without confirming or moving the focus, which keeps the
                // dialog open for the check of the column widths.
                QTest::keyClick(child<QLineEdit>(d, "Word_Search"), Qt::Key_Return, Qt::ShiftModifier);
                stillShared = titles->sectionResizeMode(1) == QHeaderView::Stretch;
                // Moves to the second row, id 2. Its date comes back as the grid shows it,
                // 02/03/2026.
                QTest::keyClick(child<QTableView>(d, "cxGrid1"), Qt::Key_Down);
                QTest::keyClick(child<QTableView>(d, "cxGrid1"), Qt::Key_Return);
            },
            [&] { return d.Open(); });
        d.ResultField = 0;
        QVERIFY(shared);
        QVERIFY(stillShared);
        QCOMPARE(current, std::optional<QStringList>(QStringList{QStringLiteral("02/03/2026")}));
    }

    // Marks: a click in the mark cell, mark all / none / invert, and a double click
    // that marks its row and confirms.
    void multiMarks_data() { testplant::addBackendRows(); }
    void multiMarks()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7Report &d = *m_multi;
        // The box keeps its text between uses, so a word left by an earlier test would narrow the
        // first search.
        child<QLineEdit>(d, "Word_Search")->clear();
        // The fixed order makes row numbers meaningful below. With the unnamed row 6 filtered out,
        // rows 0 to 5 of the grid are the ids 1, 2, 3, 4, 5 and 7.
        d.parametrosPesquisa.Sql = markSql + QStringLiteral(" ORDER BY id");
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        d.parametrosPesquisa.DefaultField = 1;
        d.parametrosPesquisa.DefaultOperator = 4; // "=" on "Código"... with an empty text
        int all = -1, none = -1, inverted = -1;
        const auto picked = drive(
            d,
            [&] {
                // "Código" = '' is the server's error on PostgreSQL and no row on
                // SQLite; search every row instead.
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMaiuscula", QString());
                // Changing the box also starts the search, with the column, operator and empty
                // text set just before.
                child<QCheckBox>(d, "chkInativos")->setChecked(true);
                ResultSet *rows = d.rows();
                // Adds up the marks, each counting as 1, over the rows shown at the moment of the
                // call.
                const auto marked = [rows] {
                    int n = 0;
                    for (int r = 0; r < rows->rowCount(); ++r)
                        n += rows->isMarked(r);
                    return n;
                };
                QTest::mouseClick(child<QToolButton>(d, "b_SelecionarTodos"), Qt::LeftButton);
                all = marked();
                QTest::mouseClick(child<QToolButton>(d, "b_DesmarcarTodos"), Qt::LeftButton);
                none = marked();
                auto *grid = child<QTableView>(d, "cxGrid1");
                // A click anywhere in the mark cell, away from the tick box, marks "Ração Sul".
                const QRect markCell = grid->visualRect(rows->index(1, rows->markColumn()));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, markCell.topRight() + QPoint(-3, 3));
                // A failure here leaves only the lambda. The dialog is then still open, drive()
                // cancels it, and the checks below fail as well.
                QVERIFY(rows->isMarked(1));
                QTest::mouseClick(child<QToolButton>(d, "b_InverterSelecao"), Qt::LeftButton);
                inverted = marked();
                // The second inversion restores the state before the first one, so only id 2 is
                // marked when the double click follows.
                QTest::mouseClick(child<QToolButton>(d, "b_InverterSelecao"), Qt::LeftButton);
                const QRect cell = grid->visualRect(rows->index(3, 2)); // "Boi 100%"
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            },
            [&] { return d.Open(); });
        // All seven rows less the one without a name.
        QCOMPARE(all, 6);
        QCOMPARE(none, 0);
        QCOMPARE(inverted, 5);
        QVERIFY(picked.has_value());
        // Id 2 was marked by the click in the mark cell and id 4 by the double click. The list
        // holds the values of "Código", in the order of the rows.
        QCOMPARE(*picked, (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    }

    // The multi-pick searches without case or accents too, and Ctrl+M marks
    // every row the search shows, and only those.
    void multiMarkAllShown_data() { testplant::addBackendRows(); }
    void multiMarkAllShown()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7Report &d = *m_multi;
        child<QLineEdit>(d, "Word_Search")->clear();
        d.parametrosPesquisa.Sql = markSql + QStringLiteral(" ORDER BY id");
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        d.parametrosPesquisa.DefaultField = 2;
        d.parametrosPesquisa.DefaultOperator = 3;
        int shown = -1;
        const auto picked = drive(
            d,
            [&] {
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMaiuscula",
                          QStringLiteral("RACAO"));
                // Needed for two reasons: row 3, 'ração especial', is inactive and would be left
                // out, and switching the box starts the search for the text just set.
                child<QCheckBox>(d, "chkInativos")->setChecked(true);
                shown = d.rows()->rowCount();
                // Sent to the search box, so the shortcut has to work while the focus is in a text
                // field.
                QTest::keyClick(child<QLineEdit>(d, "Word_Search"), Qt::Key_M, Qt::ControlModifier);
                // Sent to the dialog itself, because Enter in the search box would search again.
                QTest::keyClick(&d, Qt::Key_Return);
            },
            [&] { return d.Open(); });
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        QCOMPARE(shown, 2);
        QVERIFY(picked.has_value());
        QCOMPARE(*picked, (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    }

    // The active-flag filter: "Ativos", "Inativos", both; none checked is a
    // message and no search; inactive rows are drawn in red; a search a
    // filter box starts never ends the dialog.
    void multiActiveFilters_data() { testplant::addBackendRows(); }
    void multiActiveFilters()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7Report &d = *m_multi;
        child<QLineEdit>(d, "Word_Search")->clear();
        // This statement has the active flag but no mark column, so the columns count from 0 as
        // id, number and flag, and the flag is the hidden column 2.
        d.parametrosPesquisa.Sql = QStringLiteral("SELECT id AS \"Código\", numero AS \"Nº Lote\", ativo AS ATIVO "
                                                  "FROM tulmo_pec.pesquisa_teste ORDER BY id");
        // Searches "Código", which is never null, so row 6 takes part here although it is missing
        // wherever the search is on the name.
        d.parametrosPesquisa.DefaultField = 1;
        QStringList activeOnly, inactiveOnly, both, afterNone, oneRow;
        QStringList messages;
        bool red = false, black = false, activeColumnHidden = false, stillOpen = false;
        drive(
            d,
            [&] {
                auto *ativos = child<QCheckBox>(d, "chkAtivos");
                auto *inativos = child<QCheckBox>(d, "chkInativos");
                activeOnly = columnTexts(d.rows(), 0);
                activeColumnHidden = child<QTableView>(d, "cxGrid1")->isColumnHidden(2);
                QTest::mouseClick(inativos, Qt::LeftButton);
                both = columnTexts(d.rows(), 0);
                // With both boxes checked, the rows are the ids in order: index 2 is id 3, which
                // is inactive, and index 1 is id 2, which is active.
                red = d.rows()->data(d.rows()->index(2, 0), Qt::ForegroundRole).value<QBrush>().color()
                      == QColor(255, 0, 0);
                black = d.rows()->data(d.rows()->index(1, 0), Qt::ForegroundRole).value<QBrush>().color()
                        == QColor(Qt::black);
                QTest::mouseClick(ativos, Qt::LeftButton);
                inactiveOnly = columnTexts(d.rows(), 0);
                QTest::mouseClick(inativos, Qt::LeftButton); // none checked
                afterNone = columnTexts(d.rows(), 0);
                // Copied here, so that the list compared below ends with the message about the
                // empty filter.
                messages = m_messages;
                setSearch(d, QStringLiteral("Nº Lote"), QStringLiteral("="), "RadioIdentico", QStringLiteral("12"));
                // Checks "Ativos" again, which searches for number 12 and finds just id 2. In the
                // search box a single match can end the dialog; from a filter box it must not.
                QTest::mouseClick(ativos, Qt::LeftButton); // one row, from a filter box
                oneRow = columnTexts(d.rows(), 0);
                stillOpen = d.isVisible();
            },
            [&] { return d.Open(); });
        QCOMPARE(activeOnly, (QStringList{"1", "2", "4", "6", "7"}));
        QVERIFY(activeColumnHidden);
        QCOMPARE(both, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
        QVERIFY(red);
        QVERIFY(black);
        QCOMPARE(inactiveOnly, (QStringList{"3", "5"}));
        // With neither box checked no search runs, so the grid still holds the rows of the search
        // before.
        QCOMPARE(afterNone, inactiveOnly);
        QCOMPARE(messages, QStringList{QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !")});
        QCOMPARE(oneRow, QStringList{"2"});
        QVERIFY(stillOpen);
    }

    // "ATIVO" only in a condition: the filter names a column the result
    // lacks, and the first search says so while the dialog stays open.
    void multiActiveFlagNotAColumn_data() { testplant::addBackendRows(); }
    void multiActiveFlagNotAColumn()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7Report &d = *m_multi;
        // The word "ativo" occurs in the statement but not among its result columns, which is
        // enough for the filter panel to appear.
        d.parametrosPesquisa.Sql = QStringLiteral("SELECT id, nome FROM tulmo_pec.pesquisa_teste WHERE ativo = 1");
        bool open = false, panel = false;
        int rows = -1;
        drive(
            d,
            [&] {
                open = d.isVisible();
                panel = child<QWidget>(d, "pnlAtivo")->isVisible();
                rows = d.rows()->rowCount();
            },
            [&] { return d.Open(); });
        QVERIFY(open);
        QVERIFY(panel);
        QCOMPARE(rows, 0);
        // One message for the failed first search. Unlike a statement that Open itself cannot run,
        // this error does not reach the caller.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().contains(QStringLiteral("ATIVO")), qPrintable(m_messages.first()));
    }

    // The module-wide instances: created once on the module's session,
    // freed at teardown.
    void moduleDialogs()
    {
        QVERIFY(use(QStringLiteral("sqlite")));
        recall::lookup::createModuleDialogs(*m_library);
        // Kept so that the second call can be compared with the first: the same address means that
        // the existing dialog was left in place.
        auto *single = recall::lookup::F_PesquisaGlobal7;
        QVERIFY(single);
        QVERIFY(recall::lookup::F_PesquisaGlobal7Report);
        recall::lookup::createModuleDialogs(*m_library);
        QCOMPARE(recall::lookup::F_PesquisaGlobal7, single); // never re-created
        recall::lookup::destroyModuleDialogs();
        // The global pointers must be null again after teardown, so that code testing them does
        // not use a deleted dialog.
        QVERIFY(!recall::lookup::F_PesquisaGlobal7);
        QVERIFY(!recall::lookup::F_PesquisaGlobal7Report);
    }

    // More columns than the grid binds is an error from Open; the record is
    // reset and no window shows.
    void multiTooManyColumns_data() { testplant::addBackendRows(); }
    void multiTooManyColumns()
    {
        QFETCH(QString, backend);
        QVERIFY(use(backend));
        TF_PesquisaGlobal7Report &d = *m_multi;
        // The mark and eleven aliases make twelve columns, one more than the grid takes. Removing
        // the last one further down gives eleven, the largest number accepted.
        QStringList columns = {QStringLiteral("0 AS SEL")};
        for (int i = 1; i <= 11; ++i)
            columns << QStringLiteral("id AS c%1").arg(i);
        d.parametrosPesquisa.Sql = QStringLiteral("SELECT %1 FROM tulmo_pec.pesquisa_teste").arg(columns.join(u','));
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        bool acted = false;
        QVERIFY_THROWS_EXCEPTION(SessionError, drive(
                                                   d, [] {}, [&] { return d.Open(); }, &acted));
        QVERIFY(!acted);
        QVERIFY(d.parametrosPesquisa.Sql.isEmpty());

        columns.removeLast(); // eleven with the mark: fits
        // Filled in again because the failed Open has reset the record.
        d.parametrosPesquisa.Sql = QStringLiteral("SELECT %1 FROM tulmo_pec.pesquisa_teste").arg(columns.join(u','));
        d.parametrosPesquisa.utilizaMultiplasSelecao = true;
        // The bool assigned in `act` becomes 0 or 1, so -1 would mean that the mode was never
        // read.
        int sizedToContent = -1;
        drive(
            d,
            [&] {
                // With this many columns the widths are left adjustable. Stretching to share the
                // grid's width is what multiSingleRowResult checks for three columns.
                sizedToContent = child<QTableView>(d, "cxGrid1")->horizontalHeader()->sectionResizeMode(1)
                                 == QHeaderView::Interactive;
            },
            [&] { return d.Open(); }, &acted);
        QVERIFY(acted);
        QCOMPARE(sizedToContent, 1);
    }

    // The grid's row indicator follows the current row, and Enter with
    // Shift in the search box searches without moving on: with no row found
    // the focus stays in the box (plain Enter gives it to the grid).
    void indicatorAndShiftEnter()
    {
        QVERIFY(use(QStringLiteral("sqlite")));
        TF_PesquisaGlobal7 &d = *m_single;
        // Reads the vertical header of the model for one row: the marker on the current row, an
        // empty text on the others.
        auto indicator = [&](int row) { return d.rows()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString(); };
        bool stillOpen = false;
        QWidget *focus = nullptr;
        int found = -1;
        QStringList first, afterDown;
        const QVariant picked = drive(
            d,
            [&] {
                auto *box = child<QLineEdit>(d, "Word_Search");
                setSearch(d, QStringLiteral("Descrição"), QStringLiteral("Contendo"), "RadioMaiuscula",
                          QStringLiteral("zebu"));
                QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
                stillOpen = d.isVisible();
                focus = QApplication::focusWidget();
                found = d.rows()->rowCount();
                box->clear();
                // With the box cleared, the search brings back the six rows that have a name, so
                // the indicator has rows to move between.
                QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
                auto *grid = child<QTableView>(d, "DBGrid1");
                // Arrow keys move the current row only when the grid handles them; after
                // Shift+Enter the focus is still in the search box.
                grid->setFocus();
                first = {indicator(0), indicator(1)};
                QTest::keyClick(grid, Qt::Key_Down);
                afterDown = {indicator(0), indicator(1)};
            },
            [&] { return d.Open(lookupSql, 1, 3, 3, pgWordSearch, QStringLiteral("Código")); });
        QVERIFY(stillOpen);
        QCOMPARE(focus, child<QLineEdit>(d, "Word_Search"));
        QCOMPARE(found, 0);
        QCOMPARE(first, (QStringList{QStringLiteral("\u25B8"), QString()}));
        QCOMPARE(afterDown, (QStringList{QString(), QStringLiteral("\u25B8")}));
        QVERIFY(picked.isNull()); // closed by the test, not confirmed
    }
};

int main(int argc, char **argv)
{
    // Comes before the QApplication, because Qt chooses its platform plugin from the environment
    // while that object is constructed.
    recall::process::prepareGuiEnvironment();
    QApplication app(argc, argv);
    // Declared after `app`, so it is destroyed first and no widget or session it may still hold
    // outlives the application.
    TstLookup t;
    // The command line is passed on, so single tests can be chosen by name. The result is 0 only
    // when no test failed.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_lookup.moc"
