// The module as the host sees it: recall-host loads the shared library,
// calls the entry points in the host's order and unloads it.
#include "tests/common/TestPlant.h"
#include <QProcess>
#include <QRegularExpression>

class TstHost : public QObject {
    Q_OBJECT

    struct Run {
        int status;
        QString out;
        QString err;
    };

    static Run host(const QString &settings, const QStringList &args, const QByteArray &rolePassword = {})
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("connection.txt");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(settings.toLocal8Bit());
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("RECALL_ROLE_PASSWORD", rolePassword.isEmpty() ? testplant::rolePassword() : QString(rolePassword));
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM"); // the module must cope without a display
        p.setProcessEnvironment(env);
        p.start(RECALL_HOST_PATH, QStringList{"--settings", file, "--check"} + args);
        if (!p.waitForFinished(120000))
            return {-1, {}, "timeout"};
        const int status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        return {status, QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void checkPrintsCompanyAndClock_data() { testplant::addBackendRows(); }
    void checkPrintsCompanyAndClock()
    {
        QFETCH(QString, backend);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        Run r = host(plant->settingsText("5"), {});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QRegularExpression shape("^empresa=5\nservidor=(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)\n$");
        const auto m = shape.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        const QDateTime server = QDateTime::fromString(m.captured(1), "dd/MM/yyyy HH:mm:ss");
        QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime())) < 300);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

        r = host(plant->settingsText("5"), {"--empresa", "12"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith("empresa=12\n"), qPrintable(r.out));
    }

    void unloadWithAndWithoutLibExit()
    {
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create("sqlite"));
        const QString message = "Need call dxFinalize before free library!";
        Run r = host(plant->settingsText(), {"--cycles", "2"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(r.out.count("empresa=1\n"), 2); // reloaded after LibExit and usable again
        QVERIFY2(!r.err.contains(message), qPrintable(r.err));

        r = host(plant->settingsText(), {"--skip-libexit"});
        QCOMPARE(r.status, 0); // reported, not crashed
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void failuresAreOneClearLine_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("wrong password") << "sqlite" << "password" << "";
        QTest::newRow("wrong role password") << "sqlite" << "role" << "";
        QTest::newRow("no server name") << "sqlite" << "noserver" << "SERVER NAME";
        QTest::newRow("not a plant folder") << "sqlite" << "notplant" << "naoplanta";
        QTest::newRow("pg wrong password") << "postgres" << "password" << "";
        QTest::newRow("pg server not answering") << "postgres" << "unreachable" << "127.0.0.1:1";
    }
    void failuresAreOneClearLine()
    {
        QFETCH(QString, backend);
        QFETCH(QString, what);
        QFETCH(QString, mentions);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        QString settings = plant->settingsText();
        QByteArray role;
        const QString secret = "Segredo-Errado-42";
        if (what == "password")
            settings.replace("PASSWORD=" + plant->password, "PASSWORD=" + secret);
        else if (what == "role")
            role = secret.toUtf8();
        else if (what == "noserver")
            settings.replace("SERVER NAME=" + plant->moduleServer, "SERVER NAME=");
        else if (what == "notplant") {
            QDir().mkpath(plant->dir.filePath("naoplanta"));
            settings.replace("SERVER NAME=" + plant->moduleServer, "SERVER NAME=" + plant->dir.filePath("naoplanta"));
        } else if (what == "unreachable")
            settings.replace(QRegularExpression("SERVER NAME=[^\r]*"), "SERVER NAME=postgresql://127.0.0.1:1/x");
        const Run r = host(settings, {}, role);
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.startsWith("recall-host: DBSyncXE: "), qPrintable(r.err));
        QVERIFY2(!r.err.contains(secret) && !r.err.contains(plant->password), qPrintable(r.err));
        if (!mentions.isEmpty())
            QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstHost)
#include "tst_host.moc"
