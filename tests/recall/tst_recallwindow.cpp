// The recall report window driven as a user drives it: real widgets on the
// offscreen platform, a real session on a small hand-made plant, on the
// embedded database and on PostgreSQL (RECALL_TEST_PG_URI).
#include "tests/common/TestPlant.h"
#include "tests/common/ToolOutput.h"
#include "RecallRequestCases.h"
#include "lookup/SessionDialogs.h"
#include "lookup/TF_PesquisaGlobal7.h"
#include "reports/recallwindow/NullableDateEdit.h"
#include "reports/recallwindow/RecallClock.h"
#include "reports/recalllayout/RecallReport.h"
#include "reports/recall/RecallLookupStatement.h"
#include "reports/recall/RecallQuery.h"
#include "reports/recallwindow/TF_RRastreabilidadeRecallAbate.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
#include "ui/TNumEdit.h"
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>
#include <atomic>
#include <mutex>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <reportengine/Print.h>
#include <reportengine/Report.h>
#include <reportengine/Viewer.h>

using namespace recall;
using reports::NullableDateEdit;
using reports::TF_RRastreabilidadeRecallAbate;
using ui::TNumEdit;

namespace {

using recalltest::kDay1;
using recalltest::kDay2;
using recalltest::fillPlant;

struct Message {
    ui::MessageKind kind;
    QString title;
    QString text;
};

// Runs `fn` on the next modal window that comes up (a message box is not
// one: messages go through the test's handler).
// Every watch still running; a failed test leaves none behind for the next.
QList<QPointer<QTimer>> g_watches;

QTimer *onNextModal(std::function<void(QWidget *)> fn)
{
    auto *timer = new QTimer;
    g_watches.append(timer);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
    return timer;
}

// Stops watching for a modal window when it goes out of scope.
struct ModalWatch {
    explicit ModalWatch(QTimer *t) : timer(t) { }
    ~ModalWatch() { delete timer.data(); }
    QPointer<QTimer> timer;
};

// Picks, in the lookup dialog, the row whose column `column` holds `value`.
void pickRow(QWidget *dialog, int column, const QVariant &value)
{
    auto *grid = dialog->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->data(m->index(r, column)).toString() == value.toString()) {
            grid->setCurrentIndex(m->index(r, column));
            auto *ok = dialog->findChild<QAbstractButton *>(QStringLiteral("B_OK"));
            QVERIFY(ok);
            ok->click();
            return;
        }
    }
    QFAIL("row not found in the lookup");
}

void cancelDialog(QWidget *dialog)
{
    if (auto *cancel = dialog->findChild<QAbstractButton *>(QStringLiteral("B_Cancela")))
        cancel->click();
    else
        static_cast<QDialog *>(dialog)->reject();
}

