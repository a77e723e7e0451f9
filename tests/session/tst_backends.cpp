// The two plant database backends, run side by side: the embedded SQLite
// folder and a real PostgreSQL server (RECALL_TEST_PG_URI, a superuser URI).
#include "tests/common/TestPlant.h"
#include "values/ValueText.h"
#include "session/Backend.h"
#include "session/SchemaCatalog.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SessionError.h"
#include "session/sqlite/SqliteBackend.h"
#include "session/sqlite/SqlitePlant.h"
#include "tools/recall-db/PasswordHash.h"
#include <QScopeGuard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <list>
#include <sys/stat.h>

using namespace recall::session;

using testplant::Plant;

namespace {

// Runs a statement on `db`; the first column of the first row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    // Any failure to prepare or run becomes a SessionError with the driver's text, so a caller can
    // use the result without checking. A SQL NULL comes back as a null QVariant, while an empty
    // result gives the text <no row>, so a test can tell the two apart. Read with toInt(), that
    // text is 0; compare it as text where the difference matters.
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw SessionError(q.lastError().text());
    // Values bind by position, in list order. This also fills a named placeholder, which is how
    // openModule passes the company to the :empresa statement.
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw SessionError(q.lastError().text());
    return q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
}

// Tells only whether the statement was accepted, for tests where refusal is the expected result.
// The query object ends on return, so no open cursor is left on the connection.
bool execOk(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql);
}

