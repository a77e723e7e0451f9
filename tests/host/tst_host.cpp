// The module as the host sees it: recall-host loads the shared library,
// calls the entry points in the host's order and unloads it.
#include "tests/common/TestPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include "host/ModuleExports.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <dlfcn.h>

// Most tests start a separate program on a fresh plant and judge it by exit status and its two
// output streams. The helpers are layered: host() takes settings as text, hostRaw() as bytes, and
// run() starts any program. Each test creates its plant first, because create() also sets the
// environment variables the child inherits.
class TstHost : public QObject {
    Q_OBJECT

    struct Run {
        // The program's exit code, -1 when waiting for it failed, or -2 when it crashed, so
        // neither can pass for a real exit code.
        int status;
        QString out;
        QString err;
    };

    // Runs recall-host on a settings file holding `settingsBytes` as they
    // are, in the environment `env` (the caller's, without a display).
    static Run hostRaw(const QByteArray &settingsBytes, const QStringList &args, QProcessEnvironment env)
    {
        // Lives until run() has returned, so the settings file is there for as long as the host
        // needs it.
        QTemporaryDir dir;
        const QString file = dir.filePath("connection.txt");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(settingsBytes);
        f.close();
        QStringList all = args;
        // A test that passes its own --settings replaces the file written here, as the row that
        // reads from a device does.
        if (!all.contains("--settings"))
            all = QStringList{"--settings", file} + all;
        return run(RECALL_HOST_PATH, all + QStringList{"--check"}, env);
    }

