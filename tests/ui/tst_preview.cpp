// The report preview window on a generated multi-page report: the page box's
// keyboard table, generation once per showing, the zoom list and zoom keys,
// the window-wide menu keys and Esc, the find bar, wheel paging, export and
// print to a file (with the targets they refuse, a full disk, and their
// names), the choices kept per user (never through a link, never onto a
// file the session reads), Qt's dialogs in Portuguese, and a report that
// fails.
#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include <reportengine/Print.h>
#include <reportengine/Report.h>
#include <reportengine/Viewer.h>

#include "../common/ToolOutput.h"
#include "files/Inputs.h"
#include "process/GuiEnvironment.h"
#include "ui/Messages.h"
#include "ui/TCF_Preview7.h"
#include "ui/TNumEdit.h"

using namespace recall::ui;

namespace {

// A4 portrait, one 5 mm line per row: 120 rows make three pages. Every
// tenth row is a "BOVINO", the others "Lote N".
struct PagedReport {
    rpt::MemoryTable rows{{QStringLiteral("N"), QStringLiteral("TEXTO")}};
    rpt::Report report;
    int generations = 0;

    explicit PagedReport(int count = 120, const QString &field = QStringLiteral("TEXTO"), double paperHeight = 297)
    {
        report.page.pageSize =
            QPageSize(QSizeF(210, paperHeight), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        report.page.orientation = QPageLayout::Portrait;
        report.setPipeline(&rows);
        report.pageHeader().height = 10;
        report.pageHeader().addLabel(QStringLiteral("titulo"), QStringLiteral("Relatório de teste"),
                                     rpt::font(12, true), rpt::Align::Left, 0, 0);
        report.detail().height = 5;
        report.detail().addField(QStringLiteral("n"), QStringLiteral("N"), QRectF(0, 0, 20, 4), rpt::font(8),
                                 rpt::Align::Right, QStringLiteral("#,0"));
        report.detail().addField(QStringLiteral("texto"), field, QRectF(30, 0, 60, 4), rpt::font(8));
        report.beforePrint = [this](rpt::Report &) { ++generations; };
        report.jobName = QStringLiteral("Relatório de teste");
        report.fileBaseName = QStringLiteral("Teste 01-12-2026 a 15-12-2026");
        for (int i = 1; i <= count; ++i)
            rows.appendRow({double(i), i % 10 == 0 ? QStringLiteral("BOVINO") : QStringLiteral("Lote %1").arg(i)});
    }
};

struct Message {
    MessageKind kind;
    QString text;
};

} // namespace

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keyboardTable_data();
    void keyboardTable();
    void typedPage();
    void generatedOncePerShowing();
    void zoomItems();
    void menuKeysWorkWherever();
    void escClosesAnOpenListOrMenuFirst();
    void toolBarKeepsTheWindowsFont();
    void findBar();
    void findBarOptions();
    void ctrlWheelZoomsAroundThePointer();
    void zoomKeysAndTheListShowTheZoom();
    void wheelGoesOnToTheNextPage();
    void printGoesThroughTheEnginesDialog();
    void printToFileProposesTheReportsNameAndSaysWhere();
    void exportPdfAndSpreadsheet();
    void exportFailureSaysWhereAndLeavesNoFile();
    void outputsRefuseWhatTheyMustNotReplace_data();
    void outputsRefuseWhatTheyMustNotReplace();
    void outputsOnAFullDiskSaySo();
    void failingReportLeavesAnEmptyUsablePreview();
    void pageBoxShowsThousandsWhole();
    void normalSizeFitsTheScreen();
    void choicesAreKeptPerUser();
    void choicesNeverWriteThroughALink_data();
    void choicesNeverWriteThroughALink();
    void refusedExportFolderIsNotProposed();
    void qtDialogsInPortuguese();

private:
    // Runs `steps` inside Execute once the report is generated, then closes
    // the window (also when a check in `steps` failed).
    void run(PagedReport &r, const std::function<void()> &steps);
    // Answers the next modal dialog of type T with `answer`.
    template <class T>
    static void answerDialog(std::function<void(T *)> answer);
    // Sends the report shown to `file` as a user would: "pdf" and "xlsx"
    // through Exportar (the kind follows the name's ending), "print" through
    // Imprime to a PDF file.
    void sendTo(const QString &way, const QString &file);

    std::unique_ptr<TCF_Preview7> m_window;
    QList<Message> m_messages;
    int m_beeps = 0;
    // The user's home and settings folder of one test.
    std::unique_ptr<QTemporaryDir> m_home;

    rpt::ReportViewer *viewer() const { return m_window->findChild<rpt::ReportViewer *>(QStringLiteral("ppViewer1")); }
    TNumEdit *pageBox() const { return m_window->findChild<TNumEdit *>(QStringLiteral("NumEdit1")); }
    QComboBox *zoomList() const { return m_window->findChild<QComboBox *>(QStringLiteral("AdrockComboBox1")); }
    QString status() const { return m_window->findChild<QLabel *>(QStringLiteral("L_Status"))->text(); }
    template <class T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    QString found() const { return child<QLabel>("lblLocalizados")->text(); }
};

void TestPreview::initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

void TestPreview::init()
{
    // A home of its own: proposed files and kept choices never touch the
    // user's.
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral(".config"))));
    m_messages.clear();
    m_beeps = 0;
    setMessageHandler(
        [this](QWidget *, MessageKind kind, const QString &, const QString &text, QMessageBox::StandardButtons) {
            m_messages.append({kind, text});
            return QMessageBox::Ok;
        });
    setBeepHandler([this] { ++m_beeps; });
    m_window = std::make_unique<TCF_Preview7>();
}

void TestPreview::cleanup()
{
    m_window.reset();
    setMessageHandler({});
    setBeepHandler({});
}

void TestPreview::run(PagedReport &r, const std::function<void()> &steps)
{
    const int before = r.generations;
    QTimer::singleShot(0, m_window.get(), [this, &steps, &r, before] {
        [this, &steps, &r, before] {
            QTRY_VERIFY(m_window->isActiveWindow());
            // This showing's run is over (or it failed before the first page).
            QTRY_VERIFY(r.generations > before || !m_messages.isEmpty());
            steps();
        }();
        m_window->close();
    });
    m_window->Execute(r.report);
}