void removeConnection(const QString &name)
{
    // The check lets cleanup run after tests that opened no connection or already removed it.
    if (QSqlDatabase::contains(name)) {
        // The false keeps Qt from opening the connection just to close it. The temporary handle
        // dies with this statement, as it must: Qt expects no QSqlDatabase or QSqlQuery to be
        // using the connection when removeDatabase runs.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
} // namespace

// Qt Test calls each private slot once per row of its _data twin, or once if it has none. Tests
// that need a plant build their own inside the body, so rows share no database content. What they
// do share is the folder m_tmp, the process environment and the connection name "mod".
class TstBackends : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

    // The module's way in: open, enable the role, national formats, company 0.
    QSqlDatabase openModule(const Backend &backend, const Plant &p, const QString &name, const QString &user = {},
                            const QString &password = {})
    {
        // An empty user or password means the plant's own login, so a test that wants to try an
        // empty one has to call backend.open itself.
        QSqlDatabase db = backend.open(
            name, {p.moduleServer, user.isEmpty() ? p.user : user, password.isEmpty() ? p.password : password});
        // The role must come before anything that needs plant data, because until then the login
        // can read none of it (see nothingReadableWithoutRole).
        backend.enableRole(db, QStringLiteral("TULMO_USER"), testplant::rolePassword());
        // A backend with no formats to set returns an empty statement, and there is then nothing
        // to run.
        if (!backend.setNlsStatement().isEmpty())
            scalar(db, backend.setNlsStatement());
        // The result is ignored; only a failure matters, and scalar throws on that. The company
        // number is bound as a double, here and in sessionCompanyAndLogo.
        scalar(db, backend.setEmpresaStatement(), {0.0});
        return db;
    }

    // Rows the module reads, written through the admin connection.
    static void fill(Plant &p, const QStringList &statements) { p.exec(statements); }

    // The server text alone decides which backend comes back, so the test's backend name is not
    // passed on.
    static std::unique_ptr<Backend> backendFor(const Plant &p) { return backendForServer(p.moduleServer); }

private slots:
    void initTestCase()
    {
        // The folder lives as long as the test object and is shared by all tests, so each one
        // needs its own file or folder name inside it. A failure here stops the whole run.
        QVERIFY(m_tmp.isValid());
        testplant::useTestModuleSettings();
    }

    // Runs after every row, also after a failed one, so the next row can open "mod" again. The
    // handles in the tests are locals of the test body and are gone by then.
    void cleanup() { removeConnection(QStringLiteral("mod")); }

    // Fills the "backend" column that the test fetches. The tests branch on "sqlite" and write the
    // PostgreSQL form for the other value.
    void initCreatesEmptyPlant_data() { testplant::addBackendRows(); }
    void initCreatesEmptyPlant()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            // The table list comes from the schema catalog rather than from the test. A table that
            // the catalog names but init did not create makes scalar throw, so this checks
            // existence as well as emptiness.
            for (const TableDef &t : plantTables())
                QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(t.qualifiedName())).toInt(), 0);
            QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM tulmo.v_posicao_etiqueta")).toInt(), 0);
            QCOMPARE(scalar(db, b->getEmpresaQuery()).toInt(), 0);
            // The one user of a new plant sees every company.
            const QString perm =
                backend == "sqlite" ? "SELECT permissao_empresa(?)" : "SELECT tulmo.permissao_empresa(?)";
            // No company exists yet, as the loop above showed, so a 1 for company 987 can only
            // come from the user's right to all companies and not from a grant for that number.
            QCOMPARE(scalar(db, perm, {987}).toInt(), 1);
            // A missing company (a purchase order with none) too, on both backends.
            QCOMPARE(scalar(db, perm, {QVariant(QMetaType::fromType<double>())}).toInt(), 1);
            // Asks through the administrator's address, with the tables already known to be empty.
            QVERIFY(!plantHasSlaughterRows(p.adminServer));
        });
    }

    void initRefusesExistingDatabase_data() { testplant::addBackendRows(); }
    void initRefusesExistingDatabase()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            // This row marks the old database: a plant that had been created anew would have an
            // empty empresa table.
            fill(p, {"INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social) VALUES (5, 'Frigorífico')"});
            // Never created: init refuses before it touches the logins.
            const QString intruder = QStringLiteral("tb_bruno_%1").arg(QCoreApplication::applicationPid());
            try {
                // A different user, password and role password are given, so if any of them had
                // been applied, the checks after the catch would notice. QFAIL returns from the
                // body and is not caught below.
                initPlantDatabase({p.adminServer, intruder, "outra", {}, "outro-papel"});
                QFAIL("init overwrote an existing plant database");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains("nada foi alterado"), qPrintable(e.message()));
            }
            // Still the old database, old user and old role password.
            auto b = backendFor(p);
            // Opening with the plant's own login and the usual role password proves that both
            // survived the refused init.
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            QCOMPARE(scalar(db, "SELECT razao_social FROM tulmo_fis.empresa WHERE codigo_empresa = 5").toString(),
                     QStringLiteral("Frigorífico"));
            // On PostgreSQL a login belongs to the server and not to one database, so a refused
            // init could leave one behind even with the plant intact. The process number in its
            // name keeps parallel runs apart.
            QVERIFY_THROWS_EXCEPTION(SessionError, b->open("other", {p.moduleServer, intruder, "outra"}));
        });
    }

    // Has no backend rows because only the SQLite plant is a folder.
    void initRefusesNonEmptyFolder()
    {
        testplant::guarded([&] {
            const QString dir = m_tmp.filePath(QStringLiteral("ocupada"));
            QVERIFY(QDir().mkpath(dir));
            QFile f(dir + "/notas.txt");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("não mexer");
            f.close();
            QVERIFY_THROWS_EXCEPTION(SessionError, initPlantDatabase({dir, "ana", "x", {}, "p"}));
            // The exact list shows both that the old file is still there and that init added none
            // of its own beside it.
            QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"notas.txt"});
            // A role password is needed on SQLite: none given, none configured.
            qunsetenv("RECALL_ROLE_PASSWORD");
            // The environment belongs to the whole process. The guard puts the password back even
            // when a failing check returns early; without it, later tests would run without a role
            // password.
            const auto restore =
                qScopeGuard([] { qputenv("RECALL_ROLE_PASSWORD", testplant::rolePassword().toUtf8()); });
            const QString fresh = m_tmp.filePath(QStringLiteral("sem-papel"));
            QVERIFY_THROWS_EXCEPTION(SessionError, initPlantDatabase({fresh, "ana", "x", {}, {}}));
            // The refusal has to come before the folder is made, or a failed init would leave an
            // empty plant folder behind.
            QVERIFY(!QFileInfo::exists(fresh));
        });
    }

    void wrongLoginRefused_data()
    {
        // Crosses each backend with each half of the login, which the plain backend rows cannot
        // express.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("wrongUser");
        QTest::newRow("sqlite user") << "sqlite" << true;
        QTest::newRow("sqlite password") << "sqlite" << false;
        QTest::newRow("postgres user") << "postgres" << true;
        QTest::newRow("postgres password") << "postgres" << false;
    }
    void wrongLoginRefused()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            QFETCH(bool, wrongUser);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            auto b = backendFor(p);
            // Exactly one half is wrong at a time. With wrongUser the user gets an "x" at the end
            // and the password stays right; otherwise the user is right and the password is
            // "errada". Both must give the same "Login recusado" text.
            const LoginRequest bad{p.moduleServer, wrongUser ? p.user + "x" : p.user,
                                   wrongUser ? p.password : "errada"};
            try {
                b->open(QStringLiteral("mod"), bad);
                QFAIL("a wrong login was accepted");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains("Login recusado"), qPrintable(e.message()));
                // In the wrong-user rows the real password was sent, so a message that echoed the
                // request would show it.
                QVERIFY(!e.message().contains(p.password));
            }
            // A refused open has to take its connection name away again, since the next open below
            // uses the same one.
            QVERIFY(!QSqlDatabase::contains(QStringLiteral("mod")));
            // The right login still works afterwards.
            openModule(*b, p, QStringLiteral("mod"));
        });
    }

    // A passed password check is remembered for the process (a session's
    // second connections check the same login again): only for the same
    // password against the same stored hash. A wrong password after a right
    // one, or the right one against a new hash, is checked anew.
    void passedPasswordCheckIsRememberedExactly()
    {
        using recall::session::sqliteplant::hashPassword;
        using recall::session::sqliteplant::verifyPassword;
        const QString first = hashPassword(QStringLiteral("certa"));
        const QString second = hashPassword(QStringLiteral("outra"));
        QVERIFY(verifyPassword(first, QStringLiteral("certa")));
        // The same check again, so that the remembered answer is tested as well as the computed
        // one.
        QVERIFY(verifyPassword(first, QStringLiteral("certa")));
        QVERIFY(!verifyPassword(first, QStringLiteral("errada")));
        QVERIFY(!verifyPassword(first, QStringLiteral("certa ")));
        // "certa" has already passed, but against the first hash. A memory that kept the password
        // without its hash would wrongly accept it here; the check of "outra" against the first
        // hash tries the same thing the other way round.
        QVERIFY(!verifyPassword(second, QStringLiteral("certa")));
        QVERIFY(verifyPassword(second, QStringLiteral("outra")));
        QVERIFY(!verifyPassword(first, QStringLiteral("outra")));
        // An empty stored hash matches nothing, not even a password that has passed before.
        QVERIFY(!verifyPassword(QString(), QStringLiteral("certa")));
    }

    // Until the role is enabled the login reads nothing: on SQLite nothing is
    // attached, on PostgreSQL the login has no rights of its own.
    void nothingReadableWithoutRole_data() { testplant::addBackendRows(); }
    void nothingReadableWithoutRole()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            auto b = backendFor(p);
            // Opened directly and not through openModule, which would enable the role at once.
            QSqlDatabase db = b->open(QStringLiteral("mod"), {p.moduleServer, p.user, p.password});
            QVERIFY(!execOk(db, "SELECT count(*) FROM tulmo_pec.registro_abate"));
            if (backend == "sqlite") {
                // The role password is what opens the SQLite files, so a wrong one must throw and
                // leave the connection as it was. On PostgreSQL the right to the role comes from
                // membership instead, which roleNotGrantedOnPostgres covers.
                QVERIFY_THROWS_EXCEPTION(SessionError, b->enableRole(db, "TULMO_USER", "errada"));
                QVERIFY(!execOk(db, "SELECT count(*) FROM tulmo_pec.registro_abate"));
                QSqlQuery list(db);
                QVERIFY(list.exec("PRAGMA database_list"));
                QStringList names;
                while (list.next())
                    names << list.value(1).toString();
                QCOMPARE(names, (QStringList{"main", "temp"}));
            }
            // Uses the same connection as the refused attempt, so a wrong role password must not
            // spoil it for the right one.
            b->enableRole(db, "TULMO_USER", testplant::rolePassword());
            QVERIFY(execOk(db, "SELECT count(*) FROM tulmo_pec.registro_abate"));
        });
    }

    void roleNotGrantedOnPostgres()
    {
        testplant::guarded([&] {
            const auto plant = testplant::create("postgres");
            Plant &p = *plant;
            const QString login = p.newLogin("sem_papel");
            addPlantUser(p.adminServer, login, "s3nha", true);
            // addPlantUser makes the login a member of the role, so the membership is taken away
            // again to get a login that exists but has no role. The quotes keep PostgreSQL from
            // folding the login's letters to lower case.
            fill(p, {QStringLiteral("REVOKE tulmo_user FROM \"%1\"").arg(login)});
            auto b = backendFor(p);
            // The login itself is valid, so the open succeeds and the refusal comes only when the
            // role is asked for.
            QSqlDatabase db = b->open(QStringLiteral("mod"), {p.moduleServer, login, "s3nha"});
            try {
                b->enableRole(db, "TULMO_USER", testplant::rolePassword());
                QFAIL("SET ROLE without membership succeeded");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains("não tem o papel tulmo_user"), qPrintable(e.message()));
            }
            try {
                // The role is asked for in capitals but the message is expected in lower case,
                // since PostgreSQL keeps the name in that form. It also shows that a missing role
                // gets a different message from one that was not granted.
                b->enableRole(db, "PAPEL_INEXISTENTE", testplant::rolePassword());
                QFAIL("SET ROLE to a missing role succeeded");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains("papel_inexistente não existe"), qPrintable(e.message()));
            }
        });
    }

    void badServerGivesClearError_data()
    {
        // "kind" tells the test which server to build, and "expected" is the part of the message
        // that must point at that one problem. The first five rows are about the SQLite folder;
        // the last two need the PostgreSQL server.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder missing") << "missing"
                                        << "não existe";
        QTest::newRow("a file, not a folder") << "file"
                                              << "não uma pasta";
        QTest::newRow("one file missing") << "nofile"
                                          << "falta o arquivo tulmo_ven.db";
        QTest::newRow("corrupt file") << "corrupt"
                                      << "tulmo_pec.db";
        QTest::newRow("foreign sqlite file") << "foreign"
                                             << "tulmo_fis.empresa";
        QTest::newRow("server not answering") << "closedport"
                                              << "127.0.0.1:1 não responde";
        QTest::newRow("database missing") << "nodb"
                                          << "não existe no servidor";
    }
    void badServerGivesClearError()
    {
        testplant::guarded([&] {
            QFETCH(QString, kind);
            QFETCH(QString, expected);
            QString server;
            std::unique_ptr<Plant> plant; // kept until the end: its folder is the server
            QString user = "ana", password = "senha-que-nao-aparece";
            if (kind == "closedport" || kind == "nodb") {
                // Both kinds use the real administrator's login, so a wrong password cannot be the
                // cause of the failure. User and password are taken out of the address because
                // open gets them in their own fields.
                QUrl url(testplant::serverUri());
                user = url.userName();
                password = url.password();
                url.setUserName({});
                url.setPassword({});
                if (kind == "closedport")
                    url.setPort(1);
                else
                    url.setPath(QStringLiteral("/recall_nao_existe"));
                server = url.toString();
            } else if (kind == "missing") {
                server = m_tmp.filePath("nao-existe");
            } else if (kind == "file") {
                server = m_tmp.filePath("arquivo.txt");
                QFile f(server);
                QVERIFY(f.open(QIODevice::WriteOnly));
            } else {
                // Starts from a complete plant and damages exactly one file, so the message can be
                // traced to that damage. The login is not taken from the plant: the file problem
                // is what must be reported.
                plant = testplant::create("sqlite");
                server = plant->moduleServer;
                if (kind == "nofile") {
                    // By default SQLite creates a missing file when it opens it, so a lost file
                    // would look like an empty database unless it is noticed first.
                    QVERIFY(QFile::remove(server + "/tulmo_ven.db"));
                } else if (kind == "corrupt") {
                    QFile f(server + "/tulmo_pec.db");
                    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    // Filled with the letter x, the file has no SQLite header, so it exists but
                    // cannot be read as a database.
                    f.write(QByteArray(4096, 'x'));
                } else { // a valid SQLite file of something else
                    QVERIFY(QFile::remove(server + "/tulmo_fis.db"));
                    // The copy is a sound database with another schema's tables, so only a look at
                    // its contents can find that tulmo_fis.empresa is absent. The old file is
                    // removed first because QFile::copy does not overwrite.
                    QVERIFY(QFile::copy(server + "/tulmo_ven.db", server + "/tulmo_fis.db"));
                }
            }
            auto b = backendForServer(server);
            try {
                b->open(QStringLiteral("mod"), {server, user, password});
                QFAIL("a bad server was accepted");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
                // For the two server kinds this is the administrator's real password, so the text
                // of a driver error must not carry it through.
                QVERIFY2(!e.message().contains(password), qPrintable(e.message()));
            }
            QVERIFY(!QSqlDatabase::contains(QStringLiteral("mod")));
        });
    }

    void permissionPerCompany_data() { testplant::addBackendRows(); }
    void permissionPerCompany()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            // PostgreSQL logins are shared by the whole server, so the name comes from newLogin
            // there. In a SQLite plant the users are its own, and a fixed name will do.
            const QString login = backend == "sqlite" ? QStringLiteral("caio") : p.newLogin("caio");
            // Created with false, the user starts without the right to all companies, so the
            // single grant for company 7 is the only source of a 1: company 7 gives 1 and company
            // 8 gives 0.
            addPlantUser(p.adminServer, login, "senha-caio", false);
            grantCompany(p.adminServer, login, 7);
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"), login, "senha-caio");
            const QString perm =
                backend == "sqlite" ? "SELECT permissao_empresa(?)" : "SELECT tulmo.permissao_empresa(?)";
            QCOMPARE(scalar(db, perm, {7}).toInt(), 1);
            QCOMPARE(scalar(db, perm, {8}).toInt(), 0);
            // A missing company is refused here, while the user who sees every company gets 1 for
            // it in initCreatesEmptyPlant.
            QCOMPARE(scalar(db, perm, {QVariant(QMetaType::fromType<double>())}).toInt(), 0);
            // 7.5 must not be cut down to 7, which would turn the grant for company 7 into a yes.
            QCOMPARE(scalar(db, perm, {7.5}).toInt(), 0);
            // SQLite has no such keyword, so the backend offers a function. On PostgreSQL
            // session_user stays the login after the role is enabled, whereas current_user would
            // give the role.
            const QString who = backend == "sqlite" ? "SELECT session_user()" : "SELECT session_user";
            QCOMPARE(scalar(db, who).toString(), login);
        });
    }

    void supplierAndFarmOfLot_data() { testplant::addBackendRows(); }
    void supplierAndFarmOfLot()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            // The lot holds only the number of its purchase order, and the names are on the order,
            // so the functions must go from lot 300 to order 30 to find them.
            fill(p,
                 {"INSERT INTO tulmo_pec.ordem_compra_gado (id_ordem_compra_gado, nome_pecuarista, propriedade_rural) "
                  "VALUES (30, 'João Araújo', 'Fazenda São José')",
                  "INSERT INTO tulmo_pec.lote_abate (id_lote_abate, numero_lote, id_ordem_compra_gado) VALUES (300, "
                  "12, 30)"});
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            // SQL functions in SQLite belong to the connection and have no schema, so the prefix
            // is empty there.
            const QString pkg = backend == "sqlite" ? "" : "tulmo_pec.";
            QCOMPARE(scalar(db, "SELECT " + pkg + "nome_pecuarista_lote(?)", {300}).toString(),
                     QStringLiteral("João Araújo"));
            QCOMPARE(scalar(db, "SELECT " + pkg + "propriedade_rural_lote(?)", {300}).toString(),
                     QStringLiteral("Fazenda São José"));
            // For a lot that does not exist the function still returns one row, holding NULL.
            // scalar's text for no row is not null, so it would fail this check.
            QVERIFY(scalar(db, "SELECT " + pkg + "nome_pecuarista_lote(?)", {301}).isNull());
        });
    }

    void unicodeUpperLower_data() { testplant::addBackendRows(); }
    void unicodeUpperLower()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            // SQLite's own upper() and lower() change only ASCII letters and would leave "ção" as
            // "çãO"-like mixed text, so the accented letters show that the backend supplies its
            // own.
            QCOMPARE(scalar(db, "SELECT upper(?)", {QStringLiteral("ção")}).toString(), QStringLiteral("ÇÃO"));
            QCOMPARE(scalar(db, "SELECT lower(?)", {QStringLiteral("ÇÃO")}).toString(), QStringLiteral("ção"));
            // Case-insensitive search compares upper() of both sides.
            fill(p, {"INSERT INTO tulmo_pec.especie_gado (id_especie_gado, descricao) VALUES (1, 'Bovino Macho "
                     "Castração')"});
            // The stored "Castração" and the pattern must both become "CASTRAÇÃO". With ASCII-only
            // folding the ç and ã of the stored text would stay small and the count would be 0.
            // The row was written through the admin connection while this one was open.
            QCOMPARE(scalar(db, "SELECT count(*) FROM tulmo_pec.especie_gado WHERE upper(descricao) LIKE upper(?)",
                            {QStringLiteral("%CASTRAÇÃO%")})
                         .toInt(),
                     1);
        });
    }

    void brazilianDateText_data()
    {
        // An empty expected text means that the input is not a date.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << "31/12/2025"
                              << "2025-12-31 00:00:00";
        QTest::newRow("one-digit day and month") << "1/2/2026"
                                                 << "2026-02-01 00:00:00";
        QTest::newRow("with time") << "05/03/2026 14:07:09"
                                   << "2026-03-05 14:07:09";
        QTest::newRow("hours and minutes") << "05/03/2026 14:07"
                                           << "2026-03-05 14:07:00";
        // A day that does not exist is refused and not carried over into March.
        QTest::newRow("no such day") << "31/02/2026" << QString();
        // The order is fixed as day first, so 31 is read as a month and refused; the two numbers
        // are not swapped to make a date. In the same way 1/2/2026 above is 1 February.
        QTest::newRow("month first") << "12/31/2025" << QString();
        QTest::newRow("ISO text") << "2025-12-31" << QString();
        QTest::newRow("garbage") << "ontem" << QString();
        QTest::newRow("bad hour") << "05/03/2026 25:00" << QString();
    }
    void brazilianDateText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(dateTextFromBrazilian(text), expected);
    }

    // A lookup statement writes dates as 'dd/mm/yyyy' literals: SQLite reads
    // them through to_date_br, PostgreSQL through DateStyle DMY.
    void dateLiteralsCompareWithDateColumns_data() { testplant::addBackendRows(); }
    void dateLiteralsCompareWithDateColumns()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            // The two days are neighbours and both hold sequence 1, so only the date can pick row
            // 1. They are written year first, which PostgreSQL reads the same under any DateStyle.
            fill(p, {"INSERT INTO tulmo_pec.registro_abate (id_registro_abate, data_abate, sequencia_abate) "
                     "VALUES (1, '2025-12-31 00:00:00', 1)",
                     "INSERT INTO tulmo_pec.registro_abate (id_registro_abate, data_abate, sequencia_abate) "
                     "VALUES (2, '2026-01-01 00:00:00', 1)"});
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            const QString sql =
                backend == "sqlite"
                    ? "SELECT id_registro_abate FROM tulmo_pec.registro_abate WHERE data_abate = "
                      "to_date_br('31/12/2025')"
                    : "SELECT id_registro_abate FROM tulmo_pec.registro_abate WHERE data_abate = '31/12/2025'";
            QCOMPARE(scalar(db, sql).toInt(), 1);
            // to_date_br keeps a time when there is one, and gives NULL for text that is not a
            // date. A comparison with NULL is not true, so such a lookup finds no rows rather than
            // failing.
            if (backend == "sqlite") {
                QCOMPARE(scalar(db, "SELECT to_date_br(?)", {QStringLiteral("05/03/2026 14:07:09")}).toString(),
                         QStringLiteral("2026-03-05 14:07:09"));
                QVERIFY(scalar(db, "SELECT to_date_br('ontem')").isNull());
            }
        });
    }

    void sessionCompanyAndLogo_data() { testplant::addBackendRows(); }
    void sessionCompanyAndLogo()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            // The same four bytes, 42 4D 01 02, in each dialect's notation. The doubled backslash
            // is C++ escaping and reaches the server as one.
            const QString blob = backend == "sqlite" ? "X'424D0102'" : "'\\x424d0102'::bytea";
            fill(p, {"INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social, logotipo) VALUES (12, 'Doze', "
                     + blob + ")"});
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            // A second session on the same plant, to show below that a company set in one is not
            // seen in the other.
            QSqlDatabase other = openModule(*b, p, QStringLiteral("mod2"));
            QSqlQuery set(db);
            QVERIFY(set.prepare(b->setEmpresaStatement()));
            // Binds by name, where openModule binds the same statement by position; both have to
            // work.
            set.bindValue(":empresa", 12.0);
            QVERIFY2(set.exec(), qPrintable(set.lastError().text()));
            QCOMPARE(scalar(db, b->getEmpresaQuery()).toInt(), 12);
            QCOMPARE(scalar(db, b->logoQuery()).toByteArray(), QByteArray("BM\x01\x02", 4));
            // The company is per session.
            QCOMPARE(scalar(other, b->getEmpresaQuery()).toInt(), 0);
            // This session is still at company 0, for which no row was written, so the logo query
            // finds nothing at all rather than a NULL logo.
            QCOMPARE(scalar(other, b->logoQuery()).toString(), QStringLiteral("<no row>"));
            // The handle must let go before the connection is removed. It is removed here because
            // cleanup knows only "mod".
            other = QSqlDatabase();
            removeConnection(QStringLiteral("mod2"));
        });
    }

    void serverClockIsNow_data() { testplant::addBackendRows(); }
    void serverClockIsNow()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            QSqlQuery q(db);
            QVERIFY(q.exec(b->serverDateTimeQuery()));
            QVERIFY(q.next());
            // The column name is part of what the query promises, down to its capital letter.
            QCOMPARE(q.record().fieldName(0), QStringLiteral("Data"));
            // A date bound by the backend reads back as the same wall-clock time.
            const QDateTime when(QDate(2026, 3, 5), QTime(14, 7, 9));
            fill(p, {"INSERT INTO tulmo_pec.registro_abate (id_registro_abate, data_abate) VALUES (9, '2026-03-05 "
                     "14:07:09')"});
            // Equality finds the row only if the bound value has the stored form to the second; a
            // shift by a time zone or a different text layout would give 0.
            QCOMPARE(scalar(db, "SELECT count(*) FROM tulmo_pec.registro_abate WHERE data_abate = ?",
                            {b->bindDateTime(when)})
                         .toInt(),
                     1);
            // No condition is needed because the plant holds just this one row.
            QCOMPARE(Backend::toDateTime(scalar(db, "SELECT data_abate FROM tulmo_pec.registro_abate")),
                     recall::valuetext::wallClock(when));
            const QDateTime server = Backend::toClockTime(q.value(0));
            QVERIFY2(server.isValid(), qPrintable(q.value(0).toString()));
            // The two minutes leave room for a slow run and for clocks that differ slightly, in
            // either direction. An error of a whole hour, as from a wrong time zone, still fails.
            QVERIFY2(qAbs(server.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(server.toString(Qt::ISODate)));
        });
    }

    // The embedded database's date text, read by hand: only the two stored
    // shapes with a real calendar day and time are dates.
    void dateTextReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        using recall::valuetext::wallClock;
        QTest::newRow("with time") << "2024-03-05 23:59:55" << wallClock(QDate(2024, 3, 5), QTime(23, 59, 55));
        QTest::newRow("midnight") << "2024-03-05 00:00:00" << wallClock(QDate(2024, 3, 5));
        QTest::newRow("day only") << "2024-02-29" << wallClock(QDate(2024, 2, 29));
        // São Paulo's clocks jumped from 00:00 to 01:00 that day: still a date.
        QTest::newRow("no local midnight") << "2018-11-04 00:00:00" << wallClock(QDate(2018, 11, 4));
        // 2023 is not a leap year, while the same day in 2024 is accepted above. From here on the
        // rows expect an invalid QDateTime.
        QTest::newRow("no such day") << "2023-02-29" << QDateTime();
        QTest::newRow("hour 24") << "2024-03-05 24:00:00" << QDateTime();
        QTest::newRow("letters") << "2024-0a-05" << QDateTime();
        QTest::newRow("other separator") << "2024-03-05T10:00:00" << QDateTime();
        // Month and day need two digits each, unlike the typed dates in brazilianDateText, where
        // 1/2/2026 is accepted.
        QTest::newRow("short") << "2024-3-5" << QDateTime();
        QTest::newRow("trailing text") << "2024-03-05 10:00:00.5" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void dateTextReading()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // The text is read directly and then through the QVariant conversion that takes column
        // values, and both must agree for every row.
        QCOMPARE(Backend::parseDateText(text), expected);
        QCOMPARE(Backend::toDateTime(text), expected);
    }

    // Every named statement is written for both dialects, without the notes
    // of its file; an unknown name is an error that names it.
    void namedStatements()
    {
        // The statements are compiled in as Qt resources. entryList sorts by name, so the
        // comparison below fails exactly when a file exists for one dialect only.
        const QStringList sqlite = QDir(QStringLiteral(":/session/sql/sqlite")).entryList(QDir::Files);
        QVERIFY(!sqlite.isEmpty());
        QCOMPARE(QDir(QStringLiteral(":/session/sql/postgres")).entryList(QDir::Files), sqlite);
        // One plain folder name and one server address, to get a backend of each kind. Nothing is
        // opened, so neither has to exist.
        for (const char *server : {"planta", "postgresql://localhost/planta"}) {
            const auto backend = backendForServer(QLatin1String(server));
            QCOMPARE(backend->statement(u"day_start"), backend->dialect() == Dialect::Sqlite
                                                           ? QStringLiteral("datetime(date({date}))")
                                                           : QStringLiteral("date_trunc('day', {date})"));
            try {
                backend->statement(u"no_such_statement");
                QFAIL("an unknown statement name must be refused");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("no_such_statement")), qPrintable(e.message()));
            }
        }
    }

    // A statement's places take their pieces in one pass; a piece without a
    // place and a place without a piece are refused, naming the statement.
    void statementPlacesAreFilledOrRefused()
    {
        // The piece for a itself contains {b}. Filling in one pass leaves that text alone, while a
        // second pass would turn it into t. The place {a} occurs twice and is filled both times.
        QCOMPARE(fillStatement(QStringLiteral("SELECT {a} FROM {b} WHERE x = {a}"),
                               {{QStringLiteral("a"), QStringLiteral("\"{b}\"")}, {QStringLiteral("b"), QStringLiteral("t")}},
                               QStringLiteral("teste")),
                 QStringLiteral("SELECT \"{b}\" FROM t WHERE x = \"{b}\""));
        // Both are tried on "SELECT {a} FROM {b}". With only a given, b has no value; with a, b
        // and c given, c has no place.
        const QList<std::pair<StatementPieces, QString>> refused{
            {{{QStringLiteral("a"), QStringLiteral("1")}}, QStringLiteral("lugar sem valor: b")},
            {{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")},
              {QStringLiteral("c"), QStringLiteral("3")}},
             QStringLiteral("nome desconhecido: c")},
        };
        for (const auto &[pieces, why] : refused) {
            try {
                fillStatement(QStringLiteral("SELECT {a} FROM {b}"), pieces, QStringLiteral("teste"));
                QFAIL("a statement with a misspelt place was filled");
            } catch (const SessionError &e) {
                QVERIFY2(e.message().contains(why) && e.message().contains(QStringLiteral("teste")),
                         qPrintable(e.message()));
            }
        }
    }

    // The command-line tool: exit 0 done, 1 refused or failed, 2 wrong usage;
    // a second init of the same place changes nothing. Passwords never come
    // from its command line (every local user reads it with ps): each row
    // gives them one way and says whether init takes it.
    void recallDbInit_data() { testplant::addBackendRows(); }
    void recallDbInit()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const bool pg = backend == "postgres";
            // Returns the exit code, or -1 if the tool did not start, ran longer than two minutes
            // or crashed. -1 is not one of the expected codes, so none of these can pass for a
            // refusal. Only the error output is handed back.
            auto run = [](const QStringList &args, const QProcessEnvironment &env, QString *err = nullptr) {
                QProcess proc;
                proc.setProcessEnvironment(env);
                // The usual umask: the plant must be private whatever it is.
                proc.setChildProcessModifier([] { ::umask(022); });
                proc.start(QStringLiteral(RECALL_DB_BIN), args);
                proc.closeWriteChannel(); // not a terminal: nobody to ask
                if (!proc.waitForFinished(120000))
                    return -1;
                if (err)
                    *err = QString::fromUtf8(proc.readAllStandardError());
                return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
            };
            // The administrator's password leaves the address for the
            // server's own variable.
            QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
            // Removes passwords that the tester's own environment may hold, so that a case which
            // expects a missing password really has none.
            base.remove("RECALL_DB_PASSWORD");
            base.remove("PGPASSWORD");
            base.remove("PGPASSFILE");

            // No command at all and an unknown command are both wrong usage, whatever the backend.
            QCOMPARE(run({}, base), 2);
            QCOMPARE(run({"apagar", "x"}, base), 2);

            struct Case {
                const char *tag;
                QStringList extra; // after "init WHERE --user NAME"
                QList<std::pair<QString, QString>> env; // variables set
                // How the password is left inside --server (none: not at all).
                std::function<QString(const QUrl &address, const QString &password)> addressPassword;
                // The exit code and a part of the error text are both checked, so a case cannot
                // pass by failing for another reason. For wrong usage the text names the variable
                // to use instead.
                int exit;
                QString says;
                QString command = QStringLiteral("init");
            };
            QList<Case> cases{
                {"password option", {"--password", "segredo-na-linha"}, {}, {}, 2, "RECALL_DB_PASSWORD"},
                {"role password option",
                 {"--role-password", "segredo-na-linha"},
                 {{"RECALL_DB_PASSWORD", "x"}},
                 {},
                 2,
                 "RECALL_ROLE_PASSWORD"},
                {"no password, no terminal", {}, {}, {}, 2, "RECALL_DB_PASSWORD"},
            };
            if (pg) {
                // A password in the address however it is spelt, and any
                // other secret libpq takes, for both commands: the process
                // list shows the address as typed.
                const auto userInfo = [](QUrl url, const QString &pw) {
                    url.setPassword(pw);
                    return url.toString();
                };
                // Appends the password as a connection option. The key may bring more with it:
                // "sslmode=prefer&password" gives ?sslmode=prefer&password= and then the password.
                // In "pass%77ord" the %77 is an encoded w, so it means the same key.
                const auto option = [](const char *key) {
                    return [key](const QUrl &url, const QString &pw) {
                        return url.toString() + QLatin1Char('?') + QLatin1String(key) + QLatin1Char('=') + pw;
                    };
                };
                // A case keeps only a pointer to its tag. The list does not move its elements as
                // it grows and, being static, outlives the cases.
                static std::list<QByteArray> tags; // the cases point at their tags
                for (const char *command : {"init", "demo"}) {
                    const QList<std::pair<const char *, decltype(Case::addressPassword)>> forms{
                        {"user info", userInfo},
                        {"option", option("password")},
                        {"encoded option", option("pass%77ord")},
                        {"upper-case option", option("PASSWORD")},
                        {"option after another", option("sslmode=prefer&password")},
                        {"ssl key password", option("sslpassword")}};
                    for (const auto &[form, address] : forms) {
                        tags.push_back(QByteArray(command) + ": admin password as " + form);
                        // RECALL_DB_PASSWORD is set so that the password in the address is the
                        // only thing left to refuse.
                        cases.append({tags.back().constData(),
                                      {},
                                      {{"RECALL_DB_PASSWORD", "x"}},
                                      address,
                                      2,
                                      "PGPASSWORD",
                                      QString::fromLatin1(command)});
                    }
                }
            } else {
                // The empty value stands for a variable that must be absent; the loop below then
                // removes it. Exit 1 and not 2: the command line is right, but init refuses.
                cases.append({"no role password",
                              {},
                              {{"RECALL_DB_PASSWORD", "x"}, {"RECALL_ROLE_PASSWORD", ""}},
                              {},
                              1,
                              "Senha do papel"});
            }
            for (const Case &c : cases) {
                // Has names and addresses like other plants, but nothing is created yet; that is
                // the tool's job.
                const auto fresh = testplant::named(backend);
                const Plant &p = *fresh;
                QProcessEnvironment env = base;
                for (const auto &[name, value] : c.env)
                    env.insert(name, value);
                // Looks at the last entry only, so a case that wants the role password absent has
                // to put it last.
                if (!c.env.isEmpty() && c.env.last().first == "RECALL_ROLE_PASSWORD" && c.env.last().second.isEmpty())
                    env.remove("RECALL_ROLE_PASSWORD");
                // Gives the address without its password, and the password on its own. Unless a
                // case puts the password back in its own way, the tool sees only the bare address.
                const auto split = splitServerPassword(p.adminServer);
                const QString where =
                    c.addressPassword ? c.addressPassword(QUrl(split.address), split.password) : split.address;
                // Given in every PostgreSQL case, so that a refusal is about how the password was
                // written and not about a missing one.
                if (pg)
                    env.insert("PGPASSWORD", split.password);
                QString err;
                // The folder is a plain argument, while a server goes after --server. Only init
                // gets --user; demo is run without it.
                const QStringList args = QStringList{c.command}
                                         + (pg ? QStringList{"--server", where} : QStringList{where})
                                         + (c.command == QLatin1String("init") ? QStringList{"--user", p.user} : QStringList{})
                                         + c.extra;
                QVERIFY2(run(args, env, &err) == c.exit, qPrintable(QStringLiteral("%1: %2").arg(c.tag, err)));
                QVERIFY2(err.contains(c.says), qPrintable(QStringLiteral("%1: %2").arg(c.tag, err)));
                // Neither the password from the command line nor the administrator's may come back
                // in the error text. The emptiness test matters because every text contains the
                // empty string.
                QVERIFY2(!err.contains("segredo-na-linha")
                             && (split.password.isEmpty() || !err.contains(split.password)),
                         c.tag);
                // A refused command must not have made the folder.
                if (!pg)
                    QVERIFY2(!QFileInfo::exists(p.adminServer), c.tag);
            }

            // Taken: the user's password from RECALL_DB_PASSWORD, the
            // administrator's from PGPASSWORD or else from the password file.
            const auto fresh = testplant::named(backend);
            const Plant &p = *fresh;
            const auto split = splitServerPassword(p.adminServer);
            const QStringList where = pg ? QStringList{"--server", split.address} : QStringList{p.adminServer};
            QProcessEnvironment env = base;
            env.insert("RECALL_DB_PASSWORD", p.password);
            if (pg) {
                const QUrl url(p.adminServer);
                // A new name for each run, since m_tmp is shared by the whole class.
                const QString passFile =
                    m_tmp.filePath(QStringLiteral("pgpass%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
                QFile f(passFile);
                QVERIFY(f.open(QIODevice::WriteOnly));
                // The password file's fields are host, port, database, user and password; the star
                // stands for any database. Port 5432 is used when the address names none. User and
                // password go into one arg call, so a percent sign and digit in the user name
                // cannot be taken for the password's place.
                f.write(QStringLiteral("%1:%2:*:%3:%4\n")
                            .arg(url.host())
                            .arg(url.port(5432))
                            .arg(url.userName(), split.password)
                            .toUtf8());
                f.close();
                // libpq ignores a password file that its group or others can read.
                QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
                env.insert("PGPASSFILE", passFile);
            }
            QString err;
            // PGPASSWORD is not set yet, so on PostgreSQL this run can succeed only through the
            // password file.
            QCOMPARE(run(QStringList{"init"} + where + QStringList{"--user", p.user}, env, &err), 0);
            auto b = backendFor(p);
            openModule(*b, p, QStringLiteral("mod")); // the login's password is RECALL_DB_PASSWORD's
            removeConnection(QStringLiteral("mod"));
            // From here the variable supplies the password, which libpq prefers to the file, so
            // the second run covers the other way.
            if (pg)
                env.insert("PGPASSWORD", split.password);
            env.insert("RECALL_DB_PASSWORD", "outra-senha");
            // The usage is right, so the refusal is exit 1. Another user and password are given to
            // show that they are not taken over or printed.
            QCOMPARE(run(QStringList{"init"} + where + QStringList{"--user", "outro"}, env, &err), 1);
            QVERIFY2(err.contains("nada foi alterado"), qPrintable(err));
            QVERIFY(!err.contains("outra-senha"));

            // The mask covers the bits for owner, user, group and others, and the comparison is
            // exact, so one bit for group or others fails it. Qt reports the owner's rights again
            // as the user's because the test runs as the owner. The folder must come out as 0700
            // and its files as 0600.
            if (!pg) {
                // Private to its owner under the usual umask: the folder holds
                // the password hashes and every plant record.
                QCOMPARE(QFileInfo(p.adminServer).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner
                                                                              | QFile::ExeOwner | QFile::ReadUser
                                                                              | QFile::WriteUser | QFile::ExeUser);
                // Hidden files are included so that a leftover with a leading dot is also counted
                // and checked.
                const QFileInfoList files = QDir(p.adminServer).entryInfoList(QDir::Files | QDir::Hidden);
                QCOMPARE(files.size(), 5);
                for (const QFileInfo &f : files)
                    QVERIFY2((f.permissions() & 0x7777)
                                 == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                             qPrintable(f.fileName()));
            }
        });
    }

    void moduleCannotWritePlantTables_data() { testplant::addBackendRows(); }
    void moduleCannotWritePlantTables()
    {
        testplant::guarded([&] {
            QFETCH(QString, backend);
            const auto plant = testplant::create(backend);
            Plant &p = *plant;
            // One known row, so that an insert, an update and a delete would each leave a visible
            // trace.
            fill(p, {"INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Um')"});
            auto b = backendFor(p);
            QSqlDatabase db = openModule(*b, p, QStringLiteral("mod"));
            for (const char *sql :
                 {"INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social) VALUES (2, 'Dois')",
                  "UPDATE tulmo_fis.empresa SET razao_social = 'Mudou'", "DELETE FROM tulmo_fis.empresa",
                  "CREATE TABLE tulmo_pec.intrusa (x integer)", "DROP TABLE tulmo_pcp.quarteio"}) {
                // A new query for each statement, so the error of one does not touch the next. The
                // list covers changes to rows as well as to tables.
                QSqlQuery q(db);
                QVERIFY2(!q.exec(QString::fromLatin1(sql)), sql);
            }
            // Beyond the reported errors, the data itself must be unchanged: still one row, and
            // still the old name.
            QCOMPARE(scalar(db, "SELECT count(*) FROM tulmo_fis.empresa").toInt(), 1);
            QCOMPARE(scalar(db, "SELECT razao_social FROM tulmo_fis.empresa").toString(), QStringLiteral("Um"));
        });
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstBackends)
#include "tst_backends.moc"
