#include "session/ConnectionSettings.h"
#include "session/ModuleSettings.h"
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using recall::session::ConnectionSettings;
using recall::session::companyFromText;

class TstConnectionSettings : public QObject {
    Q_OBJECT
private slots:
    // The module settings file gives the application role's name and
    // password; RECALL_ROLE_PASSWORD, when set, comes before the file's
    // password; without a file the role is TULMO_USER with no password.
    void moduleSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("environment"); // null: not set
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("from the file") << QByteArray("[role]\nname=PAPEL_X\npassword=do-arquivo\n") << QByteArray()
                                       << "PAPEL_X" << "do-arquivo";
        QTest::newRow("environment first") << QByteArray("[role]\nname=PAPEL_X\npassword=do-arquivo\n")
                                           << QByteArray("do-ambiente") << "PAPEL_X" << "do-ambiente";
        QTest::newRow("no file") << QByteArray() << QByteArray() << "TULMO_USER" << "";
        QTest::newRow("no file, environment") << QByteArray() << QByteArray("do-ambiente") << "TULMO_USER"
                                              << "do-ambiente";
    }
    void moduleSettingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, environment);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("module.ini"));
        if (!file.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        const QByteArray savedPath = qgetenv("RECALL_MODULE_SETTINGS");
        const QByteArray savedPassword = qgetenv("RECALL_ROLE_PASSWORD");
        const bool hadPassword = qEnvironmentVariableIsSet("RECALL_ROLE_PASSWORD");
        auto restore = qScopeGuard([&] {
            qputenv("RECALL_MODULE_SETTINGS", savedPath);
            if (hadPassword)
                qputenv("RECALL_ROLE_PASSWORD", savedPassword);
            else
                qunsetenv("RECALL_ROLE_PASSWORD");
        });
        qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(path));
        if (environment.isNull())
            qunsetenv("RECALL_ROLE_PASSWORD");
        else
            qputenv("RECALL_ROLE_PASSWORD", environment);

        QCOMPARE(recall::session::moduleSettingsPath(), path);
        const recall::session::RoleSettings role = recall::session::roleSettings();
        QCOMPARE(role.name, name);
        QCOMPARE(role.password, password);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("present");

        QTest::newRow("crlf") << "SERVER NAME=/plant\r\nUSER NAME=ana\r\n" << "USER NAME" << "ana" << true;
        QTest::newRow("lone lf") << "SERVER NAME=/plant\nPASSWORD=x" << "PASSWORD" << "x" << true;
        QTest::newRow("lone cr") << "SERVER NAME=/plant\rPASSWORD=y" << "PASSWORD" << "y" << true;
        QTest::newRow("empty lines ignored") << "\r\n\r\nSERVER NAME=/p\n\n" << "SERVER NAME" << "/p" << true;
        QTest::newRow("lower-case name matches") << "server name=/plant" << "SERVER NAME" << "/plant" << true;
        QTest::newRow("blanks around = do not match")
            << "SERVER NAME = /plant" << "SERVER NAME" << "" << false;
        QTest::newRow("value keeps its blanks") << "PASSWORD= a b " << "PASSWORD" << " a b " << true;
        QTest::newRow("value keeps later =") << "PASSWORD=a=b=" << "PASSWORD" << "a=b=" << true;
        QTest::newRow("first line wins") << "USER NAME=first\nUSER NAME=second" << "USER NAME" << "first" << true;
        QTest::newRow("missing name is empty") << "SERVER NAME=/p" << "DEFAULT COMPANY" << "" << false;
        QTest::newRow("line without = ignored") << "garbage\nUSER NAME=u" << "USER NAME" << "u" << true;
        QTest::newRow("empty value present") << "DEFAULT COMPANY=" << "DEFAULT COMPANY" << "" << true;
        QTest::newRow("non-ascii value") << QString::fromUtf8("USER NAME=joão") << "USER NAME"
                                         << QString::fromUtf8("joão") << true;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(bool, present);
        const auto s = ConnectionSettings::parse(text);
        QCOMPARE(s.value(name), expected);
        QCOMPARE(s.contains(name), present);
    }

    void namedAccessors()
    {
        const auto s = ConnectionSettings::parse(
            "Server Name=postgresql://h/db\r\nuser name=u\r\nPassword=p\r\ndefault company=7");
        QCOMPARE(s.serverName(), QStringLiteral("postgresql://h/db"));
        QCOMPARE(s.userName(), QStringLiteral("u"));
        QCOMPARE(s.password(), QStringLiteral("p"));
        QCOMPARE(s.defaultCompany(), QStringLiteral("7"));
    }

    void company_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "pt_BR" << "12" << 12.0;
        QTest::newRow("regional decimal comma") << "pt_BR" << "12,5" << 12.5;
        QTest::newRow("empty") << "pt_BR" << "" << 0.0;
        QTest::newRow("garbage") << "pt_BR" << "doze" << 0.0;
        QTest::newRow("trailing garbage") << "pt_BR" << "12x" << 0.0;
        QTest::newRow("c locale point") << "C" << "3.5" << 3.5;
    }
    void company()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, expected);
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const double got = companyFromText(text);
        QLocale::setDefault(saved);
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TstConnectionSettings)
#include "tst_connectionsettings.moc"
