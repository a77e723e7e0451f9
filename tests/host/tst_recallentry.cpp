// The recall report window as the host opens it: the module loaded with
// dlopen into a process with its own QApplication, and recall-host opening
// it under Xvfb, closed by keyboard.
#include "tests/common/TestPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include "host/ModuleExports.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>
#include <dlfcn.h>

namespace {

QWidget *recallWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_RRastreabilidadeRecallAbate"))
            return w;
    return nullptr;
}

// Closes the next modal window once it shows, after `before` ran on it.
void closeNextModal(std::function<void(QWidget *)> before = {})
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, before] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            if (before)
                before(w);
            w->close();
        }
    });
    timer->start();
}

} // namespace

class TestRecallEntry : public QObject {
    Q_OBJECT

    void *m_lib = nullptr;
    std::unique_ptr<testplant::Plant> m_plant;
    DBSyncXEFn dbSync = nullptr;
    LibExitFn libExit = nullptr;
    Ex_F_RRastreabilidadeRecallAbateFn openWindow = nullptr;
    RecallRunEventLoopFn runEventLoop = nullptr;
    RecallLastErrorFn lastError = nullptr;
    GetEmpresaCorrenteFn getEmpresa = nullptr;

    void connectModule()
    {
        const QByteArray settings = m_plant->settingsText().toLocal8Bit();
        dbSync(nullptr, nullptr, settings.constData());
        QCOMPARE(QString::fromUtf8(lastError()), QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY_THROWS_NO_EXCEPTION(m_plant = testplant::create(QStringLiteral("sqlite")));
        m_plant->exec(
            {QStringLiteral("INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Um')")});
        m_lib = dlopen(RECALL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_lib, dlerror());
        dbSync = reinterpret_cast<DBSyncXEFn>(dlsym(m_lib, "DBSyncXE"));
        libExit = reinterpret_cast<LibExitFn>(dlsym(m_lib, "LibExit"));
        openWindow =
            reinterpret_cast<Ex_F_RRastreabilidadeRecallAbateFn>(dlsym(m_lib, "Ex_F_RRastreabilidadeRecallAbate"));
        runEventLoop = reinterpret_cast<RecallRunEventLoopFn>(dlsym(m_lib, "RecallRunEventLoop"));
        lastError = reinterpret_cast<RecallLastErrorFn>(dlsym(m_lib, "RecallLastError"));
        getEmpresa = reinterpret_cast<GetEmpresaCorrenteFn>(dlsym(m_lib, "GetEmpresaCorrente"));
        QVERIFY(dbSync && libExit && openWindow && runEventLoop && lastError && getEmpresa);
    }

    void cleanupTestCase()
    {
        if (m_lib)
            dlclose(m_lib);
    }

    // Before DBSyncXE the entry point fails and returns normally.
    void openBeforeConnectFails()
    {
        openWindow(nullptr, 0);
        QVERIFY(!QString::fromUtf8(lastError()).isEmpty());
        QVERIFY(!recallWindow());
    }

    // Modal: returns once the window is closed, the window freed; the next
    // call makes a fresh window. Only the low byte of the flag counts.
    void modalFreedAndFresh()
    {
        connectModule();
        QPointer<QWidget> first;
        bool shown = false;
        closeNextModal([&](QWidget *w) {
            first = w;
            shown = w->objectName() == QLatin1String("F_RRastreabilidadeRecallAbate");
            w->findChild<QLineEdit *>(QStringLiteral("edtLote"))->setText(QStringLiteral("1234"));
        });
        openWindow(nullptr, 0x101);
        QCOMPARE(QString::fromUtf8(lastError()), QString());
        QVERIFY(shown);
        QCoreApplication::processEvents();
        QVERIFY(first.isNull()); // freed when the call returned
        QVERIFY(!recallWindow());

        QString lot;
        closeNextModal([&](QWidget *w) { lot = w->findChild<QLineEdit *>(QStringLiteral("edtLote"))->text(); });
        openWindow(nullptr, 1);
        QCOMPARE(lot, QStringLiteral("0"));

        // 0x100: low byte zero, so modeless: the call returns with the window open.
        openWindow(nullptr, 0x100);
        QCOMPARE(QString::fromUtf8(lastError()), QString());
        QWidget *w = recallWindow();
        QVERIFY(w && w->isVisible());
        QVERIFY(!w->isModal());
        QPointer<QWidget> modeless = w;
        QTimer::singleShot(50, w, [w] { w->close(); });
        runEventLoop(); // returns once the last module window is gone
        QCOMPARE(QString::fromUtf8(lastError()), QString());
        QVERIFY(modeless.isNull());
        libExit();
    }

    // LibExit with a modeless window open: the window and its session stay
    // usable (a report still reaches the preview) until the window closes;
    // the entry points themselves are finished.
    void modelessSurvivesLibExit()
    {
        connectModule();
        openWindow(nullptr, 0);
        QPointer<QWidget> w = recallWindow();
        QVERIFY(w);
        libExit();
        QCOMPARE(QString::fromUtf8(lastError()), QString());
        QVERIFY(!w.isNull() && w->isVisible());
        getEmpresa();
        QVERIFY(!QString::fromUtf8(lastError()).isEmpty()); // the module itself is torn down

        bool previewed = false;
        closeNextModal([&](QWidget *) { previewed = true; });
        w->findChild<QAbstractButton *>(QStringLiteral("B_Visualiza"))->click();
        QVERIFY(previewed);
        w->close();
        QTRY_VERIFY(w.isNull());

        // A reload after all this starts over.
        connectModule();
        libExit();
    }

    // recall-host opens the window in both modes; a keyboard closes it
    // (Alt+S, "Sair"), and the host tears down and exits 0.
    void hostOpensUnderXvfb_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("modal") << QStringLiteral("modal");
        QTest::newRow("modeless") << QStringLiteral("modeless");
    }
    void hostOpensUnderXvfb()
    {
        QFETCH(QString, mode);
        for (const char *tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(
                    qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));
        QTemporaryFile settings;
        QVERIFY(settings.open());
        settings.write(m_plant->settingsText().toLocal8Bit());
        settings.close();
        // Waits for the window, focuses it, presses Alt+S, and reports the
        // host's exit status (124 when it is still running after 20 s).
        const QString script =
            QStringLiteral("\"$HOST\" --settings \"$SETTINGS\" --open \"$MODE\" 2>\"$ERR\" & pid=$!\n"
                           "for i in $(seq 1 300); do w=$(xdotool search --name 'R210 - Relat' 2>/dev/null | head -1); "
                           "[ -n \"$w\" ] && break; sleep 0.1; done\n"
                           "[ -z \"$w\" ] && { kill $pid; echo nowindow; exit 3; }\n"
                           "sleep 0.5; xdotool windowfocus --sync $w; xdotool key --clearmodifiers alt+s\n"
                           "for i in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                           "kill -0 $pid 2>/dev/null && { kill $pid; exit 124; }\n"
                           "wait $pid; exit $?\n");
        QTemporaryFile err;
        QVERIFY(err.open());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real X display this time
        env.insert(QStringLiteral("HOST"), QStringLiteral(RECALL_HOST_PATH));
        env.insert(QStringLiteral("SETTINGS"), settings.fileName());
        env.insert(QStringLiteral("MODE"), mode);
        env.insert(QStringLiteral("ERR"), err.fileName());
        p.setProcessEnvironment(env);
        // A display of its own, numbered by the server: no race with any
        // other X server starting meanwhile.
        p.start(QStringLiteral(RECALL_WITH_XVFB), {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(QString::fromUtf8(p.readAllStandardOutput()).trimmed().isEmpty(),
                 qPrintable(QString::fromUtf8(err.readAll())));
        QVERIFY2(p.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(QString::fromUtf8(err.readAll()))));
    }
};

QTEST_MAIN(TestRecallEntry)
#include "tst_recallentry.moc"
