// The trace window driven as a user drives it: real widgets on the offscreen
// platform, first over hand-built traces, then building on a small plant
// (embedded database and PostgreSQL), and opened where a user opens it: a row
// of the report's preview and the recall window's lot field.
#include "../recall/RecallRequestCases.h"
#include "tests/common/TestPlant.h"
#include "files/StagedFile.h"
#include "lookup/SessionDialogs.h"
#include "lookup/TF_PesquisaGlobal7Report.h"
#include "lookup/ResultSet.h"
#include "reports/recallwindow/NullableDateEdit.h"
#include <reportengine/PageModel.h>
#include "reports/recallwindow/TF_RRastreabilidadeRecallAbate.h"
#include "reports/trace/TraceColumns.h"
#include "reports/tracewindow/RecallTraceWindow.h"
#include "reports/tracewindow/TraceTableModel.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
#include "ui/TNumEdit.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <map>
#include <memory>
#include <reportengine/Viewer.h>

using namespace recall;
using trace::RecallTrace;
using trace::RecallTraceWindow;
using trace::TraceSectionId;

namespace {

// One call of the message handler. The handler set in initTestCase records it instead of opening a
// box, so a test can tell a confirmation from a warning or an error by `kind` and compare the
// words shown.
struct Message {
    ui::MessageKind kind;
    QString title;
    QString text;
};

// The timers started by onNextModal in the running test. They are QPointers because a timer that
// has fired deletes itself and leaves a null entry; cleanup deletes the ones still waiting, so a
// watch whose window never came up cannot answer a dialog of the next test.
QList<QPointer<QTimer>> g_watches;

// Runs `fn` on the next modal window of type T that comes up.
template <class T>
void onNextModal(std::function<void(T *)> fn)
{
    // Call this before the click or key that opens the window: a modal dialog runs its own event
    // loop inside that call, and the timer fires from within that loop, every 20 ms, while the
    // test itself is blocked.
    auto *timer = new QTimer;
    g_watches.append(timer);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        // A modal window of another type leaves the timer running, so watches for different types
        // can wait side by side, as the file dialog and the message box do in
        // exportAsksAboutTheFileWritten.
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // The timer stops before `fn` runs, because `fn` may itself process events (a
            // QTRY_VERIFY, a nested dialog) and a live timer would then call it a second time for
            // the same window. deleteLater is used because the timer is still emitting its timeout
            // signal here.
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

// Types `path` as the file's name in Qt's file dialog and confirms it.
void typeFileName(QFileDialog *d, const QString &path)
{
    // This is the object name inside Qt's own widget-based file dialog; a native dialog has no
    // such child, and the check below would fail.
    auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    // QFileDialog declares accept() as protected while QDialog has it public, hence the cast. The
    // call is virtual, so the file dialog's own handling of the typed name still runs.
    static_cast<QDialog *>(d)->accept();
}

// A trace of two lots as the builder gives it: every section with its
// columns; the animals with weights and days whose text order is not their
// order (9,50 < 10,25 < 100,00; 02/01/2026 after 31/12/2025), one missing
// weight, and a supplier's name with accents.
RecallTrace handBuiltTrace()
{
    // The values are chosen so that the wrong kind of order or sum shows. As text the weights
    // would sort 1.234,50, 10,25, 100,00, 9,50; as numbers 9,50 comes first. The expected lists
    // and totals of several tests are worked out from these rows, so a changed value here changes
    // them too.
    RecallTrace t;
    t.parameters.codigoEmpresa = 1;
    t.parameters.dataInicial = QDate(2025, 12, 31);
    t.parameters.dataFinal = QDate(2026, 1, 2);
    t.parameters.dataBase = QDate(2026, 1, 5);
    t.lots = {1000, 1002};
    t.header = {QStringLiteral("1 - ( 01) Frigorífico Um"), QStringLiteral("1000, 1002"), QStringLiteral("0 - <Todas>")};
    // The order matters: the code below takes sections[0] as Origem and sections[1] as Animais,
    // conferenciaSaysSumsAndInconsistencies uses the enum value as the index, and the tabs are
    // expected in this same order.
    for (TraceSectionId id : {TraceSectionId::Origem, TraceSectionId::Animais, TraceSectionId::Quartos,
                              TraceSectionId::ItensPedido, TraceSectionId::Etiquetas, TraceSectionId::Conferencia,
                              TraceSectionId::Inconsistencias})
        t.sections.push_back(trace::emptySection(id));
    // The reference is taken after the loop has added the last section; a later push_back on the
    // vector could move the sections and leave it dangling.
    auto &origem = t.sections[0];
    // Builds a row in the section's own column order from values given by heading. A column
    // without a value gets an invalid QVariant, which the table shows as empty text; a heading
    // that is no column of the section is dropped without notice, so a misspelt one shows up as an
    // empty cell.
    auto row = [](const trace::TraceSection &s, std::map<QString, QVariant> values) {
        QVariantList r;
        for (const trace::TraceColumn &c : s.columns)
            r << (values.count(c.heading) ? values[c.heading] : QVariant());
        return r;
    };
    // The head counts 2.0 and 1.5 give the total 3,5 in searchTotalsAndEsc, and 2 alone once the
    // search has left this row as the one shown. The accents in the name are what that search has
    // to see past.
    origem.rows.push_back(row(origem, {{QStringLiteral("Pecuarista"), QStringLiteral("José Antônio São João")},
                                       {QStringLiteral("Propriedade rural"), QStringLiteral("Fazenda Boa Vista")},
                                       {QStringLiteral("ID do lote"), qint64(1000)},
                                       {QStringLiteral("Cabeças"), 2.0}}));
    origem.rows.push_back(row(origem, {{QStringLiteral("Pecuarista"), QStringLiteral("Maria Souza")},
                                       {QStringLiteral("Propriedade rural"), QStringLiteral("Sítio Alegre")},
                                       {QStringLiteral("ID do lote"), qint64(1002)},
                                       {QStringLiteral("Cabeças"), 1.5}}));
    auto &animais = t.sections[1];
    // One animal of the list below. The weight is a QVariant rather than a double so that a
    // missing weight stays apart from a weight of zero.
    struct A {
        qint64 registro;
        QDate dia;
        QVariant peso;
    };
    // Registers 1 to 3 belong to lot 1000, 4 and 5 to lot 1002. The weights present add up to 100
    // + 9,5 + 10,25 + 1234,5 = 1354,25, the total expected under the table; register 4 counts as a
    // row but adds nothing.
    for (const A &a : {A{1, QDate(2026, 1, 2), 100.0}, A{2, QDate(2025, 12, 31), 9.5}, A{3, QDate(2026, 1, 1), 10.25},
                       A{4, QDate(2026, 1, 1), QVariant()}, A{5, QDate(2025, 12, 31), 1234.5}})
        animais.rows.push_back(row(animais, {{QStringLiteral("Registro de abate"), a.registro},
                                             {QStringLiteral("Data de abate"), a.dia},
                                             {QStringLiteral("ID do lote"), qint64(a.registro < 4 ? 1000 : 1002)},
                                             {QStringLiteral("Espécie"), QStringLiteral("BOVINO")},
                                             {QStringLiteral("Peso banda 1"), a.peso}}));
    return t;
}

// The plant of the recall window's tests, and a second lot printed as 7 on
// the 10th (ID 1002, sequence 3): a report over every lot shows one line for
// both.
void fillPlant(testplant::Plant &f)
{
    // The shared data goes in first: the rows added here point to purchase order 100, species 1
    // and company 1, none of which this function inserts itself.
    recalltest::fillPlant(f);
    f.insert(QStringLiteral("tulmo_pec.lote_abate"),
             {{"id_lote_abate", 1002}, {"numero_lote", 7}, {"id_ordem_compra_gado", 100}});
    // Same day and company as the lot already printed as 7, but sequence 3 instead of 1. That is
    // what lets a report by lot join 1000 and 1002 on one line while a report by sequence keeps
    // them apart, the two cases of previewRowOpensItsLots.
    f.insert(QStringLiteral("tulmo_pec.registro_abate"), {{"id_registro_abate", 7},
                                                          {"data_abate", testplant::at("2026-03-10")},
                                                          {"sequencia_abate", 3},
                                                          {"id_carcaca_pesagem", 507},
                                                          {"id_especie", 1},
                                                          {"id_lote_abate", 1002},
                                                          {"codigo_empresa", 1},
                                                          {"motivo_desclassificacao", recalltest::null}});
    f.insert(QStringLiteral("tulmo_pec.carcaca_pesagem"), {{"id_carcaca_pesagem", 507},
                                                           {"id_lote_abate", 1002},
                                                           {"id_especie_gado", 1},
                                                           {"peso1", 130.0},
                                                           {"peso2", 111.11}});
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls init and cleanup around
// each data row. The tests therefore share this object: the plants and the open library are kept
// from test to test because they can serve again, while messages, the answer, the trace window and
// the replaced build and output functions are put back after or before each run.
class TestTraceWindow : public QObject {
    Q_OBJECT

private:
    // Filled by the handler from initTestCase and emptied by init, so it holds the messages of the
    // current data row. Many tests end by checking that it is empty, meaning the user was told
    // nothing by message.
    QList<Message> m_messages;
    // Used as the failure text of a wait, so that a trace window that never came up is reported
    // together with what the program said instead.
    QString messageTexts() const
    {
        QStringList texts;
        for (const Message &m : m_messages)
            texts << m.text;
        return texts.join(u'|');
    }
    // What the message handler answers a question.
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    // The window under test. It deletes itself when closed, and the QPointer then turns null; the
    // tests wait for exactly that to see that it is gone, and cleanup can delete it without
    // knowing whether it still exists.
    QPointer<RecallTraceWindow> m_trace;
    // One filled plant per backend name, made at first use and kept until cleanupTestCase, since
    // the libraries opened on it come and go as the tests switch backends.
    std::map<QString, std::unique_ptr<testplant::Plant>> m_plants;
    std::unique_ptr<session::GlobalLibrary> m_library;
    QString m_libraryBackend;

    // Gives the open library for `backend`, reusing the current one if it already belongs to that
    // backend. At most one library is open at a time, so a reference or pointer from an earlier
    // call ends as soon as another backend is asked for; tests fetch it anew for each data row.
    session::GlobalLibrary &library(const QString &backend)
    {
        if (m_library && m_libraryBackend == backend)
            return *m_library;
        // The lookup dialogs were created on the old library, so they go before it does; the new
        // ones are created at the end, once the new library is open.
        lookup::destroyModuleDialogs();
        m_library.reset();
        if (!m_plants.count(backend)) {
            // The plant enters the map after it has been filled. If filling throws, the
            // half-filled plant is dropped and the next call starts again from an empty one.
            auto plant = testplant::create(backend);
            fillPlant(*plant);
            m_plants[backend] = std::move(plant);
        }
        // The new library is kept in a local until open() has succeeded. If configuring or opening
        // throws, m_library stays null and the next call tries again instead of handing out a
        // library that was never opened.
        auto lib = std::make_unique<session::GlobalLibrary>();
        m_plants.at(backend)->configure(*lib, QStringLiteral("1"));
        lib->open();
        m_library = std::move(lib);
        m_libraryBackend = backend;
        lookup::createModuleDialogs(*m_library);
        return *m_library;
    }

    // Shows a finished trace without any build or database and makes the window the current one
    // for child() and cleanup. The returned reference is valid until the window closes, because
    // closing deletes it; after an Esc or a close, ask m_trace instead.
    RecallTraceWindow &shown(RecallTrace t)
    {
        m_trace = new RecallTraceWindow(std::move(t));
        m_trace->show();
        m_trace->activateWindow();
        // Shortcuts and keyboard focus work in the active window, so the helper waits for it here.
        // The result is left unused on purpose: tests that need no focus can go on without it, and
        // the others fail at their own checks.
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(m_trace);
        return *m_trace;
    }
    // Finds a control of the current trace window by object name and type, null if there is none.
    // m_trace must be set, so call shown() or RecallTraceWindow::open() first.
    template <class T>
    T *child(const char *name) const
    {
        return m_trace->findChild<T *>(QLatin1String(name));
    }
    QTableView *animais() const { return child<QTableView>("grdAnimais"); }
    // Column `heading` of the table as shown, top to bottom.
    static QStringList column(QTableView *table, const QString &heading)
    {
        // Reads through the table's own model, which is the sorting and filtering proxy, so the
        // texts come in the order and selection the user sees. If no heading matches, `c` ends at
        // columnCount(), the index is invalid and each row gives an empty text, which the
        // comparison in the test then shows.
        QAbstractItemModel *m = table->model();
        int c = 0;
        while (c < m->columnCount() && m->headerData(c, Qt::Horizontal).toString() != heading)
            ++c;
        QStringList texts;
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, c).data().toString();
        return texts;
    }
    static int columnOf(QTableView *table, const QString &heading)
    {
        // The column is looked up by heading, so the tests do not depend on where a column stands;
        // -1 means there is no such heading and must be checked before it is used for a click.
        for (int c = 0; c < table->model()->columnCount(); ++c)
            if (table->model()->headerData(c, Qt::Horizontal).toString() == heading)
                return c;
        return -1;
    }

private slots:
    void initTestCase()
    {
        // The expected texts are Brazilian: a comma before the decimals, a point between thousands
        // (1.234,50) and day before month. Setting the default locale here, before a window
        // exists, keeps them the same on a machine with another language.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        testplant::useTestModuleSettings();
        // Replaces the message boxes by a record and a ready answer; a real box would be modal and
        // hold the test until somebody clicked. The lambda keeps `this`, which is why
        // cleanupTestCase takes it out again.
        ui::setMessageHandler([this](QWidget *, ui::MessageKind kind, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons) {
            m_messages.append({kind, title, text});
            return m_answer;
        });
    }

    void init()
    {
        // A test that wants another answer, such as Yes or No to replacing a file, sets m_answer
        // itself; resetting it here keeps that choice from reaching the next data row.
        m_messages.clear();
        m_answer = QMessageBox::Ok;
    }

    void cleanup()
    {
        // Emptying the list with std::exchange leaves no entry behind for the next test. Watches
        // that fired are null by now, and deleting a null pointer does nothing.
        for (const QPointer<QTimer> &t : std::exchange(g_watches, {}))
            delete t.data();
        // Deletes the window if the test left it open; when it has already closed itself the
        // pointer is null.
        delete m_trace.data();
        // An empty function undoes the test's own build or writer. The tests that open a trace
        // from the preview or the lot field set none and expect a finished trace, so a replacement
        // left over from build() would make them read invented data.
        trace::setTraceBuild({});
        trace::setTraceOutputCalls({});
    }

    void cleanupTestCase()
    {
        // The reverse of the order in library(): the dialogs first, then the library they were
        // created on, and last the plants whose databases the library had open.
        lookup::destroyModuleDialogs();
        m_library.reset();
        m_plants.clear();
        ui::setMessageHandler({});
    }

    // One tab per section with its row count; every control named, with an
    // accessible name; numbers in Brazilian form, weights with two
    // decimals, days dd/MM/yyyy, a missing weight empty.
    void tabsNamesAndTexts()
    {
        RecallTraceWindow &w = shown(handBuiltTrace());
        auto *tabs = child<QTabWidget>("tabSecoes");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList{QStringLiteral("Origem (2)"), QStringLiteral("Animais (5)"),
                                      QStringLiteral("Quartos e lotes de entrada (0)"),
                                      QStringLiteral("Itens de pedido (0)"), QStringLiteral("Etiquetas (0)"),
                                      QStringLiteral("Conferência (0)"), QStringLiteral("Inconsistências (0)")}));
        // Seven fixed controls by name; the loop adds the tables found in the window, one for each
        // of the seven sections, which gives the 7 + 7 checked below. A new section or a renamed
        // control changes this test.
        QStringList controls{QStringLiteral("edtLocalizar"), QStringLiteral("btnCancelar"),
                             QStringLiteral("pbProgresso"), QStringLiteral("tabSecoes"), QStringLiteral("btnExportar"),
                             QStringLiteral("btnImprimir"), QStringLiteral("btnFechar")};
        for (const QTableView *t : w.findChildren<QTableView *>())
            controls << t->objectName();
        QCOMPARE(controls.size(), 7 + 7);
        for (const QString &name : controls) {
            auto *c = w.findChild<QWidget *>(name);
            QVERIFY2(c && !c->accessibleName().isEmpty(), qPrintable(name));
        }
        // No heading has been clicked yet, so the rows stand in the order of the trace, not
        // sorted. The fourth animal has no weight and must show as empty text rather than 0,00.
        QCOMPARE(column(animais(), QStringLiteral("Peso banda 1")),
                 (QStringList{QStringLiteral("100,00"), QStringLiteral("9,50"), QStringLiteral("10,25"), QString(),
                              QStringLiteral("1.234,50")}));
        QCOMPARE(column(animais(), QStringLiteral("Data de abate")).first(), QStringLiteral("02/01/2026"));
        // Head counts have no fixed number of decimals, unlike the weights: 2.0 is shown as 2 and
        // 1.5 as 1,5.
        QCOMPARE(column(child<QTableView>("grdOrigem"), QStringLiteral("Cabeças")),
                 (QStringList{QStringLiteral("2"), QStringLiteral("1,5")}));
        QVERIFY(child<QLabel>("lblResumo")->text().contains(u"1000, 1002"));
        // The trace has no rows in the Inconsistências section, so the line stops after the sums;
        // conferenciaSaysSumsAndInconsistencies adds one such row and expects the second sentence.
        QCOMPARE(child<QLabel>("lblConferencia")->text(),
                 QStringLiteral("Conferência: os registros listados somam os números do relatório."));
        QVERIFY(!child<QPushButton>("btnCancelar")->isVisible());
        // A picture to look at, only where one is asked for.
        if (const QString folder = qEnvironmentVariable("RECALL_TEST_PICTURES"); !folder.isEmpty()) {
            child<QTabWidget>("tabSecoes")->setCurrentIndex(1);
            QVERIFY(w.grab().save(folder + QStringLiteral("/tst_tracewindow_animais.png")));
        }
    }

