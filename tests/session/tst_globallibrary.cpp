// The data module's session on both backends: after-connect step, company
// switch, server queries and refusals, through real plant databases.
#include "tests/common/TestPlant.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "files/Inputs.h"
#include <QScopeGuard>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using recall::session::GlobalLibrary;
using recall::session::SessionError;

// Opens GlobalLibrary on newly created plant databases and checks company switching, logo reading,
// refused logins and the protection of files the session reads. The usual path is
// testplant::create, then plant->configure to fill in login and company, then open(), then the
// getters. Settings meant to break a login are changed between configure and open. Environment
// variables and the session's input list belong to the whole process, so the tests that change
// them put them back through scope guards, even when a check returns early.
class TstGlobalLibrary : public QObject {
    Q_OBJECT

    static QByteArray bmp(int w, int h)
    {
        // A new QImage has uninitialised pixels; the fill gives the encoded bytes a fixed content.
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "BMP");
        return bytes;
    }

    // Writes bytes as a binary literal in the backend's own SQL: the two bytes 42 4D become
    // '\x424d'::bytea on PostgreSQL and X'424d' on SQLite. Only hex digits land between the
    // quotes, so nothing needs escaping.
    static QString hex(const QByteArray &b, bool pg)
    {
        return pg ? QStringLiteral("'\\x%1'::bytea").arg(QString::fromLatin1(b.toHex()))
                  : QStringLiteral("X'%1'").arg(QString::fromLatin1(b.toHex()));
    }