    static Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        // Two minutes at most. A program that could not be started also ends here, with the same
        // text.
        if (!p.waitForFinished(120000))
            return {-1, {}, "timeout"};
        const int status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        return {status, QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    static QProcessEnvironment hostEnvironment(const QByteArray &rolePassword = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty argument means the right password, the one create() gave the plant; only a test
        // of a wrong one passes a value.
        env.insert("RECALL_ROLE_PASSWORD", rolePassword.isEmpty() ? testplant::rolePassword() : QString(rolePassword));
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM"); // the module must cope without a display
        return env;
    }

    static Run host(const QString &settings, const QStringList &args, const QByteArray &rolePassword = {})
    {
        // The local 8-bit encoding suits text that is plain or in the machine's own encoding;
        // tests that care about exact bytes call hostRaw() instead.
        return hostRaw(settings.toLocal8Bit(), args, hostEnvironment(rolePassword));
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
        // Anchored at both ends: the whole output must be these two lines, with nothing before or
        // after.
        const QRegularExpression shape("^empresa=5\nservidor=(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)\n$");
        const auto m = shape.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        const QDateTime server = QDateTime::fromString(m.captured(1), "dd/MM/yyyy HH:mm:ss");
        // Up to five minutes of difference either way is accepted between the server's clock and
        // this machine's.
        QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime())) < 300);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

        // The same settings, whose default company is 5, now with --empresa: 12 must win.
        r = host(plant->settingsText("5"), {"--empresa", "12"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith("empresa=12\n"), qPrintable(r.out));
    }

    void unloadWithAndWithoutLibExit()
    {
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create("sqlite"));
        const QString message = "Need call dxFinalize before free library!";
        // Two cycles in one process, so the second shows that LibExit left the module fit to be
        // loaded again.
        Run r = host(plant->settingsText(), {"--cycles", "2"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(r.out.count("empresa=1\n"), 2); // reloaded after LibExit and usable again
        QVERIFY2(!r.err.contains(message), qPrintable(r.err));

        // Without LibExit the module's objects are never freed: that is the
        // host's fault this run shows, so a leak checker must not fail it.
        QProcessEnvironment noLeakCheck = hostEnvironment();
        // Added after the caller's own options, where the later setting counts, and only for this
        // child; without a sanitizer in use there is nothing to change.
        if (noLeakCheck.contains("ASAN_OPTIONS"))
            noLeakCheck.insert("ASAN_OPTIONS", noLeakCheck.value("ASAN_OPTIONS") + ":detect_leaks=0");
        r = hostRaw(plant->settingsText().toLocal8Bit(), {"--skip-libexit"}, noLeakCheck);
        // A crash would arrive here as -2 from run(), so 0 shows that the host got through the
        // unload.
        QCOMPARE(r.status, 0); // reported, not crashed
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void failuresAreOneClearLine_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("what");
        // Text the error line must contain; an empty value leaves that check out and the general
        // ones still apply.
        QTest::addColumn<QString>("mentions");
        QTest::newRow("wrong password") << "sqlite"
                                        << "password"
                                        << "";
        QTest::newRow("wrong role password") << "sqlite"
                                             << "role"
                                             << "";
        QTest::newRow("no server name") << "sqlite"
                                        << "noserver"
                                        << "SERVER NAME";
        QTest::newRow("not a plant folder") << "sqlite"
                                            << "notplant"
                                            << "naoplanta";
        QTest::newRow("pg wrong password") << "postgres"
                                           << "password"
                                           << "";
        QTest::newRow("pg server not answering") << "postgres"
                                                 << "unreachable"
                                                 << "127.0.0.1:1";
        QTest::newRow("pg database not a plant") << "postgres"
                                                 << "pgnotplant"
                                                 << "não é um banco da planta";
    }
    void failuresAreOneClearLine()
    {
        QFETCH(QString, backend);
        QFETCH(QString, what);
        QFETCH(QString, mentions);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        // Each case spoils one line of these settings, or the role password, and leaves the rest
        // valid, so the failure can come only from that one value.
        QString settings = plant->settingsText();
        QByteArray role;
        // A value found nowhere else, so the check below can tell whether a rejected password was
        // echoed in the error.
        const QString secret = "Segredo-Errado-42";
        if (what == "password")
            settings.replace("PASSWORD=" + plant->password, "PASSWORD=" + secret);
        else if (what == "role")
            role = secret.toUtf8();
        else if (what == "noserver")
            settings.replace("SERVER NAME=" + plant->moduleServer, "SERVER NAME=");
        else if (what == "notplant") {
            // The folder exists but is empty, so the refusal is about its contents and not about a
            // missing path.
            QDir().mkpath(plant->dir.filePath("naoplanta"));
            settings.replace("SERVER NAME=" + plant->moduleServer, "SERVER NAME=" + plant->dir.filePath("naoplanta"));
        } else if (what == "pgnotplant") {
            QUrl other(plant->moduleServer);
            // Only the path changes: host and port still lead to the running test server, so the
            // connection reaches a real database that holds no plant.
            other.setPath("/postgres"); // the server's own database
            settings.replace("SERVER NAME=" + plant->moduleServer, "SERVER NAME=" + other.toString());
        } else if (what == "unreachable")
            settings.replace(QRegularExpression("SERVER NAME=[^\r]*"), "SERVER NAME=postgresql://127.0.0.1:1/x");
        // `role` is empty except in the "role" case, and hostEnvironment() then supplies the right
        // password.
        const Run r = host(settings, {}, role);
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        // Exactly one newline: a second line, even a library's warning, fails the test.
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.startsWith("recall-host: DBSyncXE: "), qPrintable(r.err));
        // Neither the wrong password nor the plant's right one may show in the message.
        QVERIFY2(!r.err.contains(secret) && !r.err.contains(plant->password), qPrintable(r.err));
        if (!mentions.isEmpty())
            QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    }

    // What recall-host and the module get wrong with bad input, and
    // how they must answer: one line on standard error, the right status.
    void hostFaults_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        // Rows with an empty `fault` test the command line through `args`; the others change the
        // settings text in hostFaults() and pass no arguments.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // in stderr, or in stdout when status is 0
        // Shared by two kinds of row with different statuses: a bad --empresa is a usage error, 2,
        // while a bad DEFAULT COMPANY is a failure of the module, 1. Among the arguments,
        // 2147483648 is one more than a signed 32-bit integer holds.
        const QString invalidCode = "código de empresa inválido";
        // --empresa reads numbers as recall-report does.
        for (const char *arg : {"0x10", "1e3", "inf", "nan", "2147483648", "12.5", " 12"})
            QTest::addRow("--empresa %s", arg) << "sqlite"
                                               << "" << QStringList{"--empresa", arg} << 2 << invalidCode;
        // A decimal form is accepted when the value is whole, so 12.0 passes where 12.5 above is
        // refused.
        QTest::newRow("--empresa 12.0") << "sqlite"
                                        << "" << QStringList{"--empresa", "12.0"} << 0 << "empresa=12\n";
        for (const char *b : {"sqlite", "postgres"}) {
            QTest::addRow("%s default company beyond 32 bits", b)
                << b << "bigcompany" << QStringList() << 1 << invalidCode;
            QTest::addRow("%s latin-1 settings text", b) << b << "latin1" << QStringList() << 0 << "empresa=1\n";
        }
        // /dev/zero has no end, so the host must refuse it by its kind and not by reading it
        // through.
        QTest::newRow("settings from a device")
            << "sqlite"
            << "" << QStringList{"--settings", "/dev/zero"} << 1 << "não é um arquivo comum";
        QTest::newRow("settings text over 64 KB") << "sqlite"
                                                  << "huge" << QStringList() << 1 << "64 KB";
    }
    void hostFaults()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, expected);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        QByteArray settings = plant->settingsText().toUtf8();
        if (fault == "bigcompany") {
            // 4294967296 is 2^32, which cut to 32 bits would become 0; the range has to be checked
            // before any narrowing.
            settings = plant->settingsText("4294967296").toUtf8();
        } else if (fault == "latin1") {
            const QString user = testplant::uniqueName("jo\u00e3o");
            const QString password = QString::fromUtf8("a\u00e7\u00e3o-") + testplant::uniqueName("");
            // The plant's own login is plain ASCII and reads the same in both encodings, so this
            // case needs a user with accented letters.
            recall::session::addPlantUser(plant->adminServer, user, password, true);
            // In Latin-1 "ã" is the single byte E3, where UTF-8 would use C3 A3.
            settings = ("SERVER NAME=" + plant->moduleServer + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password
                        + "\r\nDEFAULT COMPANY=1\r\n")
                           .toLatin1();
            // Confirms the premise: if the text were valid UTF-8, the row would pass without
            // testing Latin-1 at all.
            QVERIFY(!settings.isValidUtf8());
        } else if (fault == "huge") {
            // 71680 bytes of line ends take the text over 65536 without changing any setting, so
            // its size is the only thing wrong.
            settings += QByteArray(70 * 1024, '\n');
        }
        QElapsedTimer clock;
        clock.start();
        // The bytes go to the file unchanged; host() would encode the text again and undo the
        // Latin-1 case.
        const Run r = hostRaw(settings, args, hostEnvironment());
        // Below the two minutes run() waits, so a host that hangs is reported as such here before
        // its status is compared.
        QVERIFY2(clock.elapsed() < 60000, "recall-host must not hang");
        QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + ": " + r.err));
        if (status == 0) {
            QVERIFY2(r.out.startsWith(expected), qPrintable(r.out));
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        } else {
            QVERIFY2(r.err.contains(expected), qPrintable(r.err));
            // The one-line rule holds for status 1 only; with status 2 the host may print more
            // than the error itself.
            QVERIFY2(status == 2 || r.err.count('\n') == 1, qPrintable(r.err));
        }
    }

    // GetDataHoraServidor counts calendar days and the time of day: in any
    // zone it shows the wall clock there, not one shifted by the zone's
    // offset in 1899 or by summer time.
    void serverClockInSeveralZones_data()
    {
        QTest::addColumn<QByteArray>("zone");
        // Kolkata is five and a half hours ahead of UTC, so an error in handling offsets that are
        // not whole hours shows there.
        for (const char *zone : {"America/Sao_Paulo", "America/Cuiaba", "Asia/Kolkata", "Europe/Lisbon"})
            QTest::newRow(zone) << QByteArray(zone);
    }
    void serverClockInSeveralZones()
    {
        QFETCH(QByteArray, zone);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create("sqlite"));
        QProcessEnvironment env = hostEnvironment();
        // Set for the child alone; this process keeps its own zone.
        env.insert("TZ", QString::fromLatin1(zone));
        const Run r = hostRaw(plant->settingsText().toUtf8(), {}, env);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QRegularExpression shape("servidor=(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)");
        const auto m = shape.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        const QDateTime shown = QDateTime::fromString(m.captured(1), "dd/MM/yyyy HH:mm:ss");
        const QDateTime there = QDateTime::currentDateTime().toTimeZone(QTimeZone(zone));
        // The text shown is parsed as local time, so the zone's date and time are rebuilt as local
        // too, and the two compare as plain clock readings. At 15:00 UTC Kolkata shows 20:30, and
        // both sides then read 20:30; comparing with `there` directly would add the distance
        // between the zones.
        const QDateTime wallClock(there.date(), there.time());
        QVERIFY2(qAbs(shown.secsTo(wallClock)) < 60, qPrintable(m.captured(1) + " vs " + wallClock.toString()));
    }

    // A host whose application object is a QCoreApplication (this test's
    // own) gets a clear refusal, not an abort inside DBSyncXE.
    void coreApplicationHostIsRefused()
    {
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create("sqlite"));
        // Loaded into this very process, since the application object under test is the one
        // QTEST_GUILESS_MAIN creates.
        void *module = dlopen(RECALL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(module, dlerror());
        auto dbSync = reinterpret_cast<DBSyncXEFn>(dlsym(module, "DBSyncXE"));
        auto lastError = reinterpret_cast<RecallLastErrorFn>(dlsym(module, "RecallLastError"));
        auto libExit = reinterpret_cast<LibExitFn>(dlsym(module, "LibExit"));
        QVERIFY(dbSync && lastError && libExit);
        const QByteArray settings = plant->settingsText().toUtf8();
        dbSync(nullptr, nullptr, settings.constData());
        // Copied before LibExit and dlclose, because the text belongs to the module and its memory
        // may go with it.
        const QString error = QString::fromUtf8(lastError());
        libExit();
        dlclose(module);
        // Checked only after the unload: a failing check returns at once and would otherwise leave
        // the module loaded for the next tests.
        QVERIFY2(error.contains("QCoreApplication") && error.contains("QApplication"), qPrintable(error));
    }

    // Without a display the module runs its windows offscreen, but the
    // host's environment, which its later children inherit, stays as it was.
    void hostEnvironmentIsKept()
    {
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create("sqlite"));
        QTemporaryDir dir;
        const QString file = dir.filePath("connection.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(plant->settingsText().toUtf8());
        f.close();
        QProcessEnvironment env = hostEnvironment();
        // hostEnvironment() has already removed QT_QPA_PLATFORM, so both variables the probe
        // prints start out unset.
        env.remove("XDG_RUNTIME_DIR");
        const Run r = run(HOST_ENV_PROBE_PATH, {RECALL_MODULE_PATH, file}, env);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // The probe prints after DBSyncXE and before LibExit, so this is what a host sees while
        // the module is in use. "ok" stands for an empty RecallLastError, which shows that the
        // session did open.
        QCOMPARE(r.out, QStringLiteral("DBSyncXE ok\nQT_QPA_PLATFORM unset\nXDG_RUNTIME_DIR unset\n"));
    }
};

// Creates a QCoreApplication and no GUI application, which coreApplicationHostIsRefused() depends
// on.
QTEST_GUILESS_MAIN(TstHost)
#include "tst_host.moc"