    // The window holds its trace once: each tab's table shows the trace's
    // own section, not a copy of it.
    void tablesShareTheTrace()
    {
        RecallTraceWindow &w = shown(handBuiltTrace());
        // The tables are collected tab by tab rather than with one search over the window, because
        // the test needs table i to be the one on tab i, in step with sections[i].
        const std::vector<QTableView *> tables = [&] {
            std::vector<QTableView *> v;
            auto *tabs = child<QTabWidget>("tabSecoes");
            for (int i = 0; i < tabs->count(); ++i)
                v.push_back(tabs->widget(i)->findChild<QTableView *>());
            return v;
        }();
        QCOMPARE(tables.size(), w.trace()->sections.size());
        for (size_t i = 0; i < tables.size(); ++i) {
            // The view holds a sort and filter proxy with the trace's model behind it. A table
            // without that chain gives a null model and fails here instead of crashing on the next
            // line.
            auto *proxy = qobject_cast<QSortFilterProxyModel *>(tables[i]->model());
            auto *model = proxy ? qobject_cast<trace::TraceTableModel *>(proxy->sourceModel()) : nullptr;
            QVERIFY(model);
            // Compares addresses, not contents: an equal copy of the section would pass a
            // comparison of values but means holding a large trace twice.
            QVERIFY2(&model->section() == &w.trace()->sections[i], qPrintable(w.trace()->sections[i].title));
        }
    }

