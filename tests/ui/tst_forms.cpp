// The base window and the report window frame: Enter as Tab, the update
// flags, the tool bar and the guard around report actions.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include <rows/DataPipeline.h>
#include <reportengine/Report.h>
#include <reportengine/Viewer.h>

#include "reportengine/Print.h"
#include "ui/Messages.h"
#include "ui/SilentAbort.h"
#include "ui/TCF_Preview7.h"
#include "ui/TCF_Print_Form7.h"
#include "ui/TNumEdit.h"

using namespace recall::ui;

namespace {

// A report window as a derived window builds one: fields on the client
// area, and one handler for both report buttons.
class ReportWindow : public TCF_Print_Form7 {
public:
    // What the handler does after it has recorded a call: return normally, fail in one of two
    // ways, or try to start the other report action by button, accelerator or menu.
    enum class Then { Finish, Throw, Abort, ClickImprime, AcceleratorImprime, MenuImprime };

    ReportWindow()
    {
        setFixedSize(400, 160);
        lote = new TNumEdit(this);
        lote->setObjectName(QStringLiteral("edtLote"));
        lote->setDecimals(0);
        lote->setGeometry(125, 60, 81, 19);
        other = new QLineEdit(this);
        other->setObjectName(QStringLiteral("edtOutro"));
        other->setGeometry(125, 90, 81, 19);
    }

    TNumEdit *lote;
    QLineEdit *other;
    // Applies to the next call only, because the handler puts it back to Finish as it reads it.
    Then then = Then::Finish;
    // The three lists grow together, one entry per call that got past the guard, so their size is
    // the number of actions really run.
    QList<QObject *> senders;
    QList<bool> runningInside;
    QList<int> exitsBefore;
    // Optional spy on a field's exit signal, owned by the test. Without one, exitsBefore records
    // -1.
    QSignalSpy *exits = nullptr;

protected:
    void B_VisualizaClick(QObject *Sender) override
    {
        TCF_Print_Form7::B_VisualizaClick(Sender);
        senders << Sender;
        runningInside << reportActionRunning();
        exitsBefore << (exits ? int(exits->count()) : -1);
        // The reset comes before the chosen step. If the guard let a nested call through, that
        // call would add one more sender and finish, rather than nest without end.
        switch (std::exchange(then, Then::Finish)) {
        case Then::Finish:
            break;
        case Then::Throw:
            throw std::runtime_error("Falha ao abrir a consulta");
        case Then::Abort:
            throw SilentAbort();
        case Then::ClickImprime:
            B_Imprime()->click();
            break;
        case Then::AcceleratorImprime:
            // The accelerator arrives while the action still runs (as in a
            // report being prepared).
            QTest::keyClick(this, Qt::Key_I, Qt::AltModifier);
            // Keeps the event loop turning inside the running action, so a click that the
            // accelerator triggers with a delay still lands before the action ends.
            QTest::qWait(300);
            break;
        case Then::MenuImprime:
            Imprime1Click(Imprime1());
            break;
        }
    }
    // Passing Sender on is what lets the tests tell the two buttons apart in the shared handler.
    void B_ImprimeClick(QObject *Sender) override { B_VisualizaClick(Sender); }
};

// Collects message texts for as long as it lives and answers each with Ok, so no box waits for a
// user. The installed handler captures this, so the object must stay where it was built.
struct MessageLog {
    QStringList texts;
    MessageHandler previous;
    MessageLog()
    {
        previous = setMessageHandler(
            [this](QWidget *, MessageKind, const QString &, const QString &text, QMessageBox::StandardButtons) {
                texts << text;
                return QMessageBox::Ok;
            });
    }
    // Puts the earlier handler back before the captured pointer goes stale.
    ~MessageLog() { setMessageHandler(previous); }
};

} // namespace

// Qt Test runs the private slots in the order declared. initTestCase runs once, init before each
// test and each data row, and a slot ending in _data supplies the rows for the test of the same
// name.
class TestForms : public QObject {
    Q_OBJECT