template <class T>
void TestPreview::answerDialog(std::function<void(T *)> answer)
{
    QTimer::singleShot(0, [answer] {
        T *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<T *>(QApplication::activeModalWidget())) != nullptr);
        answer(dialog);
    });
}

void TestPreview::keyboardTable_data()
{
    // Where the page box starts (page, vertical position: -1 = bottom),
    // the key, and where it ends. Page 3 is the last page.
    QTest::addColumn<int>("zoom"); // percent, 0 = page width
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("wantPage");
    QTest::addColumn<int>("wantPos");
    QTest::addColumn<int>("wantHPos");
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("PgDn inside a page: ten lines down")
        << 0 << 2 << 0 << int(Qt::Key_PageDown) << none << 2 << 200 << 0;
    QTest::newRow("PgDn at the bottom: next page from its top")
        << 0 << 2 << -1 << int(Qt::Key_PageDown) << none << 3 << 0 << 0;
    QTest::newRow("PgDn at the bottom of the last page: stays")
        << 0 << 3 << -1 << int(Qt::Key_PageDown) << none << 3 << -1 << 0;
    QTest::newRow("PgUp inside a page: ten lines up") << 0 << 2 << -1 << int(Qt::Key_PageUp) << none << 2 << -201 << 0;
    QTest::newRow("PgUp at the top: prior page from its bottom")
        << 0 << 2 << 0 << int(Qt::Key_PageUp) << none << 1 << -1 << 0;
    QTest::newRow("PgUp at the top of the first page: stays")
        << 0 << 1 << 0 << int(Qt::Key_PageUp) << none << 1 << 0 << 0;
    QTest::newRow("Ctrl+End: last page") << 0 << 1 << 0 << int(Qt::Key_End) << ctrl << 3 << 0 << 0;
    QTest::newRow("Ctrl+Home: first page") << 0 << 3 << 40 << int(Qt::Key_Home) << ctrl << 1 << 40 << 0;
    QTest::newRow("Shift+Ctrl+End: bottom of this page only")
        << 0 << 2 << 0 << int(Qt::Key_End) << int(ctrl | Qt::ShiftModifier) << 2 << -1 << 0;
    QTest::newRow("End: bottom") << 0 << 2 << 0 << int(Qt::Key_End) << none << 2 << -1 << 0;
    QTest::newRow("Home: top") << 0 << 2 << 100 << int(Qt::Key_Home) << none << 2 << 0 << 0;
    QTest::newRow("Down: one line") << 0 << 2 << 100 << int(Qt::Key_Down) << none << 2 << 120 << 0;
    QTest::newRow("Up: one line") << 0 << 2 << 100 << int(Qt::Key_Up) << none << 2 << 80 << 0;
    QTest::newRow("Right: one step") << 150 << 2 << 0 << int(Qt::Key_Right) << none << 2 << 0 << 20;
    QTest::newRow("Left at the left edge: stays") << 150 << 2 << 0 << int(Qt::Key_Left) << none << 2 << 0 << 0;
}