    // Tab walks the window: search, the sections' tabs, the table shown,
    // then the buttons, and back to the search.
    void tabOrder()
    {
        RecallTraceWindow &w = shown(handBuiltTrace());
        child<QLineEdit>("edtLocalizar")->setFocus();
        QStringList walk;
        // Six steps because there are five stops after the search and the sixth returns to it. The
        // key goes to whatever has the focus at that moment, as a keyboard would send it.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *f = QApplication::focusWidget();
            walk << (f ? f->objectName() : QString());
        }
        // qt_tabwidget_tabbar is the name Qt gives the tab bar inside a QTabWidget. The table must
        // let Tab leave it after one press, although a QTableView by default uses Tab to move
        // between cells. Cancelar is missing from the walk because it is hidden while nothing is
        // being built.
        QCOMPARE(walk, (QStringList{QStringLiteral("qt_tabwidget_tabbar"), QStringLiteral("grdOrigem"),
                                    QStringLiteral("btnExportar"), QStringLiteral("btnImprimir"),
                                    QStringLiteral("btnFechar"), QStringLiteral("edtLocalizar")}));
        QVERIFY(w.isVisible());
    }

    // The Conferência line says both facts: whether the listed records sum
    // to the report, and how many records make a balance impossible.
    void conferenciaSaysSumsAndInconsistencies()
    {
        RecallTrace t = handBuiltTrace();
        trace::TraceSection &odd = t.sections[size_t(TraceSectionId::Inconsistencias)];
        // Round brackets make a list with one invalid value per column; braces would make a list
        // holding the single number of columns. What the row says does not matter here, because
        // the line gives the count of rows.
        odd.rows.push_back(QVariantList(int(odd.columns.size())));
        shown(std::move(t));
        QCOMPARE(child<QLabel>("lblConferencia")->text(),
                 QStringLiteral("Conferência: os registros listados somam os números do relatório. "
                                "1 inconsistência(s) listada(s) (aba Inconsistências)."));
    }

    // A click on a heading sorts by the column's values: weights as
    // numbers, days as days, missing values first; a second click reverses.
    void sortsByValue_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("ascending");
        // The empty weight comes first, then the numbers by size. Sorted as text, 1.234,50 would
        // come before 10,25 and 9,50 would be last.
        QTest::newRow("weight as number") << QStringLiteral("Peso banda 1")
                                          << QStringList{QString(), QStringLiteral("9,50"), QStringLiteral("10,25"),
                                                         QStringLiteral("100,00"), QStringLiteral("1.234,50")};
        // Sorted as text, 01/01/2026 would come before 31/12/2025. Two pairs of animals share a
        // day, but their texts are equal, so the order inside a pair cannot change the result.
        QTest::newRow("day as day") << QStringLiteral("Data de abate")
                                    << QStringList{QStringLiteral("31/12/2025"), QStringLiteral("31/12/2025"),
                                                   QStringLiteral("01/01/2026"), QStringLiteral("01/01/2026"),
                                                   QStringLiteral("02/01/2026")};
    }
    void sortsByValue()
    {
        QFETCH(QString, heading);
        QFETCH(QStringList, ascending);
        shown(handBuiltTrace());
        child<QTabWidget>("tabSecoes")->setCurrentIndex(1);
        QHeaderView *header = animais()->horizontalHeader();
        const int c = columnOf(animais(), heading);
        QVERIFY(c >= 0);
        // The click lands in the middle of the heading, since near its edge the header takes the
        // mouse for resizing. sectionViewportPosition already allows for a table scrolled
        // sideways.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
        QCOMPARE(column(animais(), heading), ascending);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        // Reversing the weights gives 1.234,50, 100,00, 10,25, 9,50 and then the empty one; moving
        // that to the front gives the order the window must show. The days have no missing value,
        // so for them the plain reverse is right.
        if (descending.last().isEmpty()) { // missing values stay first
            descending.removeLast();
            descending.prepend(QString());
        }
        QCOMPARE(column(animais(), heading), descending);
    }

    // Ctrl+F takes the search; its words keep the rows holding all of them
    // in any case and with or without accents, and the totals follow the
    // rows shown; Esc clears the search, and the next Esc closes (and
    // frees) the window.
    void searchTotalsAndEsc()
    {
        RecallTraceWindow &w = shown(handBuiltTrace());
        auto *search = child<QLineEdit>("edtLocalizar");
        auto *totals = child<QLabel>("lblTotaisOrigem");
        QCOMPARE(totals->text(), QStringLiteral("2 linha(s) — Totais: Cabeças: 3,5"));
        animais()->setFocus();
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasFocus());
        // Two words in other case and without accents must both be found in "José Antônio São
        // João". Maria Souza's row has neither, so one row of two is left and the total falls from
        // 3,5 to 2.
        QTest::keyClicks(search, QStringLiteral("SAO joao"));
        QCOMPARE(column(child<QTableView>("grdOrigem"), QStringLiteral("Pecuarista")),
                 QStringList{QStringLiteral("José Antônio São João")});
        QCOMPARE(totals->text(), QStringLiteral("1 de 2 linha(s) — Totais: Cabeças: 2"));
        // The same words on another tab: its rows that hold them (none here).
        child<QTabWidget>("tabSecoes")->setCurrentIndex(1);
        QCOMPARE(animais()->model()->rowCount(), 0);
        search->setFocus();
        // The same key does two things depending on the search: with text in it the first Esc
        // clears it and the window stays, and with the search empty the next Esc closes the
        // window.
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(search->text().isEmpty());
        QCOMPARE(animais()->model()->rowCount(), 5);
        QCOMPARE(child<QLabel>("lblTotaisAnimais")->text(),
                 QStringLiteral("5 linha(s) — Totais: Peso banda 1: 1.354,25"));
        QVERIFY(m_trace);
        QTest::keyClick(search, Qt::Key_Escape);
        // The window is not deleted inside the key press but when events are next processed, so
        // the test has to wait for the pointer to turn null.
        QTRY_VERIFY(!m_trace); // closed and deleted
    }

    // Exportar (Ctrl+E) hands the whole trace to the writer with the path
    // chosen in the file dialog; the kind follows the name's ending, or the
    // filter chosen for a name without one.
    void exportCallsTheWriter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("written");
        // An ending in the name decides the kind and is matched in any case: r.PDF is written as a
        // PDF, with the name kept as typed. The plain name r has no ending, so the chosen filter
        // decides, and the path becomes r.csv.
        QTest::newRow("xlsx") << "r.xlsx" << QString() << int(trace::TraceOutputKind::Xlsx) << "r.xlsx";
        QTest::newRow("pdf") << "r.PDF" << QString() << int(trace::TraceOutputKind::Pdf) << "r.PDF";
        QTest::newRow("csv by filter") << "r" << "Texto separado por vírgulas (*.csv)"
                                       << int(trace::TraceOutputKind::Csv) << "r.csv";
    }
    void exportCallsTheWriter()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(int, kind);
        QFETCH(QString, written);
        QTemporaryDir dir;
        int calls = 0;
        int gotKind = -1;
        QString gotPath;
        std::vector<qint64> gotLots;
        // The first function stands in for the file writer and the second, left empty, for the
        // printing. This one records what it was given and writes nothing, so the test sees the
        // window's choice of path and kind apart from the making of the file.
        trace::setTraceOutputCalls({[&](const RecallTrace &t, trace::TraceOutputKind k, const QString &path) {
                                        ++calls;
                                        gotKind = int(k);
                                        gotPath = path;
                                        gotLots = t.lots;
                                    },
                                    {}});
        RecallTraceWindow &w = shown(handBuiltTrace());
        // Set before Ctrl+E, because that key press returns after the dialog has closed and the
        // export is over; from there on the results can be compared without waiting.
        onNextModal<QFileDialog>([&](QFileDialog *d) {
            if (!filter.isEmpty()) { // chosen in the dialog's list of kinds, as a user does
                auto *kinds = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                QVERIFY(kinds);
                const int wanted = kinds->findText(filter);
                // The wanted filter must not be the first entry: the code selects the one above it
                // and presses Down. A choice made from the keyboard counts as the user's own and
                // makes the dialog take the filter, while setCurrentIndex alone would just change
                // the text in the box.
                QVERIFY(wanted > 0);
                kinds->setCurrentIndex(wanted - 1);
                QTest::keyClick(kinds, Qt::Key_Down);
                QCOMPARE(d->selectedNameFilter(), filter);
            }
            typeFileName(d, dir.filePath(name));
        });
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(calls, 1);
        QCOMPARE(gotPath, dir.filePath(written));
        QCOMPARE(gotKind, kind);
        QCOMPARE(gotPath, dir.filePath(written));
        QCOMPARE(gotLots, (std::vector<qint64>{1000, 1002}));
        QVERIFY(m_messages.isEmpty());
        // The status line shows the path with the platform's separators, while the writer gets it
        // with forward slashes, so the path is converted before comparing.
        QVERIFY(child<QLabel>("lblStatus")->text().contains(QDir::toNativeSeparators(gotPath)));
    }

    // The question before a file is replaced names the file that will be
    // written: a name typed with another ending gets the kind's ending, and
    // the file of the typed name is neither asked about nor touched.
    void exportAsksAboutTheFileWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("asked"); // "" when nothing is asked
        QTest::addColumn<bool>("written");
        // The kind here is the workbook, so the typed sp.txt becomes sp.txt.xlsx: the ending is
        // added after the one typed, not put in its place. In the first two rows that file does
        // not exist and there is nothing to ask.
        QTest::newRow("other ending, nothing there") << "sp.txt" << QStringList{} << int(QMessageBox::Yes) << ""
                                                     << true;
        QTest::newRow("other ending, that file there")
            << "sp.txt" << QStringList{"sp.txt"} << int(QMessageBox::Yes) << "" << true;
        // Both files exist and the question must name sp.txt.xlsx alone. In the next row the
        // answer is No, and the writer must then not be called at all.
        QTest::newRow("file written there, replaced")
            << "sp.txt" << QStringList{"sp.txt", "sp.txt.xlsx"} << int(QMessageBox::Yes) << "sp.txt.xlsx" << true;
        QTest::newRow("file written there, kept")
            << "sp.txt" << QStringList{"sp.txt.xlsx"} << int(QMessageBox::No) << "sp.txt.xlsx" << false;
        QTest::newRow("own ending, asked once") << "r.xlsx" << QStringList{"r.xlsx"} << int(QMessageBox::Yes)
                                                << "r.xlsx" << true;
    }
    void exportAsksAboutTheFileWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, present);
        QFETCH(int, answer);
        QFETCH(QString, asked);
        QFETCH(bool, written);
        QTemporaryDir dir;
        // The contents do not matter, only that the files exist when the window looks for them.
        for (const QString &name : present) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QStringList paths;
        trace::setTraceOutputCalls(
            {[&](const RecallTrace &, trace::TraceOutputKind, const QString &path) { paths << path; }, {}});
        // The window's own question goes through the message handler, which gives this answer; the
        // watch for a QMessageBox below is for a box put up by the file dialog.
        m_answer = QMessageBox::StandardButton(answer);
        RecallTraceWindow &w = shown(handBuiltTrace());
        // Any question the file dialog itself would ask is answered too.
        QStringList dialogAsked;
        // Expected never to fire: a second question from the dialog would show up in dialogAsked.
        // Answering it keeps a failing run from hanging in that box, and cleanup removes the watch
        // when it has not been used.
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            dialogAsked << box->text();
            box->button(QMessageBox::Yes)->click();
        });
        onNextModal<QFileDialog>([&](QFileDialog *d) { typeFileName(d, dir.filePath(typed)); });
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(dialogAsked, QStringList());
        QStringList questions;
        // Other messages may come up during an export, so just the confirmations are counted as
        // questions.
        for (const Message &m : m_messages)
            if (m.kind == ui::MessageKind::Confirmation)
                questions << m.text;
        const QString file = dir.filePath(asked);
        QCOMPARE(questions, asked.isEmpty() ? QStringList()
                                            : QStringList{QStringLiteral("\"%1\" já existe. Deseja substituí-lo?")
                                                              .arg(QDir::toNativeSeparators(file))});
        // Works out the path the writer must get: r.xlsx stays as it is, sp.txt gets .xlsx added.
        // An answer of No leaves `paths` empty whatever the target is.
        const QString target = dir.filePath(typed.endsWith(QLatin1String(".xlsx")) ? typed : typed + ".xlsx");
        QCOMPARE(paths, written ? QStringList{target} : QStringList());
    }

    // The writer's failure reaches the user through the message handler, in
    // its own words, and no file is left; the window stays.
    void exportFailureIsShown()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("falta/r.xlsx"));
        // The writer fails at once with its own text. The window has to catch this error and show
        // the text after "ATENÇÃO! " as a warning; nothing is created on disk, as the folder falta
        // does not exist.
        trace::setTraceOutputCalls({[](const RecallTrace &, trace::TraceOutputKind, const QString &) {
                                        throw files::OutputError(QStringLiteral("Pasta inexistente: falta"), false);
                                    },
                                    {}});
        RecallTraceWindow &w = shown(handBuiltTrace());
        onNextModal<QFileDialog>([&](QFileDialog *d) { typeFileName(d, path); });
        child<QPushButton>("btnExportar")->click();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, ui::MessageKind::Warning);
        QCOMPARE(m_messages[0].text, QStringLiteral("ATENÇÃO! Pasta inexistente: falta"));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(w.isVisible());
    }

    // Imprimir (Ctrl+P): Qt's print dialog, then the trace painted on the
    // printer chosen; a cancelled dialog paints nothing.
    void printPaintsOnThePrinter()
    {
        int painted = 0;
        // The first function, the file writer, is left empty this time. The count goes up only for
        // a trace of two lots on a device that is a QPrinter, so painted == 1 below says that the
        // right trace reached a printer, and did so once.
        trace::setTraceOutputCalls({{}, [&](const RecallTrace &t, QPagedPaintDevice &device) {
                                        painted += t.lots.size() == 2 && dynamic_cast<QPrinter *>(&device);
                                    }});
        RecallTraceWindow &w = shown(handBuiltTrace());
        // The first round goes by Ctrl+P and is cancelled, the second by the button and is
        // accepted, so both ways to print are covered. Each watch serves one dialog, so the second
        // is set after the first has closed.
        onNextModal<QPrintDialog>([](QPrintDialog *d) { d->reject(); });
        QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(painted, 0);
        onNextModal<QPrintDialog>([](QPrintDialog *d) { d->accept(); });
        child<QPushButton>("btnImprimir")->click();
        QCOMPARE(painted, 1);
    }

    // --- building on a plant --------------------------------------------

    // A build of three lots on a worker thread: the window says which lot
    // it traces and shows the trace when done; a stop from Cancelar returns
    // at once (the build is still running when the click returns) and
    // ends it without a trace or a message; a failure shows the session's
    // message.
    void build_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("end");
        for (const QString &b : testplant::backendNames())
            for (const char *end : {"done", "cancelled", "failed"})
                QTest::addRow("%s %s", qPrintable(b), end) << b << QString::fromLatin1(end);
    }
    void build()
    {
        QFETCH(QString, backend);
        QFETCH(QString, end);
        testplant::guarded([&] {
            session::GlobalLibrary *lib = &library(backend);
            // Written by the test and read by the build on the worker thread, hence atomic. It
            // lives on this stack frame while the build holds a reference to it, so the test must
            // wait for the build to end before it leaves this block.
            std::atomic<bool> releaseFirstLot{false};
            // Stands in for the real build with the same contract: report progress after each lot,
            // look at the stop token, and end with a trace or an exception. It runs on the worker
            // thread, so it throws on a problem instead of using the test macros.
            trace::setTraceBuild([&](const QSqlDatabase &db, const session::Backend &, const reports::RecallParameters &p,
                                     const reports::RecallHeaderTexts &h, const std::vector<qint64> &lots,
                                     std::stop_token stop, const trace::TraceProgress &progress) {
                // Shows that the window hands the build a connection that is open; otherwise the
                // message "sem conexão" would appear and fail the row.
                if (!db.isOpen())
                    throw session::SessionError(QStringLiteral("sem conexão"));
                RecallTrace t;
                t.parameters = p;
                t.header = h;
                t.lots = lots;
                for (int i = 0; i < int(lots.size()); ++i) {
                    // The first lot waits for the test; the others take a moment.
                    while (i == 0 && !releaseFirstLot && !stop.stop_requested())
                        QThread::msleep(5);
                    // The later lots take 30 ms each, so that the timer polling every millisecond
                    // below has time to see the status of the lots in between.
                    QThread::msleep(i == 0 ? 0 : 30);
                    // The stop is looked at before the failure. The StatementEnd::Cancelled in the
                    // exception marks it as the user's own stop, for which the window must show no
                    // message; the failure below comes without it and must be shown.
                    if (stop.stop_requested())
                        throw session::SessionError(QStringLiteral("Cancelado."), session::StatementEnd::Cancelled);
                    if (end == QLatin1String("failed"))
                        throw session::SessionError(QStringLiteral("Falha ao consultar o lote 1000: servidor caiu"));
                    // Reports lots finished, not the one in hand: after the first lot this is
                    // progress(1, 3), and the window then says "Rastreando lote 2 de 3...".
                    progress(i + 1, int(lots.size()));
                }
                t.sections.push_back(trace::emptySection(TraceSectionId::Origem));
                return t;
            });
            trace::TraceRequest request;
            request.parameters.codigoEmpresa = 1;
            request.parameters.dataInicial = request.parameters.dataFinal = request.parameters.dataBase =
                recalltest::kDay1;
            request.lots = {1000, 1001, 1002};
            QStringList statuses;
            // open() returns while the worker is running. The first lot is still held back by
            // releaseFirstLot, so the checks that follow see the window in the middle of the build
            // however slow or fast the machine is.
            m_trace = RecallTraceWindow::open([lib] { return lib; }, request, nullptr);
            auto *status = child<QLabel>("lblStatus");
            QVERIFY(m_trace->building());
            QCOMPARE(status->text(), QStringLiteral("Rastreando lote 1 de 3..."));
            QVERIFY(child<QPushButton>("btnCancelar")->isVisible());
            QVERIFY(!child<QPushButton>("btnExportar")->isEnabled());
            QTimer poll;
            // Notes each change of the status text while the wait below processes events; reading
            // the label once at the end would miss the steps in between.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (statuses.isEmpty() || statuses.last() != status->text())
                    statuses << status->text();
            });
            poll.start(1);
            if (end == QLatin1String("cancelled")) {
                child<QPushButton>("btnCancelar")->click();
                QVERIFY(m_trace->building()); // the click did not wait for the worker
                QCOMPARE(status->text(), QStringLiteral("Cancelando..."));
            } else {
                // Lets the first lot go on. In the cancelled row it stays false, and the stop
                // token is what ends the waiting loop.
                releaseFirstLot = true;
            }
            QTRY_VERIFY(!m_trace->building());
            if (end == QLatin1String("done")) {
                QVERIFY(m_trace->trace());
                QCOMPARE(m_trace->trace()->lots, request.lots);
                QVERIFY2(statuses.contains(QStringLiteral("Rastreando lote 2 de 3...")), qPrintable(statuses.join(u'|')));
                QVERIFY(m_messages.isEmpty());
                QVERIFY(child<QPushButton>("btnExportar")->isEnabled());
                QCOMPARE(child<QTabWidget>("tabSecoes")->count(), 1);
            } else if (end == QLatin1String("cancelled")) {
                QVERIFY(!m_trace->trace());
                QCOMPARE(status->text(), QStringLiteral("Rastreamento cancelado."));
                QVERIFY(m_messages.isEmpty());
            } else {
                QVERIFY(!m_trace->trace());
                QCOMPARE(m_messages.size(), 1);
                QCOMPARE(m_messages[0].kind, ui::MessageKind::Error);
                QCOMPARE(m_messages[0].text, QStringLiteral("Falha ao consultar o lote 1000: servidor caiu"));
            }
            // Holds for all three ends, so that Cancelar is not left on a window that has nothing
            // to stop.
            QVERIFY(!child<QPushButton>("btnCancelar")->isVisible());
        });
    }

    // Closing the window while it builds stops the build; the window goes
    // once the worker has ended.
    void closeWhileBuilding_data() { testplant::addBackendRows(); }
    void closeWhileBuilding()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            session::GlobalLibrary *lib = &library(backend);
            // This build ends by the stop token and in no other way. If closing the window did not
            // ask for the stop, the worker would run on and the wait for m_trace to turn null
            // would time out.
            trace::setTraceBuild([](const QSqlDatabase &, const session::Backend &, const reports::RecallParameters &,
                                    const reports::RecallHeaderTexts &, const std::vector<qint64> &,
                                    std::stop_token stop, const trace::TraceProgress &) -> RecallTrace {
                while (!stop.stop_requested())
                    QThread::msleep(5);
                throw session::SessionError(QStringLiteral("Cancelado."), session::StatementEnd::Cancelled);
            });
            trace::TraceRequest request;
            request.lots = {1000};
            m_trace = RecallTraceWindow::open([lib] { return lib; }, request, nullptr);
            QVERIFY(QTest::qWaitForWindowActive(m_trace));
            QTest::keyClick(m_trace.data(), Qt::Key_Escape);
            // The window must disappear from view with the key press, even though the object may
            // live on until its worker has ended; the next line waits for that second step.
            QVERIFY(!m_trace || !m_trace->isVisible());
            QTRY_VERIFY(!m_trace);
            // The build ended with an exception, but it was the user's own stop, so nothing is
            // reported.
            QVERIFY(m_messages.isEmpty());
        });
    }

    // --- where a user opens it -------------------------------------------

    // A double-click on a report line, or its pop-up item "Rastrear lote 7
    // ...", opens the trace of that line's lots: both lots printed as 7 on
    // the 10th in a report by lot, the one of sequence 1 in a report by
    // sequence. The trace windows stay, over the report window, when the
    // preview closes.
    void previewRowOpensItsLots_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("grouping");
        QTest::addColumn<std::vector<qint64>>("lots");
        for (const QString &b : testplant::backendNames()) {
            // The grouping is 0 by lot and 1 by sequence. Lots 1000 and 1002 are both printed as 7
            // on the 10th, with sequences 1 and 3, so the first line stands for both lots when
            // grouped by lot and for 1000 alone when grouped by sequence.
            QTest::addRow("%s por lote", qPrintable(b)) << b << 0 << std::vector<qint64>{1000, 1002};
            QTest::addRow("%s por sequencia", qPrintable(b)) << b << 1 << std::vector<qint64>{1000};
        }
    }
    void previewRowOpensItsLots()
    {
        QFETCH(QString, backend);
        QFETCH(int, grouping);
        QFETCH(std::vector<qint64>, lots);
        testplant::guarded([&] {
            session::GlobalLibrary *lib = &library(backend);
            reports::TF_RRastreabilidadeRecallAbate w([lib] { return lib; });
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.findChild<reports::NullableDateEdit *>(QStringLiteral("edtDataInicial"))->setDate(recalltest::kDay1);
            w.findChild<reports::NullableDateEdit *>(QStringLiteral("edtDataFinal"))->setDate(recalltest::kDay1);
            w.findChild<reports::NullableDateEdit *>(QStringLiteral("edtDataBase"))->setDate(recalltest::kDay2);
            w.findChild<QRadioButton *>(grouping ? QStringLiteral("rgAgrupamentoPorSequencia")
                                                 : QStringLiteral("rgAgrupamentoPorLote"))
                ->setChecked(true);
            // Filled while the preview is up and compared after it has closed, when the click on
            // B_Visualiza returns. A failed check inside the callback would leave just the
            // callback, not the test.
            std::vector<qint64> byClick, byMenu;
            QString caption, title, outside;
            onNextModal<QDialog>([&](QDialog *preview) {
                auto *viewer = preview->findChild<rpt::ReportViewer *>();
                QVERIFY(viewer);
                // The pages are made while the preview is already showing; without a finished
                // first page there would be no row to click.
                QTRY_VERIFY(viewer->pageCount() > 0 && viewer->absolutePageNo() == 1);
                const rpt::Page page = viewer->screenDevice().page(0);
                QVERIFY(!page.rowBands.empty());
                const rpt::RowBand band = page.rowBands.front();
                // The page is measured in millimetres: 40 mm from the left edge and half-way down
                // the first row's band, times the viewer's scale, plus where the page begins in
                // the viewport, gives the pixel to click.
                const QPoint at =
                    (viewer->pageOrigin() + QPointF(40, band.topMm + band.heightMm / 2) * viewer->scale()).toPoint();
                QTest::mouseDClick(viewer->viewport(), Qt::LeftButton, {}, at);
                QTRY_VERIFY(preview->findChild<RecallTraceWindow *>());
                byClick = preview->findChild<RecallTraceWindow *>()->lots();
                title = preview->findChild<RecallTraceWindow *>()->windowTitle();
                auto *item = preview->findChild<QAction *>(QStringLiteral("LinhaRelatorio1"));
                QVERIFY(item);
                // Over the page header: no row, no item.
                const QPoint header = (viewer->pageOrigin() + QPointF(40, 15) * viewer->scale()).toPoint();
                QContextMenuEvent onHeader(QContextMenuEvent::Mouse, header, viewer->viewport()->mapToGlobal(header));
                QApplication::sendEvent(viewer->viewport(), &onHeader);
                // Whether the item is offered is decided for the point where the menu opens, so
                // its visibility is read after the event; an empty text stands for "not offered".
                outside = item->isVisible() ? item->text() : QString();
                // The pop-up does not block the test, so it must be closed here before the next
                // menu is opened on the row.
                if (QWidget *menu = QApplication::activePopupWidget())
                    menu->close();
                QContextMenuEvent onRow(QContextMenuEvent::Mouse, at, viewer->viewport()->mapToGlobal(at));
                QApplication::sendEvent(viewer->viewport(), &onRow);
                caption = item->isVisible() ? item->text() : QString();
                if (QWidget *menu = QApplication::activePopupWidget())
                    menu->close();
                // Triggered after the menu was opened over the row, because the item acts on the
                // line the menu was opened for. This gives a second trace window beside the one
                // from the double-click.
                item->trigger();
                const auto opened = preview->findChildren<RecallTraceWindow *>();
                QCOMPARE(opened.size(), 2);
                byMenu = opened.last()->lots();
                preview->close();
            });
            w.B_Visualiza()->click();
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
            QCOMPARE(byClick, lots);
            QCOMPARE(byMenu, lots);
            QCOMPARE(caption, QStringLiteral("Rastrear lote 7 ..."));
            QVERIFY(outside.isEmpty());
            QVERIFY2(title.startsWith(QStringLiteral("Rastreamento - Lote 7 de 10/03/2026")), qPrintable(title));
            // While the preview was up the trace windows were found under it; now they must be
            // direct children of the report window, or they would have been deleted along with the
            // preview.
            const auto kept = w.findChildren<RecallTraceWindow *>(Qt::FindDirectChildrenOnly);
            QCOMPARE(kept.size(), 2);
            for (RecallTraceWindow *t : kept) {
                QVERIFY(t->isVisible());
                QTRY_VERIFY(!t->building());
                QVERIFY(t->trace());
                QCOMPARE(t->trace()->parameters.dataInicial, recalltest::kDay1);
                QCOMPARE(t->trace()->parameters.dataFinal, recalltest::kDay1);
                // A line of a report by sequence brings its own sequence into the trace's
                // parameters, here 1; a line of a report by lot leaves it at 0.
                QCOMPARE(t->trace()->parameters.sequenciaAbate, grouping ? 1.0 : 0.0);
                QVERIFY2(t->trace()->header.lote.startsWith(QStringLiteral("1000 - Pecuarista 1 - Fazenda 1")),
                         qPrintable(t->trace()->header.lote));
            }
            if (const QString folder = qEnvironmentVariable("RECALL_TEST_PICTURES"); !folder.isEmpty())
                QVERIFY(kept.front()->grab().save(
                    folder + QStringLiteral("/tst_tracewindow_%1_%2.png").arg(backend).arg(grouping)));
        });
    }

    // "Rastrear lotes..." in the lot field's pop-up menu: the multi-pick
    // lookup of the company's lots of the dates with their supplier and
    // farm; the lots marked are traced under the window's parameters, the
    // lot typed aside. Parameters the report refuses are refused first.
    void lotFieldMenuTracesMarkedLots_data() { testplant::addBackendRows(); }
    void lotFieldMenuTracesMarkedLots()
    {
        QFETCH(QString, backend);
        testplant::guarded([&] {
            session::GlobalLibrary *lib = &library(backend);
            reports::TF_RRastreabilidadeRecallAbate w([lib] { return lib; });
            w.show();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            auto *from = w.findChild<reports::NullableDateEdit *>(QStringLiteral("edtDataInicial"));
            from->setDate(recalltest::kDay1);
            w.findChild<reports::NullableDateEdit *>(QStringLiteral("edtDataFinal"))->setDate(recalltest::kDay2);
            w.findChild<reports::NullableDateEdit *>(QStringLiteral("edtDataBase"))->setDate(recalltest::kDay2);
            auto *lote = w.findChild<ui::TNumEdit *>(QStringLiteral("edtLote"));
            // Lot 1001 is typed in the field but is the one left unmarked in the lookup below, so
            // a trace that took the typed lot by mistake would be seen at once.
            lote->setValue(1001);

            QStringList fields, ids;
            onNextModal<lookup::TF_PesquisaGlobal7Report>([&](lookup::TF_PesquisaGlobal7Report *d) {
                auto *list = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
                for (int i = 0; i < list->count(); ++i)
                    fields << list->itemText(i);
                lookup::ResultSet *rows = d->rows();
                for (int r = 0; r < rows->rowCount(); ++r) {
                    ids << rows->displayText(r, 1);
                    if (rows->displayText(r, 1) != QLatin1String("1001"))
                        rows->setMark(r, true);
                }
                d->B_OKClick();
            });
            const QPoint at(5, 5);
            // A menu asked for from the keyboard, sent to the lot field itself, so the field's own
            // pop-up menu is tested and not the window's.
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, lote->mapToGlobal(at));
            QApplication::sendEvent(lote, &menuKey);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            auto *item = menu->findChild<QAction *>(QStringLiteral("RastrearLotes1"));
            QVERIFY(item);
            QCOMPARE(item->text(), QStringLiteral("Rastrear lotes..."));
            // The lookup is modal and runs inside this call, where the watch set above marks the
            // lots and confirms; the menu is still open until the next line.
            item->trigger();
            menu->close();
            QTRY_VERIFY_WITH_TIMEOUT(w.findChild<RecallTraceWindow *>(), 30000);
            RecallTraceWindow *t = w.findChild<RecallTraceWindow *>();
            QCOMPARE(fields, (QStringList{QStringLiteral("ID"), QStringLiteral("Nº Lote"), QStringLiteral("Pecuarista"),
                                          QStringLiteral("Propriedade rural"), QStringLiteral("Abate"),
                                          QStringLiteral("Empresa")}));
            // The lots traced, with supplier and farm, in the title and the parameters.
            QVERIFY2(t->windowTitle().contains(u"2 lotes: 1000 - Pecuarista 1 - Fazenda 1; 1002 - Pecuarista 1"),
                     qPrintable(t->windowTitle()));
            // Sorted because the order in which the lookup lists the lots is not what is tested
            // here, just that the three lots of the company are offered.
            ids.sort();
            QCOMPARE(ids, (QStringList{QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002")}));
            QCOMPARE(t->lots(), (std::vector<qint64>{1000, 1002}));
            QTRY_VERIFY(!t->building());
            QVERIFY(t->trace());
            QCOMPARE(t->trace()->parameters.codigoEmpresa, 1.0);
            QCOMPARE(t->trace()->parameters.dataInicial, recalltest::kDay1);
            QCOMPARE(t->trace()->parameters.dataFinal, recalltest::kDay2);
            QVERIFY(m_messages.isEmpty());
            QCOMPARE(lote->Value(), 1001.0); // the window's fields as they were
            // Both lots carry the same supplier and farm, since the lot added in fillPlant hangs
            // on the same purchase order 100.
            QCOMPARE(t->trace()->header.lote,
                     QStringLiteral("1000 - Pecuarista 1 - Fazenda 1; 1002 - Pecuarista 1 - Fazenda 1"));

            // Dates out of order: the report's refusal, no lookup, no trace.
            from->setDate(recalltest::kDay2.addDays(1));
            // No watch is set for the lookup this time, as the refusal has to come before it
            // opens. The single trace window counted below is the one from the first half of the
            // test.
            w.traceLots();
            QCOMPARE(m_messages.size(), 1);
            QVERIFY(m_messages[0].text.startsWith(QStringLiteral("ATENÇÃO! A Data Inicial")));
            QCOMPARE(w.findChildren<RecallTraceWindow *>().size(), 1);

            // The visible "Rastrear..." button (Alt+R) does the same; with
            // "<Todas>" the pick lists every company's lots with the company,
            // a search without accents or case finds the farm, and Ctrl+M
            // marks every lot the search shows, only those.
            from->setDate(recalltest::kDay1);
            auto *companies = w.findChild<QComboBox *>(QStringLiteral("comboEmpresa"));
            // The entry is found by its data, 0, and not by its text or position; the trace opened
            // later must carry 0 as its company too.
            companies->setCurrentIndex(companies->findData(0));
            auto *button = w.findChild<QPushButton *>(QStringLiteral("btnRastrear"));
            QVERIFY(button && button->isVisible());
            QCOMPARE(button->accessibleName(), QStringLiteral("Rastrear lotes"));
            QStringList companiesListed;
            // Starts at -1 so that a lookup that never opened cannot be taken for a search that
            // found no rows.
            int shown = -1;
            onNextModal<lookup::TF_PesquisaGlobal7Report>([&](lookup::TF_PesquisaGlobal7Report *d) {
                lookup::ResultSet *rows = d->rows();
                const int company = rows->fieldNames().indexOf(QStringLiteral("Empresa"));
                // The companies are read before the search is typed, because the search narrows
                // this same set of rows: five lots now, three of them afterwards.
                for (int r = 0; r < rows->rowCount(); ++r)
                    companiesListed << rows->displayText(r, company);
                auto *column = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
                column->setCurrentIndex(column->findText(QStringLiteral("Propriedade rural")));
                auto *search = d->findChild<QLineEdit *>(QStringLiteral("Word_Search"));
                search->setText(QStringLiteral("fazênda 1"));
                QTest::mouseClick(d->findChild<QToolButton *>(QStringLiteral("B_Localiza")), Qt::LeftButton);
                shown = rows->rowCount();
                // A shortcut reaches only the active window: on a busy
                // machine the dialog is shown a while before it is.
                QVERIFY(QTest::qWaitForWindowActive(d));
                QTest::keyClick(search, Qt::Key_M, Qt::ControlModifier);
                d->B_OKClick();
            });
            // Its own Alt+R: no other button, label or action of the window
            // answers to it.
            QCOMPARE(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
            // The button itself is one of those counted, so the expected result is 1. A label
            // counts when it has a buddy, since its underlined letter does something just in that
            // case.
            int altR = 0;
            for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
                altR += b->shortcut() == QKeySequence(Qt::ALT | Qt::Key_R);
            for (QLabel *l : w.findChildren<QLabel *>())
                altR += l->buddy() && QKeySequence::mnemonic(l->text()) == QKeySequence(Qt::ALT | Qt::Key_R);
            for (QAction *a : w.findChildren<QAction *>())
                altR += a->shortcut() == QKeySequence(Qt::ALT | Qt::Key_R);
            QCOMPARE(altR, 1);
            QTest::mouseClick(button, Qt::LeftButton);
            // The window with two lots from the first half is still there, so the new one is known
            // by its three lots. It gives null until that window is visible, which is what the
            // wait below repeats on; the cast gives both returns the same type, as a lambda needs.
            const auto opened = [&] {
                for (RecallTraceWindow *x : w.findChildren<RecallTraceWindow *>())
                    if (x->isVisible() && x->lots().size() == 3)
                        return x;
                return static_cast<RecallTraceWindow *>(nullptr);
            };
            // Three lots checked and traced: a busy machine takes a while.
            QTRY_VERIFY2_WITH_TIMEOUT(opened(), qPrintable(messageTexts()), 30000);
            companiesListed.sort();
            QCOMPARE(companiesListed, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                                   QStringLiteral("2"), QStringLiteral("3")}));
            QCOMPARE(shown, 3);
            RecallTraceWindow *byButton = opened();
            // Lot 1001 comes last although its number is in the middle: 1000 and 1002 were
            // slaughtered on the 10th, and it on a later day.
            QCOMPARE(byButton->lots(), (std::vector<qint64>{1000, 1002, 1001})); // by slaughter day
            QTRY_VERIFY(!byButton->building());
            QCOMPARE(byButton->trace()->parameters.codigoEmpresa, 0.0);
        });
    }
};

// QTEST_MAIN makes the QApplication the widgets need and runs the slots above. The moc file is
// included because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestTraceWindow)
#include "tst_tracewindow.moc"