    int m_beeps = 0;

private slots:
    void initTestCase()
    {
        // Set before any window exists, since a changed default locale does not reach objects
        // already built with the old one.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Counts beeps instead of sounding them, so a test can require that a key press caused
        // none.
        setBeepHandler([this] { ++m_beeps; });
    }
    void init() { m_beeps = 0; }

    void frameLayout();
    void enterMovesToNextField();
    void enterInGridSelectsNextColumn();
    void guardRunsActionOnce();
    void guardResetsAfterFailure_data();
    void guardResetsAfterFailure();
    void guardRunsFieldExitFirst();
    void acceleratorsRunTheActions();
    void previewShowsTheReportUntilClosed();
    void setFlagKey_data();
    void setFlagKey();
    void setFlagField();
};

void TestForms::frameLayout()
{
    TCF_Print_Form7 w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Relatorio"));
    QCOMPARE(w.size(), QSize(481, 199));
    QCOMPARE(w.minimumSize(), w.maximumSize()); // fixed size
    QCOMPARE(w.font().family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(w.font().pixelSize(), 11);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Panel_ToolBar()->geometry(), QRect(0, 0, 481, 37));
    QCOMPARE(w.ToolBar1()->geometry().top(), 5);

    // The texts are plain UTF-8 literals, which is why the accented hints go through fromUtf8
    // before they are compared.
    struct Expected {
        QToolButton *button;
        const char *name, *caption, *hint;
        int left;
    };
    for (const Expected &e : {Expected{w.B_Visualiza(), "B_Visualiza", "&Visualiza", "Exibir o relatório em vídeo", 5},
                              Expected{w.B_Imprime(), "B_Imprime", "&Imprime", "Imprimir o relatório", 70},
                              Expected{w.B_Sair(), "B_Sair", "&Sair", "Fechar a janela", 143}}) {
        QCOMPARE(e.button->objectName(), QString::fromUtf8(e.name));
        QCOMPARE(e.button->text(), QString::fromUtf8(e.caption));
        // The spoken name drops the accelerator mark: "&Sair" must be read as "Sair".
        QCOMPARE(e.button->accessibleName(), QString::fromUtf8(e.caption).remove(u'&'));
        QCOMPARE(e.button->toolTip(), QString::fromUtf8(e.hint));
        QCOMPARE(e.button->x(), e.left);
        QCOMPARE(e.button->size(), QSize(65, 26));
        QVERIFY(e.button->font().bold());
        // A button that takes no focus leaves it in the field when clicked. The field's exit
        // therefore does not follow from the click itself, and guardRunsFieldExitFirst checks that
        // it still happens.
        QCOMPARE(e.button->focusPolicy(), Qt::NoFocus);
        QVERIFY(e.button->icon().isNull());
    }
    // The separator starts where B_Imprime ends, 70 + 65 = 135, and leaves 8 pixels before B_Sair
    // at 143.
    QCOMPARE(w.findChild<QWidget *>(QStringLiteral("Template_Separator2"))->geometry().left(), 135);
    QCOMPARE(w.Print_PopupMenu()->actions().size(), 4);
    QCOMPARE(w.Imprime1()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(w.PrintDialog1()->objectName(), QStringLiteral("PrintDialog1"));

    // Centred on the screen.
    const QPoint screenCentre = w.screen()->availableGeometry().center();
    // The length is the horizontal plus the vertical offset, so 2 allows a pixel of rounding in
    // each direction.
    QVERIFY((w.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    // A picture to look at, only where one is asked for.
    if (const QString folder = qEnvironmentVariable("RECALL_TEST_PICTURES"); !folder.isEmpty())
        QVERIFY(w.grab().save(folder + QStringLiteral("/tst_forms_frame.png")));
}

void TestForms::enterMovesToNextField()
{
    ReportWindow w;
    w.lote->setValue(25);
    // Stays at zero only if Enter is taken before the line edit handles it.
    QSignalSpy returns(w.other, &QLineEdit::returnPressed);
    w.show();
    // hasFocus() is true only in the active window, so the focus checks have to wait for
    // activation, not just for the window to appear.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.other->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.other, Qt::Key_Return);
    // Tab order wraps from the last field to the first.
    QVERIFY(w.lote->hasFocus());
    QCOMPARE(returns.count(), 0);
    // The keypad's Enter has a key code of its own, apart from Return, and must move the focus
    // too.
    QTest::keyClick(w.lote, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(w.other->hasFocus());
    QCOMPARE(w.lote->text(), QStringLiteral("25"));
    QCOMPARE(m_beeps, 0);
}

void TestForms::enterInGridSelectsNextColumn()
{
    TCF_Global_Form7 w;
    auto *grid = new QTableView(&w);
    grid->setGeometry(10, 50, 300, 200);
    QStandardItemModel model(2, 3);
    grid->setModel(&model);
    // A field that could receive the focus if Enter left the grid.
    auto *after = new QLineEdit(&w);
    after->setGeometry(10, 260, 100, 20);
    QSignalSpy activated(grid, &QTableView::activated);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentIndex(model.index(1, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    // Starting at column 1 of three, the first Enter goes to column 2, the last. The second wraps
    // to column 0 of the same row.
    QCOMPARE(grid->currentIndex(), model.index(1, 2));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), model.index(1, 0));
    QVERIFY(grid->hasFocus());
    // The grid received both Enters as well.
    QCOMPARE(activated.count(), 2);
}

void TestForms::guardRunsActionOnce()
{
    ReportWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(!w.reportActionRunning());

    // A click on the other button while the first action runs does nothing.
    w.then = ReportWindow::Then::ClickImprime;
    QTest::mouseClick(w.B_Visualiza(), Qt::LeftButton);
    // The nested click on B_Imprime was dropped, not queued: one sender is recorded, and the guard
    // is free again afterwards.
    QCOMPARE(w.senders, QList<QObject *>{w.B_Visualiza()});
    QCOMPARE(w.runningInside, QList<bool>{true});
    QVERIFY(!w.reportActionRunning());

    // So does its accelerator, and the menu command, which goes through
    // the same guard.
    w.then = ReportWindow::Then::AcceleratorImprime;
    w.B_Visualiza()->click();
    w.then = ReportWindow::Then::MenuImprime;
    w.Visualiza1Click(w.Visualiza1());
    // One entry from each of the three runs. A nested call that slipped through would make it four
    // or more.
    QCOMPARE(w.senders.size(), 3);
    // Started from the menu, yet the handler sees the button as sender, not the menu action.
    QCOMPARE(w.senders.at(2), w.B_Visualiza());

    // Once the action is over the other button works, its own button as sender.
    w.Imprime1Click(w.Imprime1());
    QCOMPARE(w.senders.size(), 4);
    QCOMPARE(w.senders.at(3), w.B_Imprime());
    QCOMPARE(m_beeps, 0);
}

void TestForms::guardResetsAfterFailure_data()
{
    // The enum travels as an int and is cast back in the test.
    QTest::addColumn<int>("then");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("error") << int(ReportWindow::Then::Throw)
                           << QStringList{QStringLiteral("Falha ao abrir a consulta")};
    // A silent abort ends the action without telling the user, so no message is expected.
    QTest::newRow("silent abort") << int(ReportWindow::Then::Abort) << QStringList{};
}

void TestForms::guardResetsAfterFailure()
{
    QFETCH(int, then);
    QFETCH(QStringList, messages);
    // Has to be in place before the click, or the error would go to the normal message handler.
    MessageLog log;
    ReportWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.then = ReportWindow::Then(then);
    // There is no try block here: the exception must be dealt with inside the click, and the test
    // simply goes on.
    w.B_Imprime()->click();
    QCOMPARE(log.texts, messages);
    QVERIFY(!w.reportActionRunning());
    // The handler's choice is back to Finish, so this run succeeds if the failed one released the
    // guard.
    w.B_Visualiza()->click();
    QCOMPARE(w.senders, (QList<QObject *>{w.B_Imprime(), w.B_Visualiza()}));
}

// The focused field's exit check runs before the action; a check that
// refuses the value keeps the action from starting.
void TestForms::guardRunsFieldExitFirst()
{
    ReportWindow w;
    // Connected before the lambda below, so it has already counted an exit by the time the lambda
    // runs.
    QSignalSpy exits(w.lote, &TNumEdit::OnExit);
    w.exits = &exits;
    bool refuse = false;
    QList<bool> runningInExit;
    connect(w.lote, &TNumEdit::OnExit, &w, [&] {
        // The guard must already be closed during the exit check, otherwise a click made from
        // within the check could start a second action.
        runningInExit << w.reportActionRunning();
        if (refuse) {
            // Refusing takes two steps: the focus goes back to the field, and the pending action
            // is called off.
            w.lote->setFocus();
            w.AbortReportAction();
            // A click while the check holds the user (its message box) does nothing.
            w.B_Imprime()->click();
        }
    });
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.lote->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(w.B_Visualiza(), Qt::LeftButton);
    // The handler saw one exit already counted, which proves the order: field check first, then
    // action.
    QCOMPARE(w.exitsBefore, QList<int>{1});
    // After an accepted exit no widget holds the focus. The test therefore focuses the field again
    // before the second click.
    QCOMPARE(QApplication::focusWidget(), nullptr);

    refuse = true;
    w.lote->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(w.B_Visualiza(), Qt::LeftButton);
    // One exit per click on B_Visualiza. Neither the refusal nor the nested click on B_Imprime
    // adds a third.
    QCOMPARE(exits.count(), 2);
    QCOMPARE(runningInExit, (QList<bool>{true, true}));
    // Still the single entry from the first click, so the refused action never reached the
    // handler.
    QCOMPARE(w.senders.size(), 1);
    QVERIFY(w.lote->hasFocus());
    QVERIFY(!w.reportActionRunning());
}

void TestForms::acceleratorsRunTheActions()
{
    ReportWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.lote->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.lote, Qt::Key_V, Qt::AltModifier);
    // Polls, because the click may come some time after the key press.
    QTRY_COMPARE(w.senders.size(), 1);
    QTest::keyClick(&w, Qt::Key_I, Qt::AltModifier);
    QTRY_COMPARE(w.senders.size(), 2);
    QCOMPARE(w.senders.at(1), w.B_Imprime());
    // The pop-up menu is attached to nothing: its key combinations do nothing.
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    // Nothing can be polled for when nothing should happen, so a fixed wait gives a wrong reaction
    // time to show up.
    QTest::qWait(200);
    QCOMPARE(w.senders.size(), 2);
    QVERIFY(w.isVisible());
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!w.isVisible());
}

// Preview shows the report in a preview window, returns when that window
// closes and releases it.
void TestForms::previewShowsTheReportUntilClosed()
{
    // Declared before the report, which is given its address, so the table is destroyed after it.
    rpt::MemoryTable rows{{QStringLiteral("TEXTO")}};
    for (int i = 1; i <= 150; ++i)
        rows.appendRow({QStringLiteral("Lote %1").arg(i)});
    rpt::Report report;
    report.setPipeline(&rows);
    report.detail().height = 5;
    report.detail().addField(QStringLiteral("texto"), QStringLiteral("TEXTO"), QRectF(0, 0, 60, 4), rpt::font(8));

    TCF_Print_Form7 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    int pagesShown = 0;
    // Queued before the call to Preview, which does not return until the window closes. The timer
    // fires in the event loop that runs meanwhile.
    QTimer::singleShot(0, &w, [&] {
        TCF_Preview7 *preview = nullptr;
        QTRY_VERIFY((preview = qobject_cast<TCF_Preview7 *>(QApplication::activeModalWidget())) != nullptr);
        auto *viewer = preview->findChild<rpt::ReportViewer *>(QStringLiteral("ppViewer1"));
        // Pages may not be ready when the window appears, so the count is read only once it is
        // above zero.
        QTRY_VERIFY(viewer->pageCount() > 0);
        pagesShown = viewer->pageCount();
        // Lets Preview return to the test.
        preview->close();
    });
    w.Preview(&w, report);
    // 150 rows fill two pages of 56 and leave 38 for a third.
    QCOMPARE(pagesShown, 3); // 56 rows of 5 mm on an A4 page
    // The preview is looked up among the children of w, so an empty list shows that it was deleted
    // and not merely hidden.
    QVERIFY(w.findChildren<TCF_Preview7 *>().isEmpty());
}

void TestForms::setFlagKey_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("flags"); // per field A, B, C, D after the call

    const int key = pfInUpdate | pfInWhere | pfInKey;
    // Before the call: A default (update, where), B hidden+where, C update
    // only, D where only.
    QTest::newRow("two keys") << QStringList{QStringLiteral("A"), QStringLiteral("C")}
                              << QList<int>{key, pfHidden, key, 0};
    // Without this exception an empty list would count every field as unlisted and strip the where
    // flag from them all.
    QTest::newRow("empty list changes nothing")
        << QStringList{} << QList<int>{pfInUpdate | pfInWhere, pfHidden | pfInWhere, pfInUpdate, pfInWhere};
    // "b" does not match B, but the list is not empty, so all four fields are treated as unlisted
    // and lose the where flag.
    QTest::newRow("names compared case-sensitively")
        << QStringList{QStringLiteral("b")} << QList<int>{pfInUpdate, pfHidden, pfInUpdate, 0};
}

void TestForms::setFlagKey()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, flags);
    DataSetFields ds({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    ds.fields()[1].providerFlags = TProviderFlags(pfHidden) | pfInWhere;
    ds.fields()[2].providerFlags = pfInUpdate;
    ds.fields()[3].providerFlags = pfInWhere;
    TCF_Global_Form7::SetFlagKey(ds, keys);
    QList<int> actual;
    for (const DataSetField &f : ds.fields())
        actual << int(f.providerFlags);
    QCOMPARE(actual, flags);
}

void TestForms::setFlagField()
{
    DataSetFields ds({QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("DATA")},
                     QStringLiteral("Q_Empresa"));
    // Set everywhere first, so that the clearing done by SetFlagField becomes visible.
    for (DataSetField &f : ds.fields())
        f.required = true;
    // Here "nome" does find NOME: this call ignores case, unlike SetFlagKey.
    TCF_Global_Form7::SetFlagField(ds, {QStringLiteral("nome"), QStringLiteral("CODIGO")}, pfHidden);
    // The given flags replace the old ones, so nothing remains of the defaults.
    QCOMPARE(int(ds.fields()[0].providerFlags), int(pfHidden));
    QCOMPARE(int(ds.fields()[1].providerFlags), int(pfHidden));
    QVERIFY(!ds.fields()[0].required && !ds.fields()[1].required);
    QVERIFY(ds.fields()[2].required);

    // A missing name raises a clear error; the names before it keep their flags.
    try {
        // The unknown name stands in the middle on purpose: DATA is handled before the error, NOME
        // would come after it.
        TCF_Global_Form7::SetFlagField(ds, {QStringLiteral("DATA"), QStringLiteral("VALOR"), QStringLiteral("NOME")},
                                       TProviderFlags(pfInUpdate) | pfInKey);
        QFAIL("a missing field must raise");
    } catch (const FieldNotFound &e) {
        QCOMPARE(e.field, QStringLiteral("VALOR"));
        // The text begins with the data set's name, given as the second constructor argument.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Q_Empresa: Campo 'VALOR' não encontrado"));
    }
    QCOMPARE(ds.fields()[2].providerFlags, TProviderFlags(pfInUpdate) | pfInKey);
    QVERIFY(!ds.fields()[2].required);
    // Still hidden from the first call, since the error stopped the list before NOME.
    QCOMPARE(int(ds.fields()[1].providerFlags), int(pfHidden));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