void TestPreview::keyboardTable()
{
    QFETCH(int, zoom);
    QFETCH(int, page);
    QFETCH(int, pos);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, wantPage);
    QFETCH(int, wantPos);
    QFETCH(int, wantHPos);
    PagedReport r;
    run(r, [&] {
        rpt::ReportViewer *v = viewer();
        QCOMPARE(v->pageCount(), 3);
        QVERIFY(pageBox()->hasFocus());
        if (zoom)
            v->setZoomPercentage(zoom);
        QScrollBar *bar = v->verticalScrollBar();
        QVERIFY2(bar->maximum() > 300, "the page must be taller than the view");
        v->gotoPage(page);
        bar->setValue(pos < 0 ? bar->maximum() : pos);
        QTest::keyClick(pageBox(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(v->absolutePageNo(), wantPage);
        QCOMPARE(pageBox()->Value(), double(wantPage));
        // Negative: counted from the bottom (-1 is the bottom itself).
        QCOMPARE(bar->value(), wantPos < 0 ? bar->maximum() + wantPos + 1 : wantPos);
        QCOMPARE(v->horizontalScrollBar()->value(), wantHPos);
    });
}

void TestPreview::typedPage()
{
    PagedReport r;
    run(r, [&] {
        rpt::ReportViewer *v = viewer();
        TNumEdit *box = pageBox();
        // Enter goes to the typed page.
        QTest::keyClicks(box, QStringLiteral("3"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(v->absolutePageNo(), 3);
        // Leaving with Tab does the same.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("2"));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(v->absolutePageNo(), 2);
        QVERIFY(zoomList()->hasFocus());
        // A page outside the report: the viewer stays and the box says so.
        box->setFocus();
        for (const char *outside : {"99", "0"}) {
            box->selectAll();
            QTest::keyClicks(box, QLatin1String(outside));
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(v->absolutePageNo(), 2);
            QCOMPARE(box->text(), QStringLiteral("2"));
        }
        // Pasted text is not filtered: a value with decimals is no page.
        box->setText(QStringLiteral("2,5"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(v->absolutePageNo(), 2);
        QCOMPARE(box->text(), QStringLiteral("2"));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, MessageKind::Warning);
        QVERIFY2(m_messages[0].text.contains(QStringLiteral("\"2,5\"")), qPrintable(m_messages[0].text));
    });
    QVERIFY(m_messages.size() == 1);
}

void TestPreview::generatedOncePerShowing()
{
    PagedReport r;
    run(r, [&] {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Visualização"));
        QVERIFY(m_window->windowState() & Qt::WindowMaximized);
        QCOMPARE(r.generations, 1);
        QCOMPARE(pageBox()->Value(), 1.0);
        QCOMPARE(viewer()->absolutePageNo(), 1);
        // The status line says what the engine says, and a screen reader
        // reads that text; the page count stands beside the page box.
        QCOMPARE(status(), QStringLiteral("3 página(s)"));
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(child<QLabel>("L_Status"));
        QVERIFY(line);
        QCOMPARE(line->text(QAccessible::Name), status());
        QCOMPARE(child<QLabel>("lblTotalPaginas")->text(), QStringLiteral("de 3"));
        // The page box loses and regains the focus.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
            QVERIFY(zoomList()->hasFocus());
            QTest::keyClick(m_window.get(), Qt::Key_G, Qt::ControlModifier);
            QVERIFY(pageBox()->hasFocus());
        }
        QCoreApplication::processEvents();
        QCOMPARE(r.generations, 1);
    });
    QCOMPARE(r.generations, 1);
    // A new showing generates again, once, from page 1.
    run(r, [&] {
        QCOMPARE(r.generations, 2);
        QCOMPARE(viewer()->absolutePageNo(), 1);
    });
    QCOMPARE(r.generations, 2);
}

void TestPreview::zoomItems()
{
    PagedReport r;
    run(r, [&] {
        rpt::ReportViewer *v = viewer();
        QComboBox *zoom = zoomList();
        QCOMPARE(zoom->count(), 9);
        QCOMPARE(zoom->currentText(), QStringLiteral("Largura da Página"));
        QCOMPARE(v->zoomSetting(), rpt::ReportViewer::PageWidth);
        // Each Down in the list chooses the next item; the focus goes back.
        auto choose = [&](int index) {
            QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
            QVERIFY(zoom->hasFocus());
            while (zoom->currentIndex() < index) {
                QTest::keyClick(zoom, Qt::Key_Down);
                QVERIFY(pageBox()->hasFocus());
                if (zoom->currentIndex() < index)
                    QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
            }
        };
        choose(1);
        QCOMPARE(v->zoomSetting(), rpt::ReportViewer::WholePage);
        choose(2);
        QCOMPARE(zoom->currentText(), QStringLiteral("Tamanho Normal"));
        QCOMPARE(v->zoomSetting(), rpt::ReportViewer::Percentage);
        const double normal = v->scale();
        QCOMPARE(v->zoomPercentage(), 100);
        choose(7);
        QCOMPARE(zoom->currentText(), QStringLiteral("100%"));
        QCOMPARE(v->scale(), normal);
        QVERIFY(pageBox()->hasFocus());
        choose(8);
        QCOMPARE(v->zoomPercentage(), 150);
    });
}

void TestPreview::menuKeysWorkWherever()
{
    PagedReport r;
    bool closedByEsc = false;
    run(r, [&] {
        QVERIFY(pageBox()->hasFocus());
        // Ctrl+Z is the edit's undo key; the window's menu wins.
        QTest::keyClick(pageBox(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(zoomList()->hasFocus());
        QTest::keyClick(zoomList(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(pageBox()->hasFocus());
        // A right click on the page opens the window's menu.
        QWidget *page = viewer()->viewport();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(100, 100), page->mapToGlobal(QPoint(100, 100)));
        QApplication::sendEvent(page, &menuEvent);
        auto *menu = m_window->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(zoomList(), Qt::Key_Escape);
        closedByEsc = !m_window->isVisible();
    });
    QVERIFY(closedByEsc);
    // Buttons, page box and zoom list carry their hint and a name for
    // screen readers.
    for (const char *name : {"B_Sair", "B_Imprime", "B_Exporta", "SpeedButton3", "SpeedButton4", "SpeedButton5",
                             "SpeedButton6", "NumEdit1", "AdrockComboBox1"}) {
        auto *w = m_window->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(w && !w->toolTip().isEmpty() && !w->accessibleName().isEmpty(), name);
    }
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("B_Sair"))->accessibleName(), QStringLiteral("Sair"));
    // Every menu item with its key.
    QMap<QString, QString> keys;
    for (QAction *a : m_window->actions())
        keys[a->objectName()] = a->shortcut().toString(QKeySequence::PortableText);
    QCOMPARE(keys.value(QStringLiteral("Imprime1")), QStringLiteral("Ctrl+P"));
    QCOMPARE(keys.value(QStringLiteral("Irparapgina1")), QStringLiteral("Ctrl+G"));
    QCOMPARE(keys.value(QStringLiteral("Zoom1")), QStringLiteral("Ctrl+Z"));
    QCOMPARE(keys.value(QStringLiteral("Sair1")), QStringLiteral("Esc"));
    QCOMPARE(keys.value(QStringLiteral("Localizar1")), QStringLiteral("Ctrl+F"));
    QCOMPARE(keys.value(QStringLiteral("LocalizarProxima1")), QStringLiteral("F3"));
    QCOMPARE(keys.value(QStringLiteral("Exportar1")), QStringLiteral("Ctrl+E"));
}

void TestPreview::escClosesAnOpenListOrMenuFirst()
{
    PagedReport r;
    QStringList steps;
    run(r, [&] {
        // Through the window system, as a key comes: to the preview's window,
        // which keeps the keyboard focus while a list or menu drops down.
        auto escape = [this] { QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape); };
        // The zoom list, opened.
        zoomList()->setFocus();
        zoomList()->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        escape();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(m_window->isVisible());
        steps << QStringLiteral("list");
        // The window's menu, opened.
        auto *menu = child<QMenu>("PopupMenu1");
        menu->popup(m_window->mapToGlobal(QPoint(100, 100)));
        QTRY_VERIFY(menu->isVisible());
        escape();
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(m_window->isVisible());
        steps << QStringLiteral("menu");
        // The find bar (the window active again, as a window manager makes it).
        m_window->activateWindow();
        QTRY_VERIFY(m_window->isActiveWindow());
        QTest::keyClick(pageBox(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(child<QWidget>("pnlLocalizar")->isVisible());
        escape();
        QVERIFY(!child<QWidget>("pnlLocalizar")->isVisible());
        QVERIFY(m_window->isVisible());
        QVERIFY(pageBox()->hasFocus());
        steps << QStringLiteral("bar");
        // Nothing open: the window.
        escape();
        if (!m_window->isVisible())
            steps << QStringLiteral("window");
    });
    QCOMPARE(steps, (QStringList{"list", "menu", "bar", "window"}));
}

void TestPreview::toolBarKeepsTheWindowsFont()
{
    PagedReport r;
    run(r, [&] {
        const QFontInfo window(m_window->font());
        for (const char *name : {"Label2", "Label3", "AdrockComboBox1", "lblTotalPaginas"}) {
            const QFontInfo got(child<QWidget>(name)->font());
            QVERIFY2(got.family() == window.family() && got.pixelSize() == window.pixelSize(),
                     qPrintable(QStringLiteral("%1: %2 %3 px").arg(QLatin1String(name), got.family()).arg(got.pixelSize())));
        }
        // Each group's title over its middle.
        for (const char *name : {"Label2", "Label3"}) {
            auto *title = child<QLabel>(name);
            const int offCentre = title->geometry().center().x() - title->parentWidget()->rect().center().x();
            QVERIFY2(qAbs(offCentre) <= 1, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(offCentre)));
        }
    });
}

void TestPreview::findBar()
{
    PagedReport r;
    run(r, [&] {
        rpt::ReportViewer *v = viewer();
        auto *bar = child<QWidget>("pnlLocalizar");
        auto *field = child<QLineEdit>("edtLocalizar");
        QVERIFY(!bar->isVisible());
        // The tool-bar button opens the bar with the focus in its field.
        child<QAbstractButton>("B_Localiza")->click();
        QVERIFY(bar->isVisible());
        QVERIFY(field->hasFocus());
        // 12 rows say BOVINO (every tenth of 120); the first is row 10, on
        // page 1. Typing finds as it goes, without a beep.
        QTest::keyClicks(field, QStringLiteral("bovino"));
        QCOMPARE(found(), QStringLiteral("1 de 12"));
        QCOMPARE(v->absolutePageNo(), 1);
        int lastPage = 1;
        for (int n = 2; n <= 12; ++n) {
            // Enter in the field and F3 anywhere step on alike.
            QTest::keyClick(n % 2 ? static_cast<QWidget *>(field) : pageBox(), n % 2 ? Qt::Key_Return : Qt::Key_F3);
            QCOMPARE(found(), QStringLiteral("%1 de 12").arg(n));
            QVERIFY(v->absolutePageNo() >= lastPage);
            lastPage = v->absolutePageNo();
            QCOMPARE(pageBox()->Value(), double(lastPage));
        }
        QCOMPARE(lastPage, 3);
        // After the last hit the first; Shift+Enter and Shift+F3 go back.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(found(), QStringLiteral("1 de 12"));
        QCOMPARE(v->absolutePageNo(), 1);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(found(), QStringLiteral("12 de 12"));
        QCOMPARE(v->absolutePageNo(), 3);
        QTest::keyClick(pageBox(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(found(), QStringLiteral("11 de 12"));
        // A new search starts at the page shown.
        v->gotoPage(2);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("BOVI"));
        QVERIFY2(found().endsWith(QStringLiteral(" de 12")) && found() != QStringLiteral("1 de 12"), qPrintable(found()));
        QCOMPARE(v->absolutePageNo(), 2);
        QCOMPARE(m_beeps, 0);
        // A text that is nowhere: said as typed, and a beep when asked.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("suino"));
        QCOMPARE(found(), QStringLiteral("Não encontrado"));
        QCOMPARE(m_beeps, 0);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_beeps, 1);
        QVERIFY2(status().contains(QStringLiteral("não encontrado")), qPrintable(status()));
    });
}

void TestPreview::findBarOptions()
{
    // One page: rows 1 to 20, then an amount and a lot "03".
    PagedReport r(20);
    r.rows.appendRow({21.0, QStringLiteral("3.031,50")});
    r.rows.appendRow({22.0, QStringLiteral("Lote 03")});
    struct Case {
        const char *text;
        bool matchCase;
        bool whole;
        const char *want; // what the bar says
    };
    // Each row: the rule it pins.
    const Case cases[] = {
        {"03", false, false, "1 de 2"}, // inside the amount, and the lot
        {"03", false, true, "1 de 1"}, // a whole number only: the lot
        {"3.031", false, true, "Não encontrado"}, // part of 3.031,50 is not the whole number
        {"3.031,50", false, true, "1 de 1"},
        {"lote 03", false, true, "1 de 1"},
        {"bovino", false, false, "1 de 2"},
        {"bovino", true, false, "Não encontrado"}, // the rows say BOVINO
        {"BOVINO", true, true, "1 de 2"},
        {"Lote 1", false, true, "1 de 1"}, // not "Lote 11" to "Lote 19"
    };
    run(r, [&] {
        QTest::keyClick(pageBox(), Qt::Key_F, Qt::ControlModifier);
        auto *field = child<QLineEdit>("edtLocalizar");
        for (const Case &c : cases) {
            child<QCheckBox>("chkMaiusculas")->setChecked(c.matchCase);
            child<QCheckBox>("chkInteiras")->setChecked(c.whole);
            field->selectAll();
            QTest::keyClicks(field, QString::fromUtf8(c.text));
            QVERIFY2(found() == QString::fromUtf8(c.want),
                     qPrintable(QStringLiteral("%1 (case %2, whole %3): %4")
                                    .arg(QString::fromUtf8(c.text))
                                    .arg(c.matchCase)
                                    .arg(c.whole)
                                    .arg(found())));
        }
    });
}

void TestPreview::ctrlWheelZoomsAroundThePointer()
{
    PagedReport r;
    run(r, [&] {
        rpt::ReportViewer *v = viewer();
        v->setZoomPercentage(100);
        QWidget *port = v->viewport();
        const QPointF at(port->width() / 2.0, port->height() / 3.0);
        auto mmUnder = [&] { return (at - v->pageOrigin()) / v->scale(); };
        const QPointF before = mmUnder();
        QWheelEvent in(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &in);
        QCOMPARE(qRound(v->effectivePercentage()), 125);
        const QPointF after = mmUnder();
        // The same point of the page stays under the pointer (to a pixel).
        QVERIFY2(
            qAbs(after.x() - before.x()) * v->scale() <= 1.0 && qAbs(after.y() - before.y()) * v->scale() <= 1.0,
            qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
        QWheelEvent out(at, port->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::ControlModifier,
                        Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &out);
        QCOMPARE(qRound(v->effectivePercentage()), 75);
        QCOMPARE(zoomList()->currentText(), QStringLiteral("75%"));
        // A zoom the list does not hold is shown all the same.
        v->setZoomPercentage(150);
        QApplication::sendEvent(port, &in);
        QCOMPARE(qRound(v->effectivePercentage()), 200);
        QCOMPARE(zoomList()->currentText(), QStringLiteral("200%"));
    });
}

void TestPreview::zoomKeysAndTheListShowTheZoom()
{
    PagedReport r;
    run(r, [&] {
        rpt::ReportViewer *v = viewer();
        QComboBox *zoom = zoomList();
        struct Step {
            Qt::Key key;
            int percent; // the zoom after the key, and what the list shows
        };
        const Step steps[] = {
            {Qt::Key_0, 100}, // actual size
            {Qt::Key_Plus, 125}, // a step the list lacks
            {Qt::Key_Equal, 150}, // "+" without Shift; a listed zoom again
            {Qt::Key_Plus, 200},
            {Qt::Key_Minus, 150},
            {Qt::Key_Minus, 125},
            {Qt::Key_0, 100},
        };
        for (const Step &step : steps) {
            QTest::keyClick(pageBox(), step.key, Qt::ControlModifier);
            QCOMPARE(qRound(v->effectivePercentage()), step.percent);
            QCOMPARE(zoom->currentText(), QStringLiteral("%1%").arg(step.percent));
        }
        // The list keeps its own items, and the extra one goes when one of
        // them is chosen.
        QTest::keyClick(pageBox(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(zoom->count(), 10);
        QTest::keyClick(pageBox(), Qt::Key_Z, Qt::ControlModifier);
        zoom->setCurrentIndex(1);
        emit zoom->activated(1);
        QCOMPARE(v->zoomSetting(), rpt::ReportViewer::WholePage);
        QCOMPARE(zoom->count(), 9);
        QCOMPARE(zoom->currentText(), QStringLiteral("Página Inteira"));
    });
}

void TestPreview::wheelGoesOnToTheNextPage()
{
    PagedReport r;
    run(r, [&] {
        rpt::ReportViewer *v = viewer();
        QScrollBar *bar = v->verticalScrollBar();
        QVERIFY(bar->maximum() > 300);
        QWidget *port = v->viewport();
        auto wheel = [&](int delta) {
            const QPointF at(port->width() / 2.0, port->height() / 2.0);
            QWheelEvent e(at, port->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(port, &e);
        };
        // Inside the page the wheel scrolls it.
        wheel(-120);
        QCOMPARE(v->absolutePageNo(), 1);
        QVERIFY(bar->value() > 0);
        // At its bottom a notch more goes on to the next page's top; a
        // touchpad's half notches add up first.
        bar->setValue(bar->maximum());
        wheel(-60);
        QCOMPARE(v->absolutePageNo(), 1);
        wheel(-60);
        QCOMPARE(v->absolutePageNo(), 2);
        QCOMPARE(bar->value(), 0);
        // At the top, up goes back to the prior page's bottom.
        wheel(120);
        QCOMPARE(v->absolutePageNo(), 1);
        QCOMPARE(bar->value(), bar->maximum());
        // Past the last page nothing moves.
        v->lastPage();
        bar->setValue(bar->maximum());
        wheel(-120);
        QCOMPARE(v->absolutePageNo(), 3);
        QCOMPARE(pageBox()->Value(), 3.0);
    });
}

void TestPreview::printGoesThroughTheEnginesDialog()
{
    QTemporaryDir dir;
    PagedReport r;
    const QString pdf = dir.filePath(QStringLiteral("impresso.pdf"));
    int generations = -1;
    run(r, [&] {
        // Ctrl+P from the page box: the engine's dialog, here sent to a file
        // with pages 2 to 3.
        answerDialog<rpt::ReportPrintDialog>([pdf](rpt::ReportPrintDialog *d) {
            // "&Nome:" is the file name's label, with Alt+N.
            QLabel *name = nullptr;
            for (QLabel *l : d->findChildren<QLabel *>())
                if (l->text() == QStringLiteral("&Nome:"))
                    name = l;
            QVERIFY(name && name->buddy() == d->findChild<QLineEdit *>(QStringLiteral("fileEdit")));
            rpt::PrintSettings s;
            s.target = rpt::PrintSettings::PdfFile;
            s.fileName = pdf;
            s.fromPage = 2;
            s.toPage = 3;
            d->setSettings(s);
            d->accept();
        });
        QTest::keyClick(pageBox(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(m_window->isActiveWindow());
        generations = r.generations;
    });
    // The pages on screen are printed; nothing is generated again.
    QCOMPARE(generations, 1);
    QVERIFY(m_messages.isEmpty());
    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
}

void TestPreview::printToFileProposesTheReportsNameAndSaysWhere()
{
    PagedReport r;
    const QString home = m_home->path();
    const QString proposed = QDir(home).filePath(QStringLiteral("Teste 01-12-2026 a 15-12-2026.pdf"));
    QString offered;
    run(r, [&] {
        // No documents folder: the home folder, and nothing is created.
        answerDialog<rpt::ReportPrintDialog>([&offered](rpt::ReportPrintDialog *d) {
            rpt::PrintSettings s = d->settings();
            offered = d->findChild<QLineEdit *>(QStringLiteral("fileEdit"))->text();
            s.target = rpt::PrintSettings::PdfFile;
            s.fileName = offered;
            d->setSettings(s);
            d->accept();
        });
        QTest::keyClick(pageBox(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(m_window->isActiveWindow());
        QCOMPARE(status(), QStringLiteral("Relatório impresso em %1").arg(QDir::toNativeSeparators(proposed)));
    });
    QCOMPARE(offered, proposed);
    QVERIFY(QFileInfo::exists(proposed));
    QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral("Documents"))));
    // The PDF is titled with the report's name.
    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {proposed});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Relatório de teste\\n"))), qPrintable(info));
}

void TestPreview::exportPdfAndSpreadsheet()
{
    QTemporaryDir dir;
    PagedReport r;
    const QString pdf = dir.filePath(QStringLiteral("relatorio.pdf"));
    const QString xlsx = dir.filePath(QStringLiteral("relatorio.xlsx"));
    QStringList proposed;
    run(r, [&] {
        for (const QString &file : {pdf, xlsx}) {
            answerDialog<QFileDialog>([file, &proposed](QFileDialog *d) {
                proposed << d->selectedFiles().value(0);
                d->selectFile(file);
                static_cast<QDialog *>(d)->accept(); // the file dialog's own accept
            });
            QTest::keyClick(pageBox(), Qt::Key_E, Qt::ControlModifier);
            QTRY_VERIFY(m_window->isActiveWindow());
            QVERIFY2(QFileInfo::exists(file), qPrintable(status()));
            QVERIFY2(status().contains(QDir::toNativeSeparators(file)), qPrintable(status()));
        }
    });
    QVERIFY(m_messages.isEmpty());
    // Named after the report, first in the home folder (no documents
    // folder here), then in the folder of the last export.
    QCOMPARE(proposed, (QStringList{QDir(m_home->path()).filePath(QStringLiteral("Teste 01-12-2026 a 15-12-2026.pdf")),
                                    dir.filePath(QStringLiteral("Teste 01-12-2026 a 15-12-2026.pdf"))}));
    // The PDF has the pages shown; the workbook holds the rows.
    const QString info = testtools::toolOutput(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
    QFile book(xlsx);
    QVERIFY(book.open(QIODevice::ReadOnly));
    QCOMPARE(book.read(2), QByteArray("PK"));
}

void TestPreview::exportFailureSaysWhereAndLeavesNoFile()
{
    QTemporaryDir dir;
    PagedReport r;
    const QString missing = dir.filePath(QStringLiteral("nao-existe/relatorio.pdf"));
    run(r, [&] {
        answerDialog<QFileDialog>([missing](QFileDialog *d) {
            d->selectFile(missing);
            static_cast<QDialog *>(d)->accept();
        });
        QTest::keyClick(m_window.get(), Qt::Key_E, Qt::ControlModifier);
    });
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].text.contains(QDir::toNativeSeparators(missing)), qPrintable(m_messages[0].text));
}

void TestPreview::sendTo(const QString &way, const QString &file)
{
    if (way == QLatin1String("print")) {
        answerDialog<rpt::ReportPrintDialog>([file](rpt::ReportPrintDialog *d) {
            rpt::PrintSettings s;
            s.target = rpt::PrintSettings::PdfFile;
            s.fileName = file;
            d->setSettings(s);
            d->accept();
        });
        QTest::keyClick(pageBox(), Qt::Key_P, Qt::ControlModifier);
    } else {
        answerDialog<QFileDialog>([file](QFileDialog *d) {
            d->setOption(QFileDialog::DontConfirmOverwrite); // the dialog's own question is not under test
            d->selectFile(file);
            static_cast<QDialog *>(d)->accept();
        });
        QTest::keyClick(pageBox(), Qt::Key_E, Qt::ControlModifier);
    }
    QTRY_VERIFY(m_window->isActiveWindow());
}

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList temporaries(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".recall-report-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

QString suffixFor(const QString &way)
{
    return way == QLatin1String("xlsx") ? QStringLiteral(".xlsx") : QStringLiteral(".pdf");
}

} // namespace

void TestPreview::outputsRefuseWhatTheyMustNotReplace_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("says");
    for (const char *way : {"pdf", "xlsx", "print"}) {
        // The plant would no longer open; its folder holds only its own files.
        QTest::addRow("%s: plant file", way) << way << "plant"
                                             << "na pasta do banco da planta";
        // Through a link: the module's passwords would be lost.
        QTest::addRow("%s: link to the module settings", way) << way << "link"
                                                              << "configurações do módulo";
        QTest::addRow("%s: fifo", way) << way << "fifo"
                                       << "não é um arquivo comum";
        // Read-only to its owner: kept so even for root, who could write it.
        QTest::addRow("%s: read-only file", way) << way << "readonly"
                                                 << "somente leitura";
    }
}

void TestPreview::outputsRefuseWhatTheyMustNotReplace()
{
    QFETCH(QString, way);
    QFETCH(QString, target);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString plant = dir.filePath(QStringLiteral("plant")), module = dir.filePath(QStringLiteral("module.ini"));
    QVERIFY(QDir().mkpath(plant));
    const QByteArray moduleText("[role]\npassword=segredo\n");
    {
        QFile f(module);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(moduleText);
    }
    recall::files::setSessionInputs(
        {{{QStringLiteral("o arquivo de configurações do módulo"), QFile::encodeName(module)}},
         {{QStringLiteral("na pasta do banco da planta"), QStringLiteral("um arquivo do banco da planta"),
           QFile::encodeName(plant)}}});
    const QString suffix = suffixFor(way);
    QString path;
    const QByteArray old("old\n");
    if (target == QLatin1String("link")) {
        path = dir.filePath(QStringLiteral("link") + suffix);
        QVERIFY(QFile::link(module, path));
    } else if (target == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("fifo") + suffix);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        path = target == QLatin1String("plant") ? plant + QStringLiteral("/dados") + suffix
                                                : dir.filePath(QStringLiteral("ro") + suffix);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();
        if (target == QLatin1String("readonly"))
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    PagedReport r;
    run(r, [&] { sendTo(way, path); });
    recall::files::setSessionInputs({});

    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].kind, MessageKind::Warning);
    QVERIFY2(m_messages[0].text.contains(path) && m_messages[0].text.contains(says), qPrintable(m_messages[0].text));
    // Everything as it was, and nothing left beside it.
    QCOMPARE(contents(module), moduleText);
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
    if (target == QLatin1String("link"))
        QVERIFY(S_ISLNK(st.st_mode));
    else if (target == QLatin1String("fifo"))
        QVERIFY(S_ISFIFO(st.st_mode));
    else
        QCOMPARE(contents(path), old);
    QCOMPARE(temporaries(dir.path()), QStringList());
    QCOMPARE(temporaries(plant), QStringList());
}

void TestPreview::outputsOnAFullDiskSaySo()
{
    const QString full = qEnvironmentVariable("RECALL_TEST_FULL_DISK");
    if (full.isEmpty()) {
        // The run itself is this program again, in a mount namespace of its
        // own with a small file system on `dir`.
        QTemporaryDir dir;
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
        if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("no user namespaces here to mount a small file system");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99; "
                                "RECALL_TEST_FULL_DISK=\"$1\" exec \"$0\" outputsOnAFullDiskSaySo"),
                 QCoreApplication::applicationFilePath(), dir.path()});
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
        return;
    }
    // Room left for a few kilobytes: less than any of the three files.
    {
        QFile filler(full + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(12 * 1024, 'x'));
    }
    PagedReport r;
    const QStringList ways{QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("print")};
    run(r, [&] {
        for (const QString &way : ways)
            sendTo(way, full + QStringLiteral("/r-") + way + suffixFor(way));
    });
    QCOMPARE(m_messages.size(), ways.size());
    for (int i = 0; i < ways.size(); ++i) {
        const QString file = full + QStringLiteral("/r-") + ways[i] + suffixFor(ways[i]);
        QVERIFY2(m_messages[i].text.contains(QStringLiteral("disco cheio")) && m_messages[i].text.contains(file),
                 qPrintable(m_messages[i].text));
        QVERIFY(!QFileInfo::exists(file));
    }
    QCOMPARE(temporaries(full), QStringList());
}

void TestPreview::failingReportLeavesAnEmptyUsablePreview()
{
    PagedReport r(120, QStringLiteral("NAO_EXISTE"));
    bool usable = false;
    run(r, [&] {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, MessageKind::Error);
        QVERIFY2(m_messages[0].text.contains(QStringLiteral("NAO_EXISTE")), qPrintable(m_messages[0].text));
        rpt::ReportViewer *v = viewer();
        QCOMPARE(v->pageCount(), 0);
        QCOMPARE(v->absolutePageNo(), 0);
        QCOMPARE(status(), m_messages[0].text);
        // Paging, zoom and export do nothing harmful; Esc closes.
        m_window->findChild<QAbstractButton *>(QStringLiteral("SpeedButton5"))->click();
        QTest::keyClick(pageBox(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(pageBox(), Qt::Key_PageDown);
        QCOMPARE(v->absolutePageNo(), 0);
        QTest::keyClick(pageBox(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(m_messages.size(), 2);
        QTest::keyClick(pageBox(), Qt::Key_Escape);
        usable = !m_window->isVisible();
    });
    QVERIFY(usable);
}

void TestPreview::pageBoxShowsThousandsWhole()
{
    // A 30 mm page holds one line: 1,200 rows make 1,200 pages.
    PagedReport r(1200, QStringLiteral("TEXTO"), 30);
    run(r, [&] {
        QCOMPARE(viewer()->pageCount(), 1200);
        QCOMPARE(child<QLabel>("lblTotalPaginas")->text(), QStringLiteral("de 1.200"));
        QTest::keyClick(pageBox(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(viewer()->absolutePageNo(), 1200);
        QCOMPARE(pageBox()->text(), QStringLiteral("1200"));
        QTest::keyClick(pageBox(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!pageBox()->hasFocus());
        QCOMPARE(pageBox()->unfocusedText(), QStringLiteral("1.200"));
        QCOMPARE(pageBox()->Alignment(), TNumEdit::taCenter);
        // Whole in the box, frame and margins aside.
        const int room = pageBox()->width() - 2 * pageBox()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        QVERIFY2(QFontMetrics(pageBox()->font()).horizontalAdvance(pageBox()->unfocusedText()) <= room,
                 qPrintable(QString::number(room)));
    });
}

void TestPreview::normalSizeFitsTheScreen()
{
    // The offscreen screen (800 x 800) is narrower than the designed size,
    // as a 1280 x 900 screen is at double scale; a size kept from a larger
    // screen does not fit either.
    auto text = [](const QRect &g) {
        return QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
    };
    PagedReport r;
    for (bool kept : {false, true}) {
        if (kept) {
            QSettings settings(TCF_Preview7::settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("janela/maximizada"), false);
            settings.setValue(QStringLiteral("janela/geometria"), QRect(-200, 100, 3000, 2000));
            m_window = std::make_unique<TCF_Preview7>();
        }
        QRect normal, room;
        bool maximized = !kept;
        run(r, [&] {
            room = m_window->screen()->availableGeometry();
            maximized = m_window->isMaximized();
            normal = kept ? m_window->frameGeometry() : m_window->normalGeometry();
        });
        QCOMPARE(maximized, !kept);
        QVERIFY2(room.contains(normal), qPrintable(text(normal) + QStringLiteral(" on ") + text(room)));
    }
}

void TestPreview::choicesAreKeptPerUser()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("impressos"));
    QVERIFY(QDir().mkpath(folder));
    PagedReport r;
    run(r, [&] {
        QTest::keyClick(pageBox(), Qt::Key_Z, Qt::ControlModifier);
        zoomList()->setCurrentIndex(8);
        emit zoomList()->activated(8); // 150%
        m_window->setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(!m_window->isMaximized());
        answerDialog<rpt::ReportPrintDialog>([folder](rpt::ReportPrintDialog *d) {
            rpt::PrintSettings s;
            s.target = rpt::PrintSettings::PdfFile;
            s.fileName = QDir(folder).filePath(QStringLiteral("outro.pdf"));
            d->setSettings(s);
            d->accept();
        });
        QTest::keyClick(pageBox(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(m_window->isActiveWindow());
    });
    QVERIFY(QFileInfo(TCF_Preview7::settingsFile()).absoluteFilePath().startsWith(m_home->path()));
    // The next preview opens as this one was left.
    m_window = std::make_unique<TCF_Preview7>();
    bool maximized = true;
    QString zoom, offered;
    double percent = 0;
    run(r, [&] {
        maximized = m_window->isMaximized();
        zoom = zoomList()->currentText();
        percent = viewer()->effectivePercentage();
        answerDialog<rpt::ReportPrintDialog>([&offered](rpt::ReportPrintDialog *d) {
            offered = d->settings().fileName;
            d->reject();
        });
        QTest::keyClick(pageBox(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(m_window->isActiveWindow());
    });
    QVERIFY(!maximized);
    QCOMPARE(zoom, QStringLiteral("150%"));
    QCOMPARE(qRound(percent), 150);
    QCOMPARE(offered, QDir(folder).filePath(QStringLiteral("Teste 01-12-2026 a 15-12-2026.pdf")));
}

void TestPreview::choicesNeverWriteThroughALink_data()
{
    QTest::addColumn<bool>("symbolic");
    QTest::addColumn<QString>("target");
    for (const bool symbolic : {true, false})
        for (const char *target : {"plant", "connection", "module", "pgpass"})
            QTest::addRow("%s link to %s", symbolic ? "symbolic" : "hard", target) << symbolic << target;
}

// The remembered choices are a file the module writes for itself: a
// preview.ini that is a link to a file the session reads (a plant's
// database, the settings files, the password file) leaves that file byte for
// byte as it was, and the preview says nothing about it.
void TestPreview::choicesNeverWriteThroughALink()
{
    QFETCH(bool, symbolic);
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString plant = dir.filePath(QStringLiteral("plant"));
    QVERIFY(QDir().mkpath(plant));
    const QMap<QString, QString> files{{QStringLiteral("plant"), plant + QStringLiteral("/tulmo_pec.db")},
                                       {QStringLiteral("connection"), dir.filePath(QStringLiteral("conexao.txt"))},
                                       {QStringLiteral("module"), dir.filePath(QStringLiteral("module.ini"))},
                                       {QStringLiteral("pgpass"), dir.filePath(QStringLiteral("pgpass"))}};
    QByteArray bytes("SQLite format 3");
    bytes.append('\0').append("SERVER NAME=x\r\n[role]\npassword=segredo\n*:*:*:*:senha\n");
    for (const QString &file : files) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    recall::files::setSessionInputs(
        {{{QStringLiteral("o arquivo de configurações de conexão"), QFile::encodeName(files[QStringLiteral("connection")])},
          {QStringLiteral("o arquivo de configurações do módulo"), QFile::encodeName(files[QStringLiteral("module")])},
          {QStringLiteral("o arquivo de senhas do PostgreSQL"), QFile::encodeName(files[QStringLiteral("pgpass")])}},
         {{QStringLiteral("na pasta do banco da planta"), QStringLiteral("um arquivo do banco da planta"),
           QFile::encodeName(plant)}}});
    const auto noInputs = qScopeGuard([] { recall::files::setSessionInputs({}); });
    const QString ini = TCF_Preview7::settingsFile();
    QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
    const QString linked = files[target];
    QVERIFY(symbolic ? QFile::link(linked, ini)
                     : ::link(QFile::encodeName(linked).constData(), QFile::encodeName(ini).constData()) == 0);

    // Every way the choices are kept: a zoom and a window closed, a print
    // to a file and an export.
    QTemporaryDir out;
    PagedReport r;
    run(r, [&] {
        zoomList()->setCurrentIndex(8);
        emit zoomList()->activated(8);
        sendTo(QStringLiteral("print"), out.filePath(QStringLiteral("impresso.pdf")));
        sendTo(QStringLiteral("pdf"), out.filePath(QStringLiteral("exportado.pdf")));
    });
    QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("exportado.pdf"))));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
    for (const QString &file : files)
        QCOMPARE(contents(file), bytes);
    struct stat link, input;
    QVERIFY(::lstat(QFile::encodeName(ini).constData(), &link) == 0);
    QVERIFY(::stat(QFile::encodeName(linked).constData(), &input) == 0);
    if (symbolic)
        QVERIFY(S_ISLNK(link.st_mode));
    else
        QCOMPARE(link.st_ino, input.st_ino); // refused, as an export onto it would be
    QCOMPARE(temporaries(QFileInfo(ini).path()), QStringList());
    QCOMPARE(temporaries(plant), QStringList());
}

// An export refused in a folder (a plant's) does not make that folder the
// one proposed next time.
void TestPreview::refusedExportFolderIsNotProposed()
{
    QTemporaryDir dir;
    const QString plant = dir.filePath(QStringLiteral("plant"));
    QVERIFY(QDir().mkpath(plant));
    recall::files::setSessionInputs({{},
                                     {{QStringLiteral("na pasta do banco da planta"),
                                       QStringLiteral("um arquivo do banco da planta"), QFile::encodeName(plant)}}});
    const auto noInputs = qScopeGuard([] { recall::files::setSessionInputs({}); });
    PagedReport r;
    QString offered;
    run(r, [&] {
        sendTo(QStringLiteral("pdf"), plant + QStringLiteral("/r.pdf"));
        answerDialog<QFileDialog>([&offered](QFileDialog *d) {
            offered = d->selectedFiles().value(0);
            d->reject();
        });
        QTest::keyClick(pageBox(), Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(m_window->isActiveWindow());
    });
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("banco da planta")), qPrintable(m_messages[0].text));
    QVERIFY(!QFileInfo::exists(plant + QStringLiteral("/r.pdf")));
    QCOMPARE(offered, QDir(m_home->path()).filePath(QStringLiteral("Teste 01-12-2026 a 15-12-2026.pdf")));
}

void TestPreview::qtDialogsInPortuguese()
{
    QVERIFY2(recall::process::installQtTranslations(), "Qt's translations (qt6-translations-l10n)");
    QVERIFY(recall::process::installQtTranslations()); // once is enough
    QFileDialog dialog(nullptr, QStringLiteral("Exportar relatório"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList texts = [&] {
        QStringList t;
        for (QLabel *l : dialog.findChildren<QLabel *>())
            t << l->text();
        for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
            t << b->text();
        return t;
    }();
    for (const char *english : {"Look in:", "File &name:", "&Save", "Cancel"})
        QVERIFY2(!texts.contains(QLatin1String(english)), english);
}

int main(int argc, char **argv)
{
    recall::process::prepareGuiEnvironment();
    QApplication app(argc, argv);
    TestPreview test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preview.moc"
