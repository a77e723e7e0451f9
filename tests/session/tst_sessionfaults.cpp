// Bad settings and failing servers, as the session meets them on both
// backends: refusals are one clear line, nothing is guessed, nothing waits
// without end.
#include "tests/common/PrivateServer.h"
#include "tests/common/TestPlant.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/ConnectionSettings.h"
#include "session/Backend.h"
#include "session/GlobalLibrary.h"
#include "session/ModuleSettings.h"
#include "session/SessionError.h"
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QDir>
#include <cmath>
#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <future>
#include <thread>

using recall::session::ConnectionSettings;
using recall::session::GlobalLibrary;
using recall::session::SessionError;

namespace {

// Puts sessions through bad settings, out-of-range company codes, slow statements and silent
// servers, checking the refusal text and that the session stays usable. Host settings go in as
// text through openWith, which turns a SessionError into a string, so an empty result means the
// session opened. Creating a plant redirects the module settings variable, so tests call
// useOwnModuleSettings after testplant::create, and limitStatements before the session that should
// obey it. The warning list is shared by the process and is cleared just before the part that
// inspects it.
QStringList g_warnings;
// The handler that was in place before initTestCase. recordWarnings passes messages of every type
// on to it, so recording hides nothing from the test output.
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    g_previous(type, context, message);
}

// Opens `lib` with the settings as the host hands them over; "" on success,
// else the refusal.
QString openWith(GlobalLibrary &lib, const QByteArray &hostText)
{
    try {
        // Parsing and configuring sit inside the try together with open(), so settings refused
        // before any connection come back in the same form as a refused login.
        recall::session::configureSession(lib, ConnectionSettings::fromHostText(hostText.constData()));
        lib.open();
        return {};
    } catch (const SessionError &e) {
        return e.message();
    }
}

// Replaces the whole content of an existing file; the destructor closes and flushes it. A failing
// QVERIFY returns from this helper only, and the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Minutes of work for the embedded engine.
const char *const kLongCount = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                               "SELECT count(*) FROM c";

// When `cancel`: cancels the session's running statement half a second
// from now. Join the thread.
std::thread cancelSoon(GlobalLibrary &lib, bool cancel)
{
    // A default-made thread is not joinable, which is why callers test joinable() before joining.
    if (!cancel)
        return {};
    // Holds lib by reference, so the thread must be joined before lib is destroyed. Destroying a
    // std::thread that is still joinable ends the program.
    return std::thread([&lib] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        lib.cancelRunningStatement();
    });
}

} // namespace

class TstSessionFaults : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

    // One path for the whole class: the folder outlives each test, so init() has to clear what the
    // previous one left there.
    QString moduleIni() const { return m_tmp.filePath("module.ini"); }

    // Creating a test plant points the module at the fixture's settings
    // file; these tests write their own (empty unless a test fills it).
    void useOwnModuleSettings()
    {
        // An existing entry is left alone, so a limit or a fault already set up at this path
        // survives a second call.
        if (!QFileInfo::exists(moduleIni()))
            writeFile(moduleIni(), {});
        qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(moduleIni()));
    }

    // The session's statements under a limit of `seconds`.
    void limitStatements(int seconds)
    {
        // For 1 second the file becomes a [session] section with statement_timeout=1. Any earlier
        // content, such as a [role] section, is lost.
        writeFile(moduleIni(), "[session]\nstatement_timeout=" + QByteArray::number(seconds) + "\n");
    }