private slots:
    void afterConnectCompany_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("expected");
        for (const char *b : {"sqlite", "postgres"}) {
            // Three rows per backend: "7" must give company 7, while an empty or non-numeric
            // default must still open, with company 0.
            QTest::addRow("%s number", b) << b << "7" << 7;
            QTest::addRow("%s empty", b) << b << "" << 0;
            QTest::addRow("%s not a number", b) << b << "sete" << 0;
        }
    }
    void afterConnectCompany()
    {
        QFETCH(QString, backend);
        QFETCH(QString, company);
        QFETCH(int, expected);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        GlobalLibrary lib;
        plant->configure(lib, company);
        lib.open();
        QVERIFY(lib.isOpen());
        QCOMPARE(lib.getEmpresaCorrente(), expected);
        lib.setEmpresa(12);
        QCOMPARE(lib.getEmpresaCorrente(), 12);
        // The server clock is read from the server and is a sane "now".
        const QDateTime server = lib.getDataHoraServidor();
        // secsTo is negative when the server clock is ahead, so qAbs applies the five-minute
        // allowance in both directions.
        QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime())) < 300);
    }

    void logo_data() { testplant::addBackendRows(); }
    void logo()
    {
        QFETCH(QString, backend);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        const bool pg = backend == QLatin1String("postgres");
        plant->exec({
            "INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social, logotipo) VALUES (1, 'Com logo', "
                + hex(bmp(40, 20), pg) + ")",
            "INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social) VALUES (2, 'Sem logo')",
            "INSERT INTO tulmo_fis.empresa (codigo_empresa, razao_social, logotipo) VALUES (3, 'Ilegível', "
                + hex("not a bitmap at all", pg) + ")",
        });
        GlobalLibrary lib;
        plant->configure(lib, "1");
        lib.open();
        const QImage logo = lib.getLogotipoEmpresa();
        QCOMPARE(logo.size(), QSize(40, 20));
        // Company 1's image was read just before, so a logo carried over from the previous company
        // would fail here.
        for (double company : {2.0, 3.0, 99.0}) { // null, unreadable, no row
            lib.setEmpresa(company);
            QVERIFY2(lib.getLogotipoEmpresa().isNull(), qPrintable(QString::number(company)));
        }
        lib.close();
        QVERIFY(lib.getLogotipoEmpresa().isNull()); // no connection: still no throw
    }

    void refusals_data() { testplant::addBackendRows(); }
    void refusals()
    {
        QFETCH(QString, backend);
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        GlobalLibrary lib;
        plant->configure(lib, "1");
        // Replaces the password set by configure. The text is distinctive, so finding it in the
        // message can only mean the password was echoed.
        lib.setPassword(QStringLiteral("senha-errada-123"));
        try {
            lib.open();
            QFAIL("a wrong password was accepted");
        } catch (const SessionError &e) {
            QVERIFY2(!e.message().contains("senha-errada-123"), qPrintable(e.message()));
        }
        QVERIFY(!lib.isOpen());

        // With the password right again, the unknown user name alone must cause the second
        // refusal.
        lib.setPassword(plant->password);
        lib.setUserName(QStringLiteral("ninguem"));
        QVERIFY_THROWS_EXCEPTION(SessionError, lib.open());

        // The module stays usable: the right login then opens.
        lib.setUserName(plant->user);
        // The same object has now failed to open twice, so this shows that a refused login leaves
        // nothing behind that blocks a later one.
        lib.open();
        QVERIFY(lib.isOpen());
        QCOMPARE(lib.getEmpresaCorrente(), 1);
    }

    void wrongRolePasswordRefused()
    {
        // PostgreSQL has no role passwords (membership stands in for it).
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create("sqlite"));
        qputenv("RECALL_ROLE_PASSWORD", "papel-errado");
        // Covers the early return of a failing check. On the normal path the guard is dismissed
        // below and the variable is put back by hand, because the second open needs the right
        // value before the test ends.
        auto restore = qScopeGuard([] { qputenv("RECALL_ROLE_PASSWORD", testplant::rolePassword().toUtf8()); });
        GlobalLibrary lib;
        plant->configure(lib, "1");
        try {
            lib.open();
            QFAIL("a wrong role password was accepted");
        } catch (const SessionError &e) {
            QVERIFY2(!e.message().contains("papel-errado"), qPrintable(e.message()));
        }
        QVERIFY(!lib.isOpen());
        restore.dismiss();
        qputenv("RECALL_ROLE_PASSWORD", testplant::rolePassword().toUtf8());
        // There is no second configure here, so open() itself has to pick up the corrected role
        // password.
        lib.open();
        QVERIFY(lib.isOpen());
    }

    // Once open, the files the session reads are off limits to every output
    // a window writes: the plant's folder, the server's password file (on
    // both backends) and the connection settings file its host named.
    void openProtectsWhatItReads_data() { testplant::addBackendRows(); }
    void openProtectsWhatItReads()
    {
        QFETCH(QString, backend);
        QTemporaryDir dir;
        const QString pgpass = dir.filePath(QStringLiteral("pgpass"));
        QFile pass(pgpass);
        QVERIFY(pass.open(QIODevice::WriteOnly));
        // libpq ignores a password file that group or others can read, so the file is limited to
        // its owner.
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        pass.close();
        const QString hostFile = dir.filePath(QStringLiteral("conexao.txt"));
        QFile host(hostFile);
        QVERIFY(host.open(QIODevice::WriteOnly));
        host.write("SERVER NAME=x\r\n");
        host.close();
        // A null result means the variable was unset, which the guard tells apart from set but
        // empty.
        const QByteArray savedPgpass = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", QFile::encodeName(pgpass));
        qputenv("RECALL_CONNECTION_SETTINGS", QFile::encodeName(hostFile));
        // Declared after dir, so it runs before the folder is deleted and the variables never name
        // a missing path.
        const auto restore = qScopeGuard([&] {
            if (savedPgpass.isNull())
                qunsetenv("PGPASSFILE");
            else
                qputenv("PGPASSFILE", savedPgpass);
            qunsetenv("RECALL_CONNECTION_SETTINGS");
            // Empties the process-wide list, so paths protected here are not refused in later
            // tests.
            recall::files::setSessionInputs({});
        });
        std::unique_ptr<testplant::Plant> plant;
        QVERIFY_THROWS_NO_EXCEPTION(plant = testplant::create(backend));
        GlobalLibrary lib;
        plant->configure(lib, QStringLiteral("1"));
        lib.open();
        const bool pg = backend == QLatin1String("postgres");
        QList<std::pair<QString, QString>> refused{
            {pgpass, QStringLiteral("senhas do PostgreSQL")}, // on either backend: the user's other logins
            {hostFile, QStringLiteral("configurações de conexão")},
        };
        // Only on SQLite is adminServer a folder. The target does not exist yet, so the refusal
        // must cover new files in the folder as well as the database files.
        if (!pg)
            refused.append({plant->adminServer + QStringLiteral("/nova.pdf"), QStringLiteral("banco da planta")});
        for (const auto &[target, says] : refused) {
            QString error;
            // The callback would write its one byte successfully, so a false result has to come
            // from writeWhole itself. The error must name both the target and the reason.
            const bool written = recall::files::writeWhole(
                target, [](recall::files::StagedFile &f, QString *) { return f.device()->write("x") == 1; }, &error);
            QVERIFY2(!written && error.contains(target) && error.contains(says), qPrintable(target + ": " + error));
        }
        QVERIFY(!QFileInfo::exists(plant->adminServer + QStringLiteral("/nova.pdf")));
        QCOMPARE(QFileInfo(pgpass).size(), 0);
        // "SERVER NAME=x" is 13 bytes and the CR LF makes 15, so the host's file is neither
        // truncated nor overwritten with the single byte.
        QCOMPARE(QFileInfo(hostFile).size(), 15);
    }

    // Needs no plant: the user name is filled in so that the server is what is missing, and the
    // refusal must name the settings key the user has to supply.
    void missingServerName()
    {
        GlobalLibrary lib;
        lib.setUserName("x");
        try {
            lib.open();
            QFAIL("opened without a server");
        } catch (const SessionError &e) {
            QVERIFY2(e.message().contains("SERVER NAME"), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TstGlobalLibrary)
#include "tst_globallibrary.moc"