// Runs what an action left queued (posted events, queued calls, timers
// already due, a modal window they open), so that what has not happened by
// then will not happen: a check that something did not happen needs no
// fixed wait.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestRecallWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::map<QString, std::unique_ptr<testplant::Plant>> m_plants;
    // The session owns the one connection DBXConnection: one backend at a time.
    std::unique_ptr<session::GlobalLibrary> m_library;
    QString m_libraryBackend;
    QList<Message> m_messages;
    std::unique_ptr<TF_RRastreabilidadeRecallAbate> m_window;

    session::GlobalLibrary &library(const QString &backend)
    {
        if (m_library && m_libraryBackend == backend)
            return *m_library;
        lookup::destroyModuleDialogs();
        m_library.reset();
        auto lib = std::make_unique<session::GlobalLibrary>();
        m_plants.at(backend)->configure(*lib, QStringLiteral("1"));
        lib->open();
        m_library = std::move(lib);
        m_libraryBackend = backend;
        return *m_library;
    }

    // A fresh window on `backend`'s session, shown and active, with the
    // lookup dialog on the same session.
    TF_RRastreabilidadeRecallAbate &window(const QString &backend)
    {
        lookup::destroyModuleDialogs();
        lookup::createModuleDialogs(library(backend));
        session::GlobalLibrary *lib = &library(backend);
        m_window = std::make_unique<TF_RRastreabilidadeRecallAbate>([lib] { return lib; });
        m_window->show();
        m_window->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(m_window.get());
        m_messages.clear();
        return *m_window;
    }

    template <class T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    TNumEdit *lote() const { return child<TNumEdit>("edtLote"); }
    TNumEdit *sequencia() const { return child<TNumEdit>("edtSequencia"); }
    QLabel *lblLote() const { return child<QLabel>("lblLote"); }
    QLabel *lblSequencia() const { return child<QLabel>("lblSequencia"); }

    void setDates(const QDate &from, const QDate &to, const QDate &base)
    {
        child<NullableDateEdit>("edtDataInicial")->setDate(from);
        child<NullableDateEdit>("edtDataFinal")->setDate(to);
        child<NullableDateEdit>("edtDataBase")->setDate(base);
    }
    void selectCompany(qint64 code)
    {
        auto *combo = child<QComboBox>("comboEmpresa");
        combo->setCurrentIndex(combo->findData(code));
    }
    // Types into a numeric field and leaves it with Tab, as a user does.
    void typeAndLeave(TNumEdit *field, const QString &text)
    {
        focusOn(field);
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }
    // The window active again (a dialog may have taken it) and `field` focused.
    void focusOn(QWidget *field)
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
    }
    // The field that has, or will have once the window is active, the focus.
    QString focused() const { return m_window->focusWidget() ? m_window->focusWidget()->objectName() : QString(); }

    // The request the window's fields make, checked.
    reports::RecallRequest requestOf(const TF_RRastreabilidadeRecallAbate &w)
    {
        const reports::RecallValidation checked = reports::validateRecallRequest(*m_library, w.ask());
        if (checked.problem)
            qWarning("%s", qPrintable(checked.problem->message));
        return checked.request.value_or(reports::RecallRequest{});
    }

    QStringList texts() const
    {
        QStringList t;
        for (const Message &m : m_messages)
            t << m.text;
        return t;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        testplant::useTestModuleSettings();
        for (const QString &backend : testplant::backendNames()) {
            auto plant = testplant::create(backend);
            fillPlant(*plant);
            m_plants[backend] = std::move(plant);
        }
        ui::setMessageHandler([this](QWidget *, ui::MessageKind kind, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons) {
            m_messages.append({kind, title, text});
            return QMessageBox::Ok;
        });
    }

    void cleanup()
    {
        for (const QPointer<QTimer> &t : std::exchange(g_watches, {}))
            delete t.data();
        m_window.reset();
        reports::setLocalClock({});
    }

    void cleanupTestCase()
    {
        lookup::destroyModuleDialogs();
        m_library.reset();
        m_plants.clear();
        ui::setMessageHandler({});
    }

    // The layout's controls, names, accessible names, tab order and
    // defaults; on show, the company list and the server's date.
    void layoutAndShow_data() { testplant::addBackendRows(); }
    void layoutAndShow()
    {
        QFETCH(QString, backend);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        QCOMPARE(w.windowTitle(), QStringLiteral("R210 - Relatório Recall Unificado"));
        const std::map<QString, QString> accessible{
            {QStringLiteral("comboEmpresa"), QStringLiteral("Empresa")},
            {QStringLiteral("edtDataInicial"), QStringLiteral("Data Abate")},
            {QStringLiteral("edtDataFinal"), QStringLiteral("Data Abate até")},
            {QStringLiteral("edtDataBase"), QStringLiteral("Data Base Produção")},
            {QStringLiteral("edtLote"), QStringLiteral("Lote")},
            {QStringLiteral("edtSequencia"), QStringLiteral("Seq. Abate")},
            {QStringLiteral("rgAgrupamento"), QStringLiteral("Agrupamento")},
            {QStringLiteral("B_Visualiza"), QStringLiteral("Visualiza")},
            {QStringLiteral("B_Imprime"), QStringLiteral("Imprime")},
            {QStringLiteral("B_Sair"), QStringLiteral("Sair")}};
        for (const auto &[name, text] : accessible) {
            QWidget *c = w.findChild<QWidget *>(name);
            QVERIFY2(c, qPrintable(name));
            QCOMPARE(c->accessibleName(), text);
        }
        QCOMPARE(child<QWidget>("edtLote")->geometry(), QRect(125, 154, 81, 19));
        QCOMPARE(child<QToolButton>("btnLote")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(lote()->text(), QStringLiteral("0"));
        QCOMPARE(lblLote()->text(), QStringLiteral("<Todos>"));
        QCOMPARE(lblSequencia()->text(), QStringLiteral("<Todas>"));
        QVERIFY(child<QRadioButton>("rgAgrupamentoPorLote")->isChecked());

        // Tab order: company, the three dates, lot, sequence, grouping.
        const QStringList order{QStringLiteral("edtDataInicial"), QStringLiteral("edtDataFinal"),
                                QStringLiteral("edtDataBase"),    QStringLiteral("edtLote"),
                                QStringLiteral("edtSequencia"),   QStringLiteral("rgAgrupamentoPorLote")};
        QWidget *at = child<QWidget>("comboEmpresa");
        for (const QString &next : order) {
            at = at->nextInFocusChain();
            while (at->focusPolicy() == Qt::NoFocus || !at->isVisible() || at->parentWidget() == nullptr
                   || at->objectName().isEmpty())
                at = at->nextInFocusChain();
            QCOMPARE(at->objectName(), next);
        }

        auto *combo = child<QComboBox>("comboEmpresa");
        QStringList listed;
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        QCOMPARE(listed, (QStringList{QStringLiteral("( 01) Frigorífico Um"), QStringLiteral("( 02) Frigorífico Dois"),
                                      QStringLiteral("( 03) Frigorífico Três"), QStringLiteral("<Todas>")}));
        QCOMPARE(combo->currentData().toLongLong(), 1); // the session's company
        const QDate today = library(backend).getDataHoraServidor().date();
        for (const char *name : {"edtDataInicial", "edtDataFinal", "edtDataBase"})
            QCOMPARE(child<NullableDateEdit>(name)->date(), today);
        QCOMPARE(child<NullableDateEdit>("edtDataInicial")->text(), today.toString(QStringLiteral("dd/MM/yyyy")));
        QVERIFY(m_messages.isEmpty());
    }

    // The modal clock test with the local clock set three hours off either
    // way, one second inside and one outside (server time read first).
    void clock_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<bool>("opens");
        for (const QString &b : testplant::backendNames()) {
            QTest::addRow("%s +2:59:59", qPrintable(b)) << b << (3 * 3600 - 1) << true;
            QTest::addRow("%s -2:59:59", qPrintable(b)) << b << -(3 * 3600 - 1) << true;
            QTest::addRow("%s +3:00:01", qPrintable(b)) << b << (3 * 3600 + 1) << false;
            QTest::addRow("%s -3:00:01", qPrintable(b)) << b << -(3 * 3600 + 1) << false;
        }
    }
    void clock()
    {
        QFETCH(QString, backend);
        QFETCH(int, offsetSeconds);
        QFETCH(bool, opens);
        session::GlobalLibrary *lib = &library(backend);
        // The local clock is the server's own plus the offset.
        const QDateTime server = lib->getDataHoraServidor();
        const qint64 skew = QDateTime::currentDateTime().secsTo(server);
        reports::setLocalClock([=] { return QDateTime::currentDateTime().addSecs(skew + offsetSeconds); });
        m_messages.clear();
        bool shown = false;
        TF_RRastreabilidadeRecallAbate w([lib] { return lib; });
        if (opens)
            onNextModal([&](QWidget *modal) {
                shown = modal == &w;
                w.close();
            });
        w.Executa(true);
        QCOMPARE(shown, opens);
        if (opens) {
            QVERIFY(m_messages.isEmpty());
        } else {
            QCOMPARE(texts(),
                     QStringList{QStringLiteral("Data/hora do servidor é muito diferente do computador local.")});
            QCOMPARE(m_messages.first().kind, ui::MessageKind::Warning);
        }
        // Modeless: no comparison at all, the window shows and the call returns.
        reports::setLocalClock([] { return QDateTime::currentDateTime().addDays(-3); });
        m_messages.clear();
        TF_RRastreabilidadeRecallAbate modeless([lib] { return lib; });
        modeless.Executa(false);
        QVERIFY(modeless.isVisible());
        QVERIFY(m_messages.isEmpty());
    }

    // Lot check: found (label, sequence reset), not found (message, focus,
    // value kept), and a set sequence filtering the lot.
    void lotCheck_data() { testplant::addBackendRows(); }
    void lotCheck()
    {
        QFETCH(QString, backend);
        window(backend);
        setDates(kDay1, kDay2, kDay2);
        sequencia()->setValue(2);
        lblSequencia()->setText(QStringLiteral("10/03/2026"));
        typeAndLeave(lote(), QStringLiteral("1000"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(lblLote()->text(), QStringLiteral("Pecuarista 1 - Fazenda 1"));
        QCOMPARE(sequencia()->Value(), 0.0);
        QCOMPARE(lblSequencia()->text(), QStringLiteral("<Todas>"));

        // Lot 1001 has no sequence 2: not found with the sequence set.
        sequencia()->setValue(2);
        typeAndLeave(lote(), QStringLiteral("1001"));
        QCOMPARE(texts(), QStringList{QStringLiteral("Lote não encontrado!")});
        QCOMPARE(m_messages.first().title, QStringLiteral(".:: Advertência ::."));
        QTRY_COMPARE(focused(), QStringLiteral("edtLote"));
        QCOMPARE(lote()->Value(), 1001.0);
        QCOMPARE(lblLote()->text(), QStringLiteral("Pecuarista 1 - Fazenda 1")); // the previous text

        // Lot 2000 belongs to company 2: not a lot of company 1.
        m_messages.clear();
        sequencia()->setValue(0);
        typeAndLeave(lote(), QStringLiteral("2000"));
        QCOMPARE(texts(), QStringList{QStringLiteral("Lote não encontrado!")});

        // Lot 0 means all.
        m_messages.clear();
        typeAndLeave(lote(), QStringLiteral("0"));
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(lblLote()->text(), QStringLiteral("<Todos>"));

        // A lot not found while "Visualiza" takes the focus away: the check
        // tells why, and no report of an unknown lot starts.
        m_messages.clear();
        focusOn(lote());
        lote()->selectAll();
        QTest::keyClicks(lote(), QStringLiteral("9999"));
        bool preview = false;
        ModalWatch watch(onNextModal([&](QWidget *d) {
            preview = true;
            d->close();
        }));
        m_window->B_Visualiza()->click();
        settle();
        QTRY_COMPARE(texts(), QStringList{QStringLiteral("Lote não encontrado!")});
        QVERIFY(!preview);
        QCOMPARE(lote()->Value(), 9999.0);
    }

    // Sequence rules: the lot first; found shows the day; not found; a
    // negative sequence with lot 0 reaches the lookup and is not found.
    void sequenceCheck_data() { testplant::addBackendRows(); }
    void sequenceCheck()
    {
        QFETCH(QString, backend);
        window(backend);
        setDates(kDay1, kDay2, kDay2);
        typeAndLeave(sequencia(), QStringLiteral("2"));
        QCOMPARE(texts(), QStringList{QStringLiteral("ATENÇÃO! É necessário informar o Lote primeiro.")});
        QTRY_COMPARE(focused(), QStringLiteral("edtLote"));

        m_messages.clear();
        lote()->setValue(1000);
        typeAndLeave(sequencia(), QStringLiteral("2"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(lblSequencia()->text(), QStringLiteral("10/03/2026"));
        QCOMPARE(sequencia()->Value(), 2.0);

        typeAndLeave(sequencia(), QStringLiteral("7"));
        QCOMPARE(texts(), QStringList{QStringLiteral("Lote/Sequência não encontrados!")});
        QTRY_COMPARE(focused(), QStringLiteral("edtSequencia"));
        QCOMPARE(sequencia()->Value(), 7.0);

        m_messages.clear();
        lote()->setValue(0);
        typeAndLeave(sequencia(), QStringLiteral("-3"));
        QCOMPARE(texts(), QStringList{QStringLiteral("Lote/Sequência não encontrados!")});

        m_messages.clear();
        typeAndLeave(sequencia(), QStringLiteral("0"));
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(lblSequencia()->text(), QStringLiteral("<Todas>"));
    }

    // F3 in the lot field opens the lot lookup, in the sequence field it
    // does nothing; picking "< Todos >" sets lot 0 and "<Todos>"; picking a
    // lot sets it and runs the lot check.
    void lotLookup_data() { testplant::addBackendRows(); }
    void lotLookup()
    {
        QFETCH(QString, backend);
        window(backend);
        setDates(kDay1, kDay2, kDay2);
        QString title;
        onNextModal([&](QWidget *d) {
            title = d->objectName();
            pickRow(d, 0, 1000);
        });
        focusOn(lote());
        QTest::keyClick(lote(), Qt::Key_F3);
        QCOMPARE(title, QStringLiteral("F_PesquisaGlobal7"));
        QCOMPARE(lote()->Value(), 1000.0);
        QCOMPARE(lblLote()->text(), QStringLiteral("Pecuarista 1 - Fazenda 1"));

        // "< Todos >" is every lot, so every sequence too.
        sequencia()->setValue(2);
        lblSequencia()->setText(QStringLiteral("10/03/2026"));
        onNextModal([&](QWidget *d) { pickRow(d, 0, 0); });
        child<QToolButton>("btnLote")->click();
        QCOMPARE(lote()->Value(), 0.0);
        QCOMPARE(lblLote()->text(), QStringLiteral("<Todos>"));
        QCOMPARE(sequencia()->Value(), 0.0);
        QCOMPARE(lblSequencia()->text(), QStringLiteral("<Todas>"));

        // Cancelling keeps everything.
        lote()->setValue(1000);
        onNextModal([](QWidget *d) { cancelDialog(d); });
        child<QToolButton>("btnLote")->click();
        QCOMPARE(lote()->Value(), 1000.0);

        bool opened = false;
        auto *watch = new ModalWatch(onNextModal([&](QWidget *d) {
            opened = true;
            cancelDialog(d);
        }));
        focusOn(sequencia());
        QTest::keyClick(sequencia(), Qt::Key_F3);
        settle();
        QVERIFY(!opened);
        delete watch;
        onNextModal([&](QWidget *d) { pickRow(d, 2, 2); });
        child<QToolButton>("btnSequencia")->click();
        QCOMPARE(sequencia()->Value(), 2.0);
        QCOMPARE(lblSequencia()->text(), QStringLiteral("10/03/2026"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
    }

    // Leaving the end date opens the lot lookup only for a range of more
    // than one day; the focus then goes to the base date.
    void dateRangeExit_data() { testplant::addBackendRows(); }
    void dateRangeExit()
    {
        QFETCH(QString, backend);
        window(backend);
        auto *finalDate = child<NullableDateEdit>("edtDataFinal");
        for (const bool twoDays : {false, true}) {
            setDates(kDay1, twoDays ? kDay2 : kDay1, kDay2);
            bool opened = false;
            ModalWatch watch(onNextModal([&](QWidget *d) {
                opened = true;
                cancelDialog(d);
            }));
            focusOn(finalDate);
            QTest::keyClick(finalDate, Qt::Key_Tab);
            settle();
            QTRY_COMPARE(opened, twoDays);
            QTRY_COMPARE(focused(), QStringLiteral("edtDataBase"));
        }
    }

    // Each validation message of the report action, with its focus; no
    // preview comes up.
    void validation_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("base");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        for (const QString &b : testplant::backendNames()) {
            QTest::addRow("%s no start", qPrintable(b))
                << b << QDate() << kDay2 << kDay2
                << QStringLiteral("ATENÇÃO! É necessário informar a Data inicial. Por favor verifique.")
                << QStringLiteral("edtDataInicial");
            QTest::addRow("%s no end", qPrintable(b))
                << b << kDay1 << QDate() << kDay2
                << QStringLiteral("ATENÇÃO! É necessário informar a Data final. Por favor verifique.")
                << QStringLiteral("edtDataFinal");
            QTest::addRow("%s end before start", qPrintable(b))
                << b << kDay2 << kDay1 << kDay2
                << QStringLiteral(
                       "ATENÇÃO! A Data Inicial deverá ser menor ou igual a Data Final. Por favor verifique.")
                << QStringLiteral("edtDataInicial");
            QTest::addRow("%s no base", qPrintable(b))
                << b << kDay1 << kDay1 << QDate()
                << QStringLiteral("ATENÇÃO! É necessário informar a Data Base Produção. Por favor verifique.")
                << QStringLiteral("edtDataBase");
        }
    }
    void validation()
    {
        QFETCH(QString, backend);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, base);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(from, to, base);
        bool modal = false;
        ModalWatch watch(onNextModal([&](QWidget *d) {
            modal = true;
            d->close();
        }));
        w.B_Visualiza()->click();
        settle();
        QTRY_COMPARE(texts(), QStringList{message});
        QCOMPARE(m_messages.first().kind, ui::MessageKind::Warning);
        QTRY_COMPARE(focused(), focus);
        QVERIFY(!modal);
        QVERIFY(!w.reportActionRunning());
    }

    // The requests recall-report refuses too (RecallRequestCases.h), as the
    // fields hold them when "Visualiza" is pressed: checked against the
    // company and dates of that moment, whatever was checked when a field
    // was left. Warning, focus on the field, no preview.
    void refusedRequests_data() { recalltest::addRefusedRequestRows(); }
    void refusedRequests()
    {
        QFETCH(QString, backend);
        QFETCH(qint64, empresa);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, base);
        QFETCH(QString, lot);
        QFETCH(QString, sequence);
        QFETCH(QString, says);
        QFETCH(reports::RecallField, field);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        selectCompany(empresa);
        child<NullableDateEdit>("edtDataInicial")->setText(from);
        child<NullableDateEdit>("edtDataFinal")->setText(to);
        child<NullableDateEdit>("edtDataBase")->setText(base);
        lote()->setText(lot);
        sequencia()->setText(sequence);
        focusOn(child<QWidget>("rgAgrupamentoPorLote"));
        bool modal = false;
        ModalWatch watch(onNextModal([&](QWidget *d) {
            modal = true;
            d->close();
        }));
        w.B_Visualiza()->click();
        settle();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().text.startsWith(says), qPrintable(m_messages.first().text));
        QCOMPARE(m_messages.first().kind, ui::MessageKind::Warning);
        const std::map<reports::RecallField, QString> widget{
            {reports::RecallField::DataInicial, QStringLiteral("edtDataInicial")},
            {reports::RecallField::DataBase, QStringLiteral("edtDataBase")},
            {reports::RecallField::Lote, QStringLiteral("edtLote")},
            {reports::RecallField::Sequencia, QStringLiteral("edtSequencia")}};
        QTRY_COMPARE(focused(), widget.at(field));
        QVERIFY(!modal);
    }

    // A lot typed and found, then the company changed: "Visualiza" finds
    // the lot is not the new company's.
    void lotRecheckedAtVisualiza_data() { testplant::addBackendRows(); }
    void lotRecheckedAtVisualiza()
    {
        QFETCH(QString, backend);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(kDay1, kDay2, kDay2);
        typeAndLeave(lote(), QStringLiteral("1000"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        selectCompany(2);
        bool preview = false;
        ModalWatch watch(onNextModal([&](QWidget *d) {
            preview = true;
            d->close();
        }));
        w.B_Visualiza()->click();
        QVERIFY(!preview);
        QCOMPARE(texts(), QStringList{QStringLiteral("Lote não encontrado!")});
        QTRY_COMPARE(focused(), QStringLiteral("edtLote"));
    }

    // A session company the user may not see leaves the box blank, and no
    // report runs for a blank company: Visualiza and the lot lookup ask for
    // one.
    void blankCompanyRefused_data() { testplant::addBackendRows(); }
    void blankCompanyRefused()
    {
        QFETCH(QString, backend);
        session::GlobalLibrary &lib = library(backend);
        lib.setEmpresa(99);
        auto restore = qScopeGuard([&] { lib.setEmpresa(1); });
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        QCOMPARE(child<QComboBox>("comboEmpresa")->currentIndex(), -1);
        setDates(kDay1, kDay2, kDay2);
        const QString says = QStringLiteral("ATENÇÃO! É necessário informar a Empresa. Por favor verifique.");
        bool modal = false;
        ModalWatch watch(onNextModal([&](QWidget *d) {
            modal = true;
            d->close();
        }));
        w.B_Visualiza()->click();
        settle();
        QTRY_COMPARE(texts(), QStringList{says});
        QTRY_COMPARE(focused(), QStringLiteral("comboEmpresa"));
        m_messages.clear();
        child<QToolButton>("btnLote")->click();
        settle();
        QTRY_COMPARE(texts(), QStringList{says});
        QVERIFY(!modal);
    }

    // A pasted run of 400 digits in the lot field is refused on leaving it,
    // and the lookup statement refuses such a lot before any SQL is run.
    void hugeLotRefused_data() { testplant::addBackendRows(); }
    void hugeLotRefused()
    {
        QFETCH(QString, backend);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(kDay1, kDay2, kDay2);
        focusOn(lote());
        const QString digits(400, QLatin1Char('9'));
        QGuiApplication::clipboard()->setText(digits);
        lote()->selectAll();
        QTest::keyClick(lote(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(lote()->text(), digits);
        QTest::keyClick(lote(), Qt::Key_Tab);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().text.startsWith(QStringLiteral("ATENÇÃO! Lote inválido: \"999")),
                 qPrintable(m_messages.first().text));
        QTRY_COMPARE(focused(), QStringLiteral("edtLote"));
        for (double bad : {std::numeric_limits<double>::infinity(), 1e16, 2.5})
            QVERIFY_THROWS_EXCEPTION(session::SessionError,
                                     w.MontaSqlPesquisa(QStringLiteral("L"), bad, 0));
        QVERIFY_THROWS_EXCEPTION(session::SessionError, w.MontaSqlPesquisa(QStringLiteral("S"), 1000, 
                                 std::numeric_limits<double>::quiet_NaN()));
    }

    // A range without records: the preview's one blank page, and its status
    // line says why.
    void emptyResultSaysSo_data() { testplant::addBackendRows(); }
    void emptyResultSaysSo()
    {
        QFETCH(QString, backend);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        const QDate empty(2025, 1, 6);
        setDates(empty, empty, empty);
        QString status;
        int pages = -1;
        onNextModal([&](QWidget *preview) {
            auto *viewer = preview->findChild<rpt::ReportViewer *>();
            QTRY_VERIFY(viewer->pageCount() > 0);
            pages = viewer->pageCount();
            QTRY_VERIFY(!preview->findChild<QLabel *>(QStringLiteral("L_Status"))->text().contains(u"Gerando"));
            status = preview->findChild<QLabel *>(QStringLiteral("L_Status"))->text();
            preview->close();
        });
        w.B_Visualiza()->click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(pages, 1);
        QCOMPARE(status, reports::noRecordsText());
    }

    // Alt+S closes the window, also after a preview was shown and closed.
    void altSClosesAfterPreview_data() { testplant::addBackendRows(); }
    void altSClosesAfterPreview()
    {
        QFETCH(QString, backend);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(kDay1, kDay2, kDay2);
        onNextModal([](QWidget *preview) { preview->close(); });
        w.B_Visualiza()->click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(w.isVisible());
        // The window has the activation back, so its keys reach it.
        QVERIFY(QTest::qWaitForWindowActive(&w, 2000));
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!w.isVisible());
    }

    // A company name too long for the box is cut with "…" and shown whole
    // as the box's tip.
    void longCompanyName_data() { testplant::addBackendRows(); }
    void longCompanyName()
    {
        QFETCH(QString, backend);
        testplant::Plant &plant = *m_plants.at(backend);
        const QString name = QStringLiteral("Frigorífico ") + QString(110, QLatin1Char('X'));
        plant.insert(QStringLiteral("tulmo_fis.empresa"), {{"codigo_empresa", 4}, {"razao_social", name}});
        auto restore = qScopeGuard(
            [&] { plant.exec(QStringList{QStringLiteral("DELETE FROM tulmo_fis.empresa WHERE codigo_empresa = 4")}); });
        window(backend);
        auto *combo = child<QComboBox>("comboEmpresa");
        selectCompany(4);
        QCOMPARE(combo->currentIndex() >= 0, true);
        const QString full = QStringLiteral("( 04) ") + name;
        QVERIFY2(combo->currentText().endsWith(QStringLiteral("…")), qPrintable(combo->currentText()));
        QVERIFY(full.startsWith(combo->currentText().chopped(1)));
        QVERIFY(combo->fontMetrics().horizontalAdvance(combo->currentText()) < combo->width());
        QCOMPARE(combo->toolTip(), full);
        // A name that fits is shown whole.
        selectCompany(1);
        QCOMPARE(combo->currentText(), QStringLiteral("( 01) Frigorífico Um"));
        QCOMPARE(combo->toolTip(), QStringLiteral("( 01) Frigorífico Um"));
    }

    // Visualiza: the preview with the report of the query's rows, the
    // header texts the window wrote, and the lot footer exactly for
    // "Por Sequência de Abate".
    void visualiza_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("grouping");
        for (const QString &b : testplant::backendNames()) {
            QTest::addRow("%s por lote", qPrintable(b)) << b << 0;
            QTest::addRow("%s por sequencia", qPrintable(b)) << b << 1;
        }
    }
    void visualiza()
    {
        QFETCH(QString, backend);
        QFETCH(int, grouping);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(kDay1, kDay2, kDay2);
        lote()->setValue(1000);
        lblLote()->setText(QStringLiteral("Pecuarista 1 - Fazenda 1"));
        child<QRadioButton>(grouping ? "rgAgrupamentoPorSequencia" : "rgAgrupamentoPorLote")->setChecked(true);

        int pages = -1;
        QString empresa, loteText, sequenciaText;
        bool footer = !grouping;
        onNextModal([&](QWidget *preview) {
            auto *viewer = preview->findChild<rpt::ReportViewer *>();
            if (viewer && viewer->report()) {
                QTRY_VERIFY(viewer->pageCount() > 0);
                pages = viewer->pageCount();
                rpt::Report &r = *viewer->report();
                empresa = r.element<rpt::Label>(QStringLiteral("ppEmpresa"))->text;
                loteText = r.element<rpt::Label>(QStringLiteral("ppLote"))->text;
                sequenciaText = r.element<rpt::Label>(QStringLiteral("ppSequencia"))->text;
                footer = r.findBand(QStringLiteral("ppGroupFooterLoteEspecie"))->visible;
            }
            preview->close();
        });
        w.B_Visualiza()->click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(empresa, QStringLiteral("1 - ( 01) Frigorífico Um"));
        QCOMPARE(loteText, QStringLiteral("1000 - Pecuarista 1 - Fazenda 1"));
        QCOMPARE(sequenciaText, QStringLiteral("0 - <Todas>"));
        QCOMPARE(footer, grouping == 1);

        // The same rows laid out apart give the same page count.
        reports::RecallQuery q;
        q.setParameters(requestOf(w).parameters);
        q.open(library(backend));
        rpt::MemoryTable rows(reports::RecallQuery::columnNames());
        int rowCount = 0;
        while (q.next()) {
            const QVariantList r = q.row();
            rows.appendRow(std::vector<QVariant>(r.cbegin(), r.cend()));
            ++rowCount;
        }
        QVERIFY(rowCount > 0);
        RecallReport expected;
        expected.setPipeline(&rows);
        expected.setLotFooterVisible(grouping == 1);
        QTemporaryDir out;
        QVERIFY(expected.printToPdf(out.filePath(QStringLiteral("x.pdf"))));
        QCOMPARE(pages, expected.report().pageCount());
        QCOMPARE(w.lastPageCount(), pages);
    }

    // Imprime: the print dialog first; set to a PDF file, the file holds
    // each day's slaughter weight total as the query sums it.
    void imprime_data() { testplant::addBackendRows(); }
    void imprime()
    {
        QFETCH(QString, backend);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(kDay1, kDay2, kDay2);
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("recall.pdf"));
        QString dialogName, proposed;
        onNextModal([&](QWidget *d) {
            dialogName = QString::fromLatin1(d->metaObject()->className());
            auto *print = qobject_cast<rpt::ReportPrintDialog *>(d);
            QVERIFY(print);
            proposed = QFileInfo(print->settings().fileName).fileName();
            rpt::PrintSettings s;
            s.target = rpt::PrintSettings::PdfFile;
            s.fileName = pdf;
            print->setSettings(s);
            print->accept();
        });
        w.B_Imprime()->click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(dialogName, QStringLiteral("rpt::ReportPrintDialog"));
        // A file is proposed under the report's name and its dates.
        QCOMPARE(proposed, QStringLiteral("R210 Recall 10-03-2026 a %1.pdf").arg(kDay2.toString(u"dd-MM-yyyy")));
        QVERIFY(QFile::exists(pdf));

        // Day totals of the slaughter weight, from the query's own rows.
        reports::RecallQuery q;
        q.setParameters(requestOf(w).parameters);
        q.open(library(backend));
        std::map<QDate, double> perDay;
        const int day = reports::RecallQuery::columnIndex(QStringLiteral("DATA_ABATE"));
        const int weight = reports::RecallQuery::columnIndex(QStringLiteral("PESO_ABATE"));
        while (q.next())
            perDay[q.value(day).toDateTime().date()] += q.value(weight).toDouble();
        QCOMPARE(int(perDay.size()), 2);
        const QString text =
            testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(!text.isEmpty());
        for (const auto &[d, total] : perDay) {
            const QString figure = QLocale().toString(total, 'f', 2);
            QVERIFY2(total > 0 && text.contains(figure), qPrintable(figure));
        }
        QCOMPARE(text.count(QLatin1Char('\f')), w.lastPageCount());
    }

    // "<Todas>" as company: lots of every company the user may see.
    void allCompanies_data() { testplant::addBackendRows(); }
    void allCompanies()
    {
        QFETCH(QString, backend);
        window(backend);
        setDates(kDay1, kDay2, kDay2);
        selectCompany(0);
        typeAndLeave(lote(), QStringLiteral("2000"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(lblLote()->text(), QStringLiteral("Pecuarista 2 - Fazenda 2"));

        // A user who may see companies 1 and 2 only: lot 3000 is not found.
        testplant::Plant &plant = *m_plants.at(backend);
        plant.exec(QStringList{
            QStringLiteral("UPDATE tulmo.usuario SET todas_empresas = 0 WHERE login = '%1'").arg(plant.user)});
        plant.exec(QStringList{
            QStringLiteral("INSERT INTO tulmo.usuario_empresa (login, codigo_empresa) VALUES ('%1', 1), ('%1', 2)")
                .arg(plant.user)});
        auto restore = qScopeGuard([&] {
            plant.exec(
                QStringList{QStringLiteral("DELETE FROM tulmo.usuario_empresa WHERE login = '%1'").arg(plant.user)});
            plant.exec(QStringList{
                QStringLiteral("UPDATE tulmo.usuario SET todas_empresas = 1 WHERE login = '%1'").arg(plant.user)});
        });
        typeAndLeave(lote(), QStringLiteral("3000"));
        QCOMPARE(texts(), QStringList{QStringLiteral("Lote não encontrado!")});
        const QString sql = m_window->MontaSqlPesquisa(QStringLiteral("L"), 0, 0);
        session::GlobalLibrary &lib = library(backend);
        QSqlQuery rows(lib.connection());
        QVERIFY2(rows.exec(sql), qPrintable(rows.lastError().text()));
        QList<qint64> ids;
        while (rows.next())
            ids << rows.value(0).toLongLong();
        QCOMPARE(ids, (QList<qint64>{1000, 1001, 2000, 0})); // by day, then ID; "all" last
    }

    // The lookup statement's "all" row comes first among sequences, dates
    // outside the range are not listed, date texts are literals, and only
    // the code "S" asks for sequences.
    void lookupStatement_data() { testplant::addBackendRows(); }
    void lookupStatement()
    {
        QFETCH(QString, backend);
        session::GlobalLibrary &lib = library(backend);
        reports::RecallLookupScope scope{1, kDay1, kDay1, kDay1};
        const QString sql = reports::MontaSqlPesquisa(lib.backend(), QStringLiteral("S"), scope, 1000, 0);
        QVERIFY(sql.contains(QStringLiteral("'10/03/2026'")));
        QSqlQuery q(lib.connection());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1/%2/%3/%4")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(4).toString());
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("0/0/0/< Todas >"), QStringLiteral("1000/7/1/Pecuarista 1 - Fazenda 1"),
                              QStringLiteral("1000/7/2/Pecuarista 1 - Fazenda 1")}));
        QCOMPARE(q.record().fieldName(1), QStringLiteral("Nº Lote"));
        QCOMPARE(reports::dateLiteral(QDate()), QStringLiteral("NULL"));

        // The callers' codes: "S" is sequences, every other code lots.
        QCOMPARE(sql, reports::MontaSqlPesquisa(lib.backend(), reports::LookupKind::Sequence, scope, 1000, 0));
        const QString lots = reports::MontaSqlPesquisa(lib.backend(), reports::LookupKind::Lot, scope, 1000, 0);
        QVERIFY(lots != sql);
        for (const QString &code : {QStringLiteral("L"), QString(), QStringLiteral("s"), QStringLiteral("X")})
            QCOMPARE(reports::MontaSqlPesquisa(lib.backend(), code, scope, 1000, 0), lots);
    }

    // Cancelling while the query runs: no preview, no message, the window
    // as it was.
    void cancel_data() { testplant::addBackendRows(); }
    void cancel()
    {
        QFETCH(QString, backend);
        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(kDay1, kDay2, kDay2);
        bool preview = false;
        ModalWatch watch(onNextModal([&](QWidget *d) {
            preview = true;
            d->close();
        }));
        bool sawRunning = false;
        QTimer::singleShot(0, &w, [&] {
            sawRunning = w.running() && child<QPushButton>("btnCancelar")->isVisible();
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        w.B_Visualiza()->click();
        settle();
        QVERIFY(sawRunning);
        QVERIFY(!preview);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!w.running());
        QVERIFY(child<QWidget>("edtLote")->isEnabled());
        QVERIFY(!child<QPushButton>("btnCancelar")->isVisible());
        QVERIFY(w.isVisible()); // Esc stopped the run, it did not close the window
    }

    // Cancelar while the pages of a print are laid out into a PDF file: the
    // layout stops with the page under way, the folder holds no file, not
    // even the half-written one, no message comes up, and the window prints
    // the same report whole right after.
    void cancelPrintLayout_data() { testplant::addBackendRows(); }
    void cancelPrintLayout()
    {
        QFETCH(QString, backend);
        testplant::Plant &plant = *m_plants.at(backend);
        // A day of many sequences: by sequence, a report of many pages.
        const QDate day(2026, 3, 20);
        const auto remove = qScopeGuard([&] {
            plant.exec({QStringLiteral("DELETE FROM tulmo_pec.registro_abate WHERE id_registro_abate >= 10000")});
        });
        plant.exec({QStringLiteral("BEGIN")});
        try {
            for (int i = 0; i < 300; ++i)
                plant.insert(QStringLiteral("tulmo_pec.registro_abate"),
                             {{"id_registro_abate", 10000 + i},
                              {"data_abate", day.startOfDay()},
                              {"sequencia_abate", i + 1},
                              {"id_carcaca_pesagem", recalltest::null},
                              {"id_especie", 1},
                              {"id_lote_abate", 1000},
                              {"codigo_empresa", 1},
                              {"motivo_desclassificacao", recalltest::null}});
        } catch (const session::SessionError &e) {
            plant.exec({QStringLiteral("ROLLBACK")});
            QFAIL(qPrintable(e.message()));
        }
        plant.exec({QStringLiteral("COMMIT")});

        TF_RRastreabilidadeRecallAbate &w = window(backend);
        setDates(day, day, day);
        child<QRadioButton>("rgAgrupamentoPorSequencia")->setChecked(true);
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("recall.pdf"));
        const auto print = [&] {
            onNextModal([&](QWidget *d) {
                auto *dialog = qobject_cast<rpt::ReportPrintDialog *>(d);
                QVERIFY(dialog);
                rpt::PrintSettings s;
                s.target = rpt::PrintSettings::PdfFile;
                s.fileName = pdf;
                dialog->setSettings(s);
                dialog->accept();
            });
            w.B_Imprime()->click();
        };
        const auto files = [&] { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden); };

        // The window's status names each page begun; the layout lets events
        // through between pages, and Cancelar is clicked on the second.
        const QRegularExpression begun(QStringLiteral("^Gerando página (\\d+)\\.\\.\\.$"));
        int lastBegun = 0;
        int cancelledOn = 0;
        QStringList filesThen;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QRegularExpressionMatch m = begun.match(child<QLabel>("lblStatus")->text());
            if (m.hasMatch())
                lastBegun = std::max(lastBegun, m.captured(1).toInt());
            if (lastBegun == 2 && !cancelledOn) {
                cancelledOn = lastBegun;
                filesThen = files();
                child<QPushButton>("btnCancelar")->click();
            }
        });
        watch.start();
        print();
        watch.stop();
        QCOMPARE(cancelledOn, 2);
        QCOMPARE(lastBegun, cancelledOn); // no page begun after the click
        QVERIFY2(!filesThen.isEmpty(), "the file was not being written when Cancelar was clicked");
        QCOMPARE(files(), QStringList());
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QVERIFY(!w.running());
        QVERIFY(!child<QPushButton>("btnCancelar")->isVisible());
        QVERIFY(child<QWidget>("edtLote")->isEnabled());
        QVERIFY(w.isVisible());

        print();
        QVERIFY2(m_messages.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(files(), QStringList{QStringLiteral("recall.pdf")});
        QVERIFY2(w.lastPageCount() > cancelledOn + 1, qPrintable(QString::number(w.lastPageCount())));
        const QString text =
            testtools::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QCOMPARE(text.count(QLatin1Char('\f')), w.lastPageCount());
    }

    // The run's second connection: a long statement stopped from this
    // thread ends at once with the session's "cancelled" text (SQLite's
    // interrupt, the server's cancel request); the session's time limit
    // stops it with its own text.
    void siblingCancel_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("byTimeLimit");
        for (const QString &b : testplant::backendNames()) {
            QTest::addRow("%s cancel", qPrintable(b)) << b << false;
            QTest::addRow("%s time limit", qPrintable(b)) << b << true;
        }
    }
    void siblingCancel()
    {
        QFETCH(QString, backend);
        QFETCH(bool, byTimeLimit);
        // The time limit comes from the module settings read at connect.
        QFile settings(qEnvironmentVariable("RECALL_MODULE_SETTINGS"));
        // Back to the fixture's empty file, which sets nothing.
        auto restore = qScopeGuard([&] { settings.resize(0); });
        if (byTimeLimit) {
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("[session]\nstatement_timeout=1\n");
            settings.close();
        }
        session::GlobalLibrary &lib = library(backend);
        const QString longStatement =
            backend == QLatin1String("sqlite")
                ? QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                                 "SELECT count(*) FROM c")
                : QStringLiteral("SELECT pg_sleep(60)");
        std::stop_source stop;
        std::atomic<bool> started{false};
        QString failure;
        QElapsedTimer timer;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            auto sibling = lib.openSibling(1, stop.get_token());
            QSqlQuery q(sibling->database());
            started = true;
            if (!q.exec(longStatement))
                failure = sibling->failureText(q.lastError());
            q = QSqlQuery();
            sibling.reset(); // on the thread that owns the connection
        }));
        worker->start();
        QTRY_VERIFY(started);
        timer.start();
        if (!byTimeLimit) {
            QTest::qWait(300);
            stop.request_stop();
        }
        QVERIFY(worker->wait(15000));
        QVERIFY(timer.elapsed() < 8000);
        QCOMPARE(failure,
                 byTimeLimit ? session::StatementLimit::timeLimitText(1) : session::StatementLimit::cancelledText());
    }
};

QTEST_MAIN(TestRecallWindow)
#include "tst_recallwindow.moc"