private slots:
    void initTestCase()
    {
        // Before any PostgreSQL session: the module's own filter of the
        // driver's stray warning then wraps this recorder.
        g_previous = qInstallMessageHandler(recordWarnings);
    }

    void init()
    {
        // A test may leave a file, a fifo or a folder at this path. QFile::remove does not delete
        // folders, so removeRecursively follows for that case.
        QFile::remove(moduleIni());
        QDir(moduleIni()).removeRecursively();
        useOwnModuleSettings();
    }

    void settingsFaults_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("refusal"); // empty: the session opens
        for (const char *b : {"sqlite", "postgres"}) {
            // A login typed with accents, in the host's 8-bit code page.
            QTest::addRow("%s latin-1 login", b) << b << "latin1"
                                                 << "";
            QTest::addRow("%s runaway user name", b) << b << "longuser"
                                                     << "Login recusado";
            QTest::addRow("%s module settings is a folder", b) << b << "inifolder"
                                                               << "não é um arquivo comum";
            QTest::addRow("%s module settings is a fifo", b) << b << "inififo"
                                                             << "não é um arquivo comum";
        }
        QTest::newRow("sqlite plant file is a fifo") << "sqlite"
                                                     << "plantfifo"
                                                     << "não é um arquivo comum";
        QTest::newRow("sqlite plant file is a device") << "sqlite"
                                                       << "plantdevice"
                                                       << "não é um arquivo comum";
        QTest::newRow("sqlite comma in role password") << "sqlite"
                                                       << "commarole"
                                                       << "";
        QTest::newRow("postgres not a plant database") << "postgres"
                                                       << "notplant"
                                                       << "não é um banco da planta";
        QTest::newRow("postgres credentials in address") << "postgres"
                                                         << "uricreds"
                                                         << "não pode conter usuário";
        QTest::newRow("postgres password as option") << "postgres"
                                                     << "optioncreds"
                                                     << "não pode conter usuário";
        // Every secret libpq takes is refused as the password is.
        QTest::newRow("postgres ssl key password as option") << "postgres"
                                                             << "sslpassword"
                                                             << "não pode conter senhas (sslpassword)";
        // libpq's words only as a detail after the module's own.
        QTest::newRow("postgres unknown service") << "postgres"
                                                  << "service"
                                                  << "O serviço nao-existe-28 do endereço do servidor não está definido";
        QTest::newRow("postgres empty user name") << "postgres"
                                                  << "nouser"
                                                  << "usuário não informado";
    }
    // Starts from a working plant and login, lets one branch spoil a single thing, then sends the
    // resulting settings through the same text and the same checks. Rows with an empty refusal
    // must open instead.
    void settingsFaults()
    {
        QFETCH(QString, backend);
        QFETCH(QString, fault);
        QFETCH(QString, refusal);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        useOwnModuleSettings();
        QString server = plant->moduleServer;
        QString user = plant->user;
        QString password = plant->password;
        // A lambda without captures converts to a plain function pointer, so the latin1 branch can
        // swap the encoding used for the whole text.
        QByteArray (*encode)(const QString &) = [](const QString &s) { return s.toUtf8(); };
        if (fault == "latin1") {
            // In Latin-1 the letter ã is the single byte E3, while UTF-8 writes C3 A3. E3 followed
            // by "o" is not valid UTF-8, so the login works only if the host's bytes are decoded
            // as the 8-bit code page.
            user = testplant::uniqueName(QString::fromUtf8("jo\u00e3o"));
            password = QString::fromUtf8("a\u00e7\u00e3o-") + testplant::uniqueName(QString());
            recall::session::addPlantUser(plant->adminServer, user, password, true);
            encode = [](const QString &s) { return s.toLatin1(); };
        } else if (fault == "longuser") {
            user = QString(1000, 'u');
        } else if (fault == "inifolder") {
            // A folder cannot be made where a file exists, and useOwnModuleSettings has just
            // created one.
            QVERIFY(QFile::remove(moduleIni()));
            QVERIFY(QDir().mkpath(moduleIni()));
        } else if (fault == "inififo") {
            QVERIFY(QFile::remove(moduleIni()));
            // Opening a fifo for reading normally blocks until a writer appears, so the module
            // must look at the kind of file before it opens it, or this row hangs.
            QCOMPARE(mkfifo(QFile::encodeName(moduleIni()).constData(), 0600), 0);
        } else if (fault == "plantfifo") {
            const QString file = server + "/tulmo_pec.db";
            QVERIFY(QFile::remove(file));
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (fault == "plantdevice") {
            const QString file = server + "/tulmo_pec.db";
            QVERIFY(QFile::remove(file));
            // Reading /dev/zero never reaches an end, so the link must be followed and the device
            // refused before its content is read.
            QVERIFY(QFile::link("/dev/zero", file));
        } else if (fault == "commarole") {
            // A plant of its own whose role password holds a comma, read
            // from the module settings file alone.
            server = m_tmp.filePath(testplant::uniqueName(QStringLiteral("comma")));
            recall::session::initPlantDatabase({server, user, password, {}, "ab,cd"});
            // The role password can now come only from the file. INI readers such as QSettings
            // take an unquoted comma as a list separator, so "ab,cd" must not arrive as two items
            // or lose its second half.
            qunsetenv("RECALL_ROLE_PASSWORD");
            writeFile(moduleIni(), "[role]\nname=TULMO_USER\npassword=ab,cd\n");
        } else if (fault == "notplant") {
            QUrl url(server);
            // Keeps the server and swaps the database for "postgres", which a PostgreSQL
            // installation normally has, so the connection can work while the plant's own tables
            // are absent.
            url.setPath("/postgres");
            server = url.toString();
        } else if (fault == "uricreds") {
            QUrl url(server);
            // Copies the administrator's real user and password into the address, so the checks
            // below can tell whether the refusal repeats them.
            url.setUserInfo(QUrl(plant->adminServer).userInfo());
            server = url.toString();
        } else if (fault == "optioncreds") {
            // PostgreSQL addresses accept connection parameters after the question mark, a second
            // way to slip in a password. The value is searched for in the refusal below.
            server += "?password=Segredo42";
        } else if (fault == "sslpassword") {
            server += "?sslpassword=Segredo42";
        } else if (fault == "service") {
            server += "?service=nao-existe-28";
        } else if (fault == "nouser") {
            user.clear();
        }
        const QByteArray text = encode("SERVER NAME=" + server + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password
                                       + "\r\nDEFAULT COMPANY=3\r\n");
        GlobalLibrary lib;
        const QString got = openWith(lib, text);
        // Put back before the first check: the comma row unset the variable, and a failing check
        // returns at once, which would leave later tests without it.
        qputenv("RECALL_ROLE_PASSWORD", testplant::rolePassword().toUtf8());
        if (refusal.isEmpty()) {
            QVERIFY2(got.isEmpty(), qPrintable(got));
            // Company 3 comes from DEFAULT COMPANY in the text, so this also shows that the lines
            // after the login were read.
            QCOMPARE(lib.getEmpresaCorrente(), 3);
            return;
        }
        QVERIFY2(got.contains(refusal), qPrintable(got));
        // The refusal may name an option, as in "(sslpassword)", but must not quote it with its
        // equals sign as it stood in the address.
        QVERIFY2(!got.contains("sslpassword=") && !got.contains("service="), qPrintable(got));
        QVERIFY2(!got.contains('\n'), qPrintable(got));
        QVERIFY2(!got.contains(QString(81, 'u')), "a name is echoed at most 80 characters long");
        const QString adminPassword = QUrl(plant->adminServer).password();
        // Every string contains the empty string, so without the first test this would fail for an
        // address that has no password, such as a SQLite folder.
        QVERIFY(adminPassword.isEmpty() || !got.contains(adminPassword));
        QVERIFY(!got.contains(plant->password) && !got.contains("Segredo42"));
        if (fault == "notplant")
            QVERIFY2(got.contains("postgres"), qPrintable(got));
    }

    // Out of the 32-bit range, not finite, grouped: refused or no number,
    // the same on both servers; never wrapped or read as "all companies".
    void companyCodes_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("defaultCompany");
        QTest::addColumn<int>("expected"); // -1: refused
        for (const char *b : {"sqlite", "postgres"}) {
            // 4294967296 is 2^32 and would wrap to 0 in 32 bits; 2147483648 is one above the
            // largest int and -2147483649 one below the smallest. 1e308 still fits a double, while
            // 1e400 does not.
            for (const char *text : {"4294967296", "2147483648", "-2147483649", "1e308", "1e400", "NaN", "inf"})
                QTest::addRow("%s %s", b, text) << b << "C" << text << -1;
            // In pt_BR the dot groups thousands, yet "1.000" must count as no number and give 0,
            // neither 1 nor 1000.
            QTest::addRow("%s grouping under pt_BR", b) << b << "pt_BR"
                                                        << "1.000" << 0;
            // The comma is the decimal sign here, so the text is 2.5 and must become 3. Rounding
            // halves to the even number would give 2.
            QTest::addRow("%s decimal comma under pt_BR", b) << b << "pt_BR"
                                                             << "2,5" << 3;
            QTest::addRow("%s largest", b) << b << "C"
                                           << "2147483647" << 2147483647;
        }
    }
    void companyCodes()
    {
        QFETCH(QString, backend);
        QFETCH(QString, locale);
        QFETCH(QString, defaultCompany);
        QFETCH(int, expected);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        useOwnModuleSettings();
        // A default-made QLocale copies the current default, which is what gets put back after the
        // open.
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        GlobalLibrary lib;
        const QString got = openWith(lib, plant->settingsText(defaultCompany).toUtf8());
        // The default locale is process-wide, so it is restored before any check can return early.
        QLocale::setDefault(saved);
        if (expected < 0) {
            QVERIFY2(got.contains("código de empresa inválido"), qPrintable(got));
            QVERIFY(!lib.isOpen());
            return;
        }
        QVERIFY2(got.isEmpty(), qPrintable(got));
        QCOMPARE(lib.getEmpresaCorrente(), expected);
    }

    void companySwitchRefusesOutOfRange_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("code");
        for (const char *b : {"sqlite", "postgres"}) {
            QTest::addRow("%s 2^32", b) << b << 4294967296.0;
            QTest::addRow("%s 2^31", b) << b << 2147483648.0;
            QTest::addRow("%s 1e308", b) << b << 1e308;
            // Every ordered comparison with NaN is false, so a test of the form "below minimum or
            // above maximum" would let it through.
            QTest::addRow("%s nan", b) << b << std::numeric_limits<double>::quiet_NaN();
            QTest::addRow("%s -inf", b) << b << -std::numeric_limits<double>::infinity();
        }
    }
    void companySwitchRefusesOutOfRange()
    {
        QFETCH(QString, backend);
        QFETCH(double, code);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        useOwnModuleSettings();
        GlobalLibrary lib;
        // Opens with company 5, so a later change to 0 or to a wrapped value would show.
        QCOMPARE(openWith(lib, plant->settingsText("5").toUtf8()), QString());
        QVERIFY_THROWS_EXCEPTION(SessionError, lib.setEmpresa(code));
        QCOMPARE(lib.getEmpresaCorrente(), 5); // the session keeps its company
        // The server's own routine refuses it as well (SQLite stores a bound
        // NaN as NULL, which is "no company").
        if (std::isnan(code))
            return;
        // Goes round setEmpresa and its own range check by running the backend's statement
        // directly with the raw double, so here it is the server that has to refuse.
        QSqlQuery q(lib.connection());
        q.prepare(lib.backend().setEmpresaStatement());
        q.bindValue(":empresa", code);
        QVERIFY(!q.exec());
        QCOMPARE(lib.getEmpresaCorrente(), 5);
    }

    // A statement that runs past the module settings' limit, or is
    // cancelled, ends with a line that says so; the session stays usable.
    void statementLimitAndCancel_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("cancel");
        for (const char *b : {"sqlite", "postgres"}) {
            QTest::addRow("%s time limit", b) << b << false;
            QTest::addRow("%s cancel", b) << b << true;
        }
    }
    // Runs one long statement and stops it either by the limit or from a second thread, then
    // checks the wording and that the same session still answers.
    void statementLimitAndCancel()
    {
        QFETCH(QString, backend);
        QFETCH(bool, cancel);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        useOwnModuleSettings();
        // In a cancel row the 60 s limit lies far beyond the cancel at half a second, so only the
        // cancel can end the statement. Otherwise the 1 s limit does.
        limitStatements(cancel ? 60 : 1);
        GlobalLibrary lib;
        QCOMPARE(openWith(lib, plant->settingsText("4").toUtf8()), QString());
        const QString slow = backend == "sqlite" ? QString::fromLatin1(kLongCount) : "SELECT pg_sleep(30)";
        // Started before exec, which blocks this thread; the half-second delay gives the statement
        // time to be running when the cancel arrives.
        std::thread canceller = cancelSoon(lib, cancel);
        QElapsedTimer clock;
        clock.start();
        QSqlQuery q(lib.connection());
        const bool ran = q.exec(slow);
        // Joined before the first check, since a check that returned with the thread still
        // joinable would end the whole program.
        if (canceller.joinable())
            canceller.join();
        QVERIFY(!ran);
        // Well below the 30 s sleep, so a statement that simply ran to its end cannot pass.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        const QString text = lib.failureText(q.lastError());
        QCOMPARE(text, cancel ? recall::session::StatementLimit::cancelledText()
                              : recall::session::StatementLimit::timeLimitText(1));
        QCOMPARE(lib.getEmpresaCorrente(), 4);
        // Other failures keep their own text.
        QVERIFY(!q.exec("SELECT * FROM tabela_que_nao_existe"));
        // The reason for the earlier stop must not stick: an unknown table after a time limit is
        // reported as its own failure.
        QVERIFY(!lib.failureText(q.lastError()).contains("tempo limite"));
    }

    // A reader connection reads the session's plant, read-only, and answers
    // to the session: its statement stops on the session's cancel request
    // or time limit, and the session's failure line names the reason. A
    // server offers no readers.
    void readerFollowsSession_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("cancel");
        QTest::addRow("time limit") << "sqlite" << false;
        QTest::addRow("cancel") << "sqlite" << true;
        QTest::addRow("postgres") << "postgres" << false;
    }
    // Reads through the reader, proves that it refuses writes, then stops its long count the way
    // statementLimitAndCancel stops the session's own statement.
    void readerFollowsSession()
    {
        QFETCH(QString, backend);
        QFETCH(bool, cancel);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        useOwnModuleSettings();
        // Gives company 4 a name that the reader can fetch, showing that it sees the same plant as
        // the session.
        plant->insert("tulmo_fis.empresa", {{"codigo_empresa", 4}, {"razao_social", "Quatro"}});
        limitStatements(cancel ? 60 : 1);
        GlobalLibrary lib;
        QCOMPARE(openWith(lib, plant->settingsText("4").toUtf8()), QString());
        std::unique_ptr<recall::session::ReaderConnection> reader = lib.backend().openReader(lib.connection());
        if (backend == "postgres") {
            // A null reader is the expected answer on PostgreSQL, so the remaining checks apply to
            // SQLite alone.
            QVERIFY(!reader);
            return;
        }
        QVERIFY(reader);
        auto company =
            reader->openCursor("SELECT razao_social FROM tulmo_fis.empresa WHERE codigo_empresa = :c", {{":c", 4}});
        QVERIFY(company->next());
        QCOMPARE(company->value(0).toString(), QStringLiteral("Quatro"));
        company.reset();
        // The refusal may come when the cursor is opened or at its first step; keeping both in one
        // expression accepts either.
        QVERIFY_THROWS_EXCEPTION(SessionError, reader->openCursor("DELETE FROM tulmo_fis.empresa", {})->next());

        std::thread canceller = cancelSoon(lib, cancel);
        QElapsedTimer clock;
        clock.start();
        QString failure;
        try {
            // count(*) yields its single row only after all the counting, so fetching that row is
            // stopped long before it could succeed.
            reader->openCursor(QString::fromLatin1(kLongCount), {})->next();
        } catch (const SessionError &e) {
            failure = e.message();
        }
        if (canceller.joinable())
            canceller.join();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!failure.isEmpty());
        // The reader reports by exception while failureText takes a QSqlError, so the message is
        // wrapped as the database text. The session must then name its own cancel or limit as the
        // reason.
        QCOMPARE(lib.failureText(QSqlError(QString(), failure, QSqlError::StatementError)),
                 cancel ? recall::session::StatementLimit::cancelledText()
                        : recall::session::StatementLimit::timeLimitText(1));
        // The session and the reader both go on.
        QCOMPARE(lib.getEmpresaCorrente(), 4);
        // A new statement on the same reader must work, so neither the cancel nor the limit may
        // stay in force after the stopped one.
        QVERIFY(reader->openCursor("SELECT 1", {})->next());
    }

    // Opening while another program holds a plant file's write lock waits
    // for it, as every statement does, instead of calling the file corrupt.
    void openWaitsForAWriter()
    {
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(QStringLiteral("sqlite")));
        plant->insert("tulmo_fis.empresa", {{"codigo_empresa", 1}, {"razao_social", "Um"}});
        // The writer lives on a thread of its own, as another program would.
        std::promise<bool> locked;
        std::thread writer([&] {
            const QString name = QStringLiteral("writer");
            {
                // Qt allows a database connection to be used only in the thread that created it,
                // so it is added, used and removed here. The inner block ends the handle first,
                // because removeDatabase warns while one is still alive.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(QDir(plant->adminServer).filePath(QStringLiteral("tulmo_pec.db")));
                // BEGIN EXCLUSIVE takes the write lock at once, where a plain BEGIN would wait for
                // the first write.
                const bool ok = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
                // Reported before the sleep, so the main thread opens its session during the 700
                // ms in which the lock is held.
                locked.set_value(ok);
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                QSqlQuery(db).exec(QStringLiteral("COMMIT"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        // Joins even when a check returns early. It is declared after plant and locked, so the
        // thread has ended before the objects it refers to are destroyed.
        auto join = qScopeGuard([&] { writer.join(); });
        QVERIFY(locked.get_future().get());
        GlobalLibrary lib;
        const QString failure = openWith(lib, plant->settingsText().toUtf8());
        // An empty text means that open() outlasted the lock instead of reporting it as a fault.
        QCOMPARE(failure, QString());
        QCOMPARE(lib.getEmpresaCorrente(), 1);
    }

    // A server whose processes stop answering: the connect gives up after
    // its 10 s, a statement a little after its limit; neither waits on.
    // A server killed under a prepared statement: one line, no stray
    // driver warning.
    void serverStopsAnswering()
    {
        testplant::PrivateServer server;
        QVERIFY2(server.start(), "could not start a private PostgreSQL server");
        std::unique_ptr<testplant::Plant> plant;
        server.standIn([&] {
            QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create("postgres"));
            useOwnModuleSettings();
        });
        // QVERIFY inside the lambda returns from the lambda only, so a failed creation has to be
        // caught again here.
        QVERIFY(plant);
        limitStatements(1);

        GlobalLibrary lib;
        QCOMPARE(openWith(lib, plant->settingsText("2").toUtf8()), QString());
        qint64 backendPid = 0;
        {
            // The process id belongs to this session's own server process; the block ends the
            // query before that process is frozen.
            QSqlQuery q(lib.connection());
            QVERIFY(q.exec("SELECT pg_backend_pid()") && q.next());
            backendPid = q.value(0).toLongLong();
        }
        QVERIFY(backendPid > 0);
        QElapsedTimer clock;
        // A process halted by SIGSTOP keeps its socket open, so the client sees no network error
        // and has to give up by its own clock.
        clock.start();
        ::kill(pid_t(backendPid), SIGSTOP);
        QString statementError;
        try {
            lib.getEmpresaCorrente();
        } catch (const SessionError &e) {
            statementError = e.message();
        }
        // The time is taken and the process resumed before any check, so a failing one cannot
        // leave it frozen.
        const qint64 statementWait = clock.elapsed();
        ::kill(pid_t(backendPid), SIGCONT);
        QVERIFY2(statementError.contains("não respondeu em 1 s"), qPrintable(statementError));
        // Allows for some delay beyond the 1 s limit, but not for an open-ended wait.
        QVERIFY2(statementWait < 8000, qPrintable(QString::number(statementWait)));
        lib.close();

        // The whole server stopped: a new session gives up on connecting.
        ::kill(pid_t(server.postmaster), SIGSTOP);
        // The kernel can still accept connections for a halted listener, so the client may connect
        // and then get no reply. The limit has to cover that stage too.
        clock.restart();
        GlobalLibrary late;
        const QString connectError = openWith(late, plant->settingsText("2").toUtf8());
        const qint64 connectWait = clock.elapsed();
        ::kill(pid_t(server.postmaster), SIGCONT);
        QVERIFY2(connectError.contains("não responde"), qPrintable(connectError));
        // Twice the 10 s allowed for connecting, to leave room for a slow machine.
        QVERIFY2(connectWait < 20000, qPrintable(QString::number(connectWait)));

        // Killed while a prepared statement waits to run.
        limitStatements(300);
        // The limit is now 300 s, so a time limit cannot be mistaken for the lost connection.
        GlobalLibrary killed;
        QCOMPARE(openWith(killed, plant->settingsText("2").toUtf8()), QString());
        // Drops warnings from the earlier stages, so the last check judges this one alone.
        g_warnings.clear();
        QString lostError;
        {
            // The query is destroyed at the end of this block, when the driver tries to free its
            // prepared statement on a dead connection. The warnings are therefore checked only
            // after the block.
            QSqlQuery q(killed.connection());
            QVERIFY(q.prepare("SELECT tulmo.get_empresa()"));
            // Stops the server after prepare and before exec, so the statement exists on a
            // connection that is gone by the time it runs.
            server.stop();
            QVERIFY(!q.exec());
            lostError = killed.failureText(q.lastError());
        }
        killed.close();
        QVERIFY2(!lostError.isEmpty() && !lostError.contains('\n'), qPrintable(lostError));
        QVERIFY2(!g_warnings.join('\n').contains("Unable to free statement"), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TstSessionFaults)
#include "tst_sessionfaults.moc"
