/*
 * Checks how connection settings, module settings, company numbers and day counts are read from
 * text, files and the environment, with good input and with input that must be refused. QtTest
 * pairs a slot with the slot of the same name ending in _data: the data slot fills a table, and
 * the test slot runs once for each row. Files are made in a temporary folder that lasts for one
 * row. Environment variables, the time zone and the default locale belong to the whole process, so
 * a row that changes them can affect later ones. Refusals arrive as SessionError and are
 * recognised by a fragment of the message.
 */
#include "session/CompanyCode.h"
#include "session/ConnectionSettings.h"
#include "session/DayCount.h"
#include "session/ModuleSettings.h"
#include "session/SessionError.h"
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using recall::session::companyFromText;
using recall::session::ConnectionSettings;
using recall::session::SessionError;

// QtTest finds the tests through the meta-object, so a test has to be a private slot. A method
// declared outside that section would compile but not run.
class TstConnectionSettings : public QObject {
    Q_OBJECT
private slots:
    // The module settings file gives the application role's name and
    // password; RECALL_ROLE_PASSWORD, when set, comes before the file's
    // password; a file that sets nothing leaves TULMO_USER with no password.
    void roleFromFileAndEnvironment_data()
    {
        // QFETCH looks a column up by its name and checks its type, so a column renamed or retyped
        // here must change in the test slot too.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("environment"); // null: not set
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("from the file") << QByteArray("[role]\nname=PAPEL_X\npassword=do-arquivo\n") << QByteArray()
                                       << "PAPEL_X"
                                       << "do-arquivo";
        QTest::newRow("environment first")
            << QByteArray("[role]\nname=PAPEL_X\npassword=do-arquivo\n") << QByteArray("do-ambiente") << "PAPEL_X"
            << "do-ambiente";
        // QByteArray("") is empty but not null, so this row still creates a file, one of zero
        // bytes. The name then comes from the built-in default.
        QTest::newRow("empty file") << QByteArray("") << QByteArray() << "TULMO_USER"
                                    << "";
        QTest::newRow("empty file, environment") << QByteArray("") << QByteArray("do-ambiente") << "TULMO_USER"
                                                 << "do-ambiente";
    }
    void roleFromFileAndEnvironment()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, environment);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("module.ini"));
        // The inner block closes f, and so flushes it, before roleSettings reads the file.
        if (!file.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        const QByteArray savedPath = qgetenv("RECALL_MODULE_SETTINGS");
        const QByteArray savedPassword = qgetenv("RECALL_ROLE_PASSWORD");
        // Asked separately so that a variable set to an empty text can be told from one not set at
        // all; the guard below needs to know which state to bring back.
        const bool hadPassword = qEnvironmentVariableIsSet("RECALL_ROLE_PASSWORD");
        // QCOMPARE and QVERIFY return from the slot when they fail, so cleanup written at the end
        // would be skipped. The guard runs on each way out. It captures by reference, so the saved
        // values must be declared before it.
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

        // The path is checked first: if the wrong file were chosen, the name and password compared
        // below would mislead.
        QCOMPARE(recall::session::moduleSettingsPath(), path);
        const recall::session::RoleSettings role = recall::session::roleSettings();
        QCOMPARE(role.name, name);
        QCOMPARE(role.password, password);
    }

    // Without RECALL_MODULE_SETTINGS the first module.ini of the XDG
    // configuration folders is read whole: the user's own, then each system
    // folder in XDG_CONFIG_DIRS order. A dangling link in the user's folder
    // stays the user's file (reported when read), not a pass to the system's.
    void settingsFileFollowsXdgOrder_data()
    {
        // An entry is a folder name, with "-dangling" added when module.ini is to be a link to
        // nothing. Each real file holds "pw-" and its folder's name, so the password shows which
        // file was read.
        QTest::addColumn<QStringList>("present"); // folders holding recall/module.ini
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("password"); // read from the chosen file; "" for none
        QTest::newRow("user and system") << QStringList{"user", "sys1", "sys2"} << "user"
                                         << "pw-user";
        QTest::newRow("system only") << QStringList{"sys1", "sys2"} << "sys1"
                                     << "pw-sys1";
        QTest::newRow("second system folder") << QStringList{"sys2"} << "sys2"
                                              << "pw-sys2";
        // With no file anywhere the user's path is still the answer, and reading it gives an empty
        // password without an error. A missing file named by RECALL_MODULE_SETTINGS is refused
        // instead, as moduleSettingsFile checks.
        QTest::newRow("none: the user's path") << QStringList{} << "user"
                                               << "";
        // "<error>" is no password but a mark that reading must throw. sys1 holds a good file
        // here, so a lookup that skipped the broken link would return "pw-sys1" and fail the row.
        QTest::newRow("dangling user link") << QStringList{"user-dangling", "sys1"} << "user"
                                            << "<error>";
    }
    void settingsFileFollowsXdgOrder()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, chosen);
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QStringList vars{"RECALL_MODULE_SETTINGS", "RECALL_ROLE_PASSWORD", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
        // An empty optional stands for a variable that was not set, so the guard can unset it
        // again rather than leave it set to nothing. Entries are in the same order as vars, which
        // the guard relies on when it indexes both.
        QList<std::optional<QByteArray>> saved;
        for (const QString &v : vars)
            saved << (qEnvironmentVariableIsSet(qPrintable(v)) ? std::optional(qgetenv(qPrintable(v))) : std::nullopt);
        auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < vars.size(); ++i)
                saved[i] ? qputenv(qPrintable(vars[i]), *saved[i]) : qunsetenv(qPrintable(vars[i]));
        });
        // Values inherited from the shell that runs the test are cleared, so that the outcome
        // depends on the folders alone.
        qunsetenv("RECALL_MODULE_SETTINGS");
        qunsetenv("RECALL_ROLE_PASSWORD");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("user"))));
        // XDG_CONFIG_DIRS is a list separated by colons, the first folder having precedence; sys1
        // must therefore stay ahead of sys2 for the expected rows to hold.
        qputenv("XDG_CONFIG_DIRS",
                QFile::encodeName(dir.filePath(QStringLiteral("sys1")) + u':' + dir.filePath(QStringLiteral("sys2"))));
        for (const QString &folder : present) {
            // Takes what stands before the first dash: "user-dangling" gives "user", while "sys1"
            // has no dash and comes back whole.
            const QString name = folder.section(u'-', 0, 0);
            QVERIFY(QDir(dir.path()).mkpath(name + QStringLiteral("/recall")));
            const QString file = dir.filePath(name + QStringLiteral("/recall/module.ini"));
            if (folder.endsWith(QStringLiteral("-dangling"))) {
                // Nothing creates "nowhere", so the link itself exists but cannot be opened.
                // QFile::exists follows links and reports false for it, so a lookup built on that
                // call alone would miss the user's file.
                QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), file));
                continue;
            }
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[role]\npassword=pw-" + name.toUtf8() + "\n");
        }

        // This holds for the dangling row as well: the path is chosen without an error, and only
        // reading it fails.
        QCOMPARE(recall::session::moduleSettingsPath(), dir.filePath(chosen + QStringLiteral("/recall/module.ini")));
        // Both outcomes are covered. If the dangling row did not throw, its password would be
        // compared with "<error>" and fail; if another row threw, the check in the handler would
        // fail and show the message.
        try {
            QCOMPARE(recall::session::moduleSettings().rolePassword, password);
        } catch (const SessionError &e) {
            QVERIFY2(password == QStringLiteral("<error>"), qPrintable(e.message()));
        }
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Needed because value() gives an empty text both for a missing name and for a name with
        // nothing after the "="; only contains() tells them apart.
        QTest::addColumn<bool>("present");

        // The carriage return must go with the line end. Splitting at the line feed alone would
        // leave "ana\r" as the user name.
        QTest::newRow("crlf") << "SERVER NAME=/plant\r\nUSER NAME=ana\r\n"
                              << "USER NAME"
                              << "ana" << true;
        QTest::newRow("lone lf") << "SERVER NAME=/plant\nPASSWORD=x"
                                 << "PASSWORD"
                                 << "x" << true;
        QTest::newRow("lone cr") << "SERVER NAME=/plant\rPASSWORD=y"
                                 << "PASSWORD"
                                 << "y" << true;
        QTest::newRow("empty lines ignored") << "\r\n\r\nSERVER NAME=/p\n\n"
                                             << "SERVER NAME"
                                             << "/p" << true;
        QTest::newRow("lower-case name matches") << "server name=/plant"
                                                 << "SERVER NAME"
                                                 << "/plant" << true;
        // Nothing is trimmed, so the name on this line is "SERVER NAME " with its last blank,
        // which is a different name from the one asked for.
        QTest::newRow("blanks around = do not match") << "SERVER NAME = /plant"
                                                      << "SERVER NAME"
                                                      << "" << false;
        // Blanks may be part of a password, so the value is taken exactly as it stands after the
        // "=".
        QTest::newRow("value keeps its blanks") << "PASSWORD= a b "
                                                << "PASSWORD"
                                                << " a b " << true;
        // Only the first "=" divides the line: "PASSWORD=a=b=" gives the name "PASSWORD" and the
        // value "a=b=".
        QTest::newRow("value keeps later =") << "PASSWORD=a=b="
                                             << "PASSWORD"
                                             << "a=b=" << true;
        // A repeated name does not replace the earlier value, so filling a map by plain assignment
        // would break this row.
        QTest::newRow("first line wins") << "USER NAME=first\nUSER NAME=second"
                                         << "USER NAME"
                                         << "first" << true;
        QTest::newRow("missing name is empty") << "SERVER NAME=/p"
                                               << "DEFAULT COMPANY"
                                               << "" << false;
        QTest::newRow("line without = ignored") << "garbage\nUSER NAME=u"
                                                << "USER NAME"
                                                << "u" << true;
        // The counterpart of the missing name above: the same empty value, but contains() must be
        // true.
        QTest::newRow("empty value present") << "DEFAULT COMPANY="
                                             << "DEFAULT COMPANY"
                                             << "" << true;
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

    // Mixed-case names show that the accessors ignore case as value() does, and the last line has
    // no line end. The company comes back as text; turning it into a number is left to
    // companyFromText.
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
        QTest::newRow("plain") << "pt_BR"
                               << "12" << 12.0;
        QTest::newRow("regional decimal comma") << "pt_BR"
                                                << "12,5" << 12.5;
        // Empty text and text that is no number both give 0 rather than an error, so a caller
        // cannot tell them from a typed "0".
        QTest::newRow("empty") << "pt_BR"
                               << "" << 0.0;
        QTest::newRow("garbage") << "pt_BR"
                                 << "doze" << 0.0;
        // The whole text has to be a number; the leading 12 is not taken on its own.
        QTest::newRow("trailing garbage") << "pt_BR"
                                          << "12x" << 0.0;
        QTest::newRow("c locale point") << "C"
                                        << "3.5" << 3.5;
        // Grouping makes it no number: "1.000" is not one thousand.
        QTest::newRow("pt_BR grouping") << "pt_BR"
                                        << "1.000" << 0.0;
        QTest::newRow("c locale grouping") << "C"
                                           << "1,000" << 0.0;
        // Out of range stays out of range, for the company switch to refuse.
        QTest::newRow("beyond 32 bits") << "pt_BR"
                                        << "4294967296" << 4294967296.0;
        QTest::newRow("huge") << "C"
                              << "1e308" << 1e308;
        // Overflow gives infinity, not the 0 used for garbage. companyCode then refuses it, as its
        // "inf" row checks, whereas 0 would pass as an ordinary number.
        QTest::newRow("beyond double") << "pt_BR"
                                       << "1e400" << std::numeric_limits<double>::infinity();
    }
    void company()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, expected);
        // companyFromText is given no locale, so the test steers it through the process default. A
        // default-constructed QLocale holds the current default and must be taken before the
        // change.
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const double got = companyFromText(text);
        // Put back before the comparison, since a failing QCOMPARE returns at once and would leave
        // the row's locale to later tests.
        QLocale::setDefault(saved);
        QCOMPARE(got, expected);
    }

    // Nothing out of the 32-bit range or not finite names a company; a
    // fraction rounds half away from zero as it always did.
    void companyCodeRange_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("valid");
        // Only compared when valid is true; the 0 in the refused rows is a filler.
        QTest::addColumn<int>("code");
        QTest::newRow("2^32") << 4294967296.0 << false << 0;
        QTest::newRow("2^31") << 2147483648.0 << false << 0;
        QTest::newRow("1e308") << 1e308 << false << 0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << 0;
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << false << 0;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << false << 0;
        QTest::newRow("-2^31-1") << -2147483649.0 << false << 0;
        // The limits are those of a signed 32-bit integer: 2147483647 is accepted and 2147483648,
        // one more, is refused. A double holds both exactly, so the edge is sharp.
        QTest::newRow("largest") << 2147483647.0 << true << 2147483647;
        // The cast gives the value the type int, which QtTest requires to match the column; the
        // literal alone would have a wider type.
        QTest::newRow("smallest") << -2147483648.0 << true << int(-2147483648LL);
        QTest::newRow("half up") << 1.5 << true << 2;
        // -2.5 tells the rounding rules apart: away from zero gives -3, while rounding halves to
        // even or upwards would give -2.
        QTest::newRow("half away from zero") << -2.5 << true << -3;
    }
    void companyCodeRange()
    {
        QFETCH(double, value);
        QFETCH(bool, valid);
        QFETCH(int, code);
        const auto got = recall::session::companyCode(value);
        QCOMPARE(got.has_value(), valid);
        // A refused value gives an empty optional, which must not be dereferenced.
        if (valid)
            QCOMPARE(*got, code);
    }

    // --empresa of recall-host and recall-report: plain whole numbers only.
    void companyArgument_data()
    {
        // Stricter than companyFromText: bad text gives no value at all instead of 0, so a
        // mistyped argument cannot turn into company 0.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("code");
        QTest::newRow("plain") << "12" << true << 12;
        QTest::newRow("signed") << "-3" << true << -3;
        QTest::newRow("plus") << "+7" << true << 7;
        // A fraction made of zero is still a whole number and passes. "12.5" is refused rather
        // than rounded, unlike in companyCode, and "1." is refused because no digit follows the
        // point.
        QTest::newRow("point zero") << "12.0" << true << 12;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("hexadecimal") << "0x10" << false << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("fraction") << "12.5" << false << 0;
        QTest::newRow("2^31") << "2147483648" << false << 0;
        QTest::newRow("2^32") << "4294967296" << false << 0;
        // Too large even for 64 bits, so the parser must notice the overflow itself and not wrap
        // round to a number that looks valid.
        QTest::newRow("many digits") << "99999999999999999999999" << false << 0;
        QTest::newRow("inf") << "inf" << false << 0;
        QTest::newRow("nan") << "nan" << false << 0;
        QTest::newRow("leading blank") << " 12" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("grouping") << "1,000" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("point alone") << "1." << false << 0;
    }
    void companyArgument()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, code);
        // The string_view passed below owns nothing, so the bytes are kept in a named variable
        // that outlives the call.
        const QByteArray bytes = text.toUtf8();
        const auto got = recall::session::parseCompanyArgument(std::string_view(bytes.constData(), bytes.size()));
        QCOMPARE(got.has_value(), valid);
        if (valid)
            QCOMPARE(*got, code);
    }

    // The host's text: UTF-8 when it is valid UTF-8, else Windows-1252.
    void hostTextDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QByteArray("USER NAME=ana") << "USER NAME=ana";
        QTest::newRow("utf-8") << QByteArray("PASSWORD=a\xc3\xa7\xc3\xa3o") << QString::fromUtf8("PASSWORD=ação");
        // Byte E7 opens a three-byte sequence in UTF-8, but E3 cannot continue one. The text is
        // therefore not valid UTF-8 and is read as Windows-1252, where the two bytes are ç and ã.
        QTest::newRow("latin-1 bytes") << QByteArray("PASSWORD=a\xe7\xe3o") << QString::fromUtf8("PASSWORD=ação");
        // These bytes separate Windows-1252 from Latin-1, which has control characters in their
        // place.
        QTest::newRow("cp1252 euro and quotes")
            << QByteArray("PASSWORD=\x80\x93\x94") << QString::fromUtf8("PASSWORD=€“”");
        // Windows-1252 assigns no character to 81, so the byte is kept as the code point of the
        // same number instead of being dropped or replaced.
        QTest::newRow("cp1252 undefined byte") << QByteArray("X=\x81") << QString::fromUtf8("X=\u0081");
        // The choice is made for the whole text. C3 A7 alone would be a UTF-8 ç, but the stray E7
        // after it spoils the text, so each byte is read by itself: Ã, § and ç.
        QTest::newRow("mixed is not utf-8") << QByteArray("X=\xc3\xa7\xe7") << QString::fromUtf8("X=Ã§ç");
    }
    void hostTextDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(recall::session::decodeHostText(bytes), expected);
        // Decodes the same bytes through the public entry point, to show that it uses the same
        // rule. The expected line is cut at "=" into the name to ask for and the value to find.
        QCOMPARE(ConnectionSettings::fromHostText(bytes.constData()).value(expected.section('=', 0, 0)),
                 expected.section('=', 1));
    }

    void hostTextSizeLimit()
    {
        QByteArray text = "USER NAME=ana\r\nPASSWORD=";
        // Fills the password until the text is exactly kMaxBytes long. That length must still be
        // accepted; the single byte added below is what goes over.
        text.append(ConnectionSettings::kMaxBytes - text.size(), 'x');
        QCOMPARE(ConnectionSettings::fromHostText(text.constData()).userName(), QStringLiteral("ana"));
        text.append('x');
        QVERIFY_THROWS_EXCEPTION(SessionError, ConnectionSettings::fromHostText(text.constData()));
        // The macro above checks only the type of the exception, so the call is made again to look
        // at its message.
        try {
            ConnectionSettings::fromHostText(text.constData());
        } catch (const SessionError &e) {
            QVERIFY2(e.message().contains("64 KB"), qPrintable(e.message()));
        }
    }

    // recall-report's --settings file: regular, at most 64 KB, decoded as
    // the host's text; never blocks on a FIFO or reads a device forever.
    void settingsFile_data()
    {
        QTest::addColumn<QString>("kind");
        // Holds a piece of the expected message, not the whole of it, so the wording around it may
        // change freely.
        QTest::addColumn<QString>("refusal"); // empty: read
        QTest::newRow("latin-1 file") << "latin1"
                                      << "";
        QTest::newRow("device") << "device"
                                << "não é um arquivo comum";
        QTest::newRow("fifo") << "fifo"
                              << "não é um arquivo comum";
        QTest::newRow("folder") << "folder"
                                << "não é um arquivo comum";
        QTest::newRow("too big") << "big"
                                 << "64 KB";
        QTest::newRow("missing") << "missing"
                                 << "não existe";
    }
    void settingsFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QString path = dir.filePath("connection.txt");
        if (kind == "latin1" || kind == "big") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The byte E3 followed by "o" is not valid UTF-8, so "joão" comes out right only if
            // the file is decoded as the host's text is.
            f.write("USER NAME=jo\xe3o\r\n");
            // The line already written plus kMaxBytes more goes over the limit. The filler is
            // empty lines, which the parser ignores, so size is the only ground for refusing this
            // file.
            if (kind == "big")
                f.write(QByteArray(ConnectionSettings::kMaxBytes, '\n'));
        } else if (kind == "device") {
            path = "/dev/zero";
        } else if (kind == "fifo") {
            // Nobody opens the other end, so a plain blocking open for reading would hang the test
            // here instead of failing it.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
        try {
            const auto s = ConnectionSettings::readFile(path);
            // Reaching this line in a row that expects a refusal means nothing was thrown, and
            // that must count as a failure.
            QVERIFY2(refusal.isEmpty(), "read what should be refused");
            QCOMPARE(s.userName(), QString::fromUtf8("joão"));
        } catch (const SessionError &e) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    // The module settings file: values as written; a file that is there but
    // cannot be read, or that was named and is not there, is said to be so,
    // never taken as "nothing configured"; one that another user could
    // change (it holds the role password) is refused, as ssh refuses its own.
    void moduleSettingsFile_data()
    {
        // "<folder>", "<fifo>", "<missing>" make no file; "<unreadable>",
        // "<mode NNNN>" and "<owner>" one of their own.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("password");
        // In seconds. 300 is the value when the file sets none. Rows with a refusal carry 0, which
        // is not compared because reading throws first.
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("refusal");
        // QSettings reads an unquoted comma in an INI value as a list separator, which would break
        // up such a password; here it must come back whole.
        QTest::newRow("comma in password") << QByteArray("[role]\npassword=ab,cd\n") << "ab,cd" << 300 << "";
        // Blanks around the name and the value are dropped, while the one after the comma stays.
        // This differs from ConnectionSettings::parse, which trims nothing.
        QTest::newRow("blanks around") << QByteArray("[role]\r\npassword = ab, cd \r\n") << "ab, cd" << 300 << "";
        // Quotes keep the outer blanks, and a backslash before a quote gives the quote itself: the
        // file's " a,\"b " is read as a blank, a,"b and a blank.
        QTest::newRow("quoted") << QByteArray("[role]\npassword=\" a,\\\"b \"\n") << " a,\"b " << 300 << "";
        QTest::newRow("other section ignored")
            << QByteArray("[other]\npassword=no\n[role]\nname=R\npassword=yes\n") << "yes" << 300 << "";
        // A semicolon starts a comment at the beginning of a line but is an ordinary character
        // inside a value, so "p;q" is not cut short.
        QTest::newRow("comment") << QByteArray("; note\n[role]\npassword=p;q\n") << "p;q" << 300 << "";
        QTest::newRow("time limit") << QByteArray("[session]\nstatement_timeout=12\n") << "" << 12 << "";
        QTest::newRow("bad time limit") << QByteArray("[session]\nstatement_timeout=0\n") << "" << 0
                                        << "statement_timeout";
        // The number must fill the whole value; "5m" is not taken as 5. The message names the key,
        // so the reader knows which line to correct.
        QTest::newRow("time limit not a number")
            << QByteArray("[session]\nstatement_timeout=5m\n") << "" << 0 << "statement_timeout";
        QTest::newRow("folder in its place") << QByteArray("<folder>") << "" << 0 << "não é um arquivo comum";
        QTest::newRow("fifo in its place") << QByteArray("<fifo>") << "" << 0 << "não é um arquivo comum";
        QTest::newRow("named and missing") << QByteArray("<missing>") << "" << 0 << "não existe";
        QTest::newRow("writable by others") << QByteArray("<mode 0666>") << "" << 0 << "permissões 0666";
        QTest::newRow("writable by the group") << QByteArray("<mode 0660>") << "" << 0 << "permissões 0660";
        // Being readable by others is no ground for refusal, only being writable by them. The
        // password "x" comes from the stock content that the test writes for these marker rows.
        QTest::newRow("readable by all, written by its owner") << QByteArray("<mode 0644>") << "x" << 300 << "";
        if (geteuid() == 0) // only root gives a file away
            QTest::newRow("another user's") << QByteArray("<owner>") << "" << 0 << "pertence a outro usuário";
        if (geteuid() != 0) // root reads anything
            QTest::newRow("unreadable") << QByteArray("<unreadable>") << "" << 0 << "não pode ser lido";
    }
    void moduleSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        QFETCH(int, timeout);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("module.ini");
        if (content == "<folder>") {
            QVERIFY(QDir().mkpath(path));
        } else if (content == "<fifo>") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (content != "<missing>") {
            // A marker begins with "<", while the literal contents in the table begin with "[" or
            // ";", so the first character is enough to tell them apart.
            const bool own = content.startsWith('<');
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(own ? QByteArray("[role]\npassword=x\n") : content);
            // Closed here so that the content is on disk before the mode or owner changes and
            // before moduleSettings opens the file.
            f.close();
            const QByteArray encoded = QFile::encodeName(path);
            // WriteOwner alone leaves the file with no read permission. For "<mode 0666>" the four
            // characters from position 6 are "0666", read in base 8. The mode is set by chmod
            // because, unlike the mode given at creation, it is not reduced by the umask.
            if (content == "<unreadable>")
                QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
            else if (content.startsWith("<mode "))
                QCOMPARE(::chmod(encoded.constData(), mode_t(content.mid(6, 4).toUInt(nullptr, 8))), 0);
            else if (content == "<owner>")
                QCOMPARE(::chown(encoded.constData(), 65534, 65534), 0); // nobody
        }
        qputenv("RECALL_MODULE_SETTINGS", QFile::encodeName(path));
        // The file is to be the only source of the password in these rows.
        qunsetenv("RECALL_ROLE_PASSWORD");
        try {
            const auto s = recall::session::moduleSettings();
            QVERIFY2(refusal.isEmpty(), "read what should be refused");
            QCOMPARE(s.rolePassword, password);
            QCOMPARE(s.statementTimeoutSeconds, timeout);
        } catch (const SessionError &e) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        }
        qunsetenv("RECALL_MODULE_SETTINGS");
    }

    // The day count follows the calendar and the wall clock in every zone:
    // no local mean time of 1899, no summer time.
    void dayCountIgnoresZoneHistory_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<double>("expected");
        const QDateTime lastSecond(QDate(2024, 3, 1), QTime(23, 59, 59));
        // Day 0 is 30 December 1899, which makes 1 March 2024 day 45352. The time is the part of
        // the day gone by on the clock: 23:59:59 is 86399 of 86400 seconds.
        const double lastSecondCount = 45352.0 + 86399.0 / 86400.0;
        for (const char *zone : {"America/Sao_Paulo", "America/Cuiaba", "Asia/Kolkata", "UTC"})
            QTest::addRow("%s before midnight", zone) << QByteArray(zone) << lastSecond << lastSecondCount;
        // Brazil kept summer time in January 2018.
        QTest::newRow("summer time") << QByteArray("America/Sao_Paulo") << QDateTime(QDate(2018, 1, 15), QTime(12, 0))
                                     << 43115.5;
        // Six in the morning of day 0 is a quarter of a day. Counting elapsed time through UTC
        // would bring in the zone's offset of 1899, which is not today's.
        QTest::newRow("epoch") << QByteArray("Asia/Kolkata") << QDateTime(QDate(1899, 12, 30), QTime(6, 0)) << 0.25;
    }
    void dayCountIgnoresZoneHistory()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, at);
        QFETCH(double, expected);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library keeps the zone it last worked out, so it has to be told to read TZ again
        // after the change.
        tzset();
        // The row's value was made in the data slot, under the zone in force then. Building it
        // again from its date and time keeps the clock reading and places it in the zone under
        // test.
        const QDateTime local(at.date(), at.time()); // local time in `zone`
        const double got = recall::session::dayCountSince1899(local);
        qputenv("TZ", saved);
        tzset();
        // One second is about 0.0000116 of a day, far more than the margin, so an error of a
        // single second fails while floating-point noise passes.
        QVERIFY2(std::abs(got - expected) < 1e-9, qPrintable(QString::number(got, 'f', 9)));
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstConnectionSettings)
#include "tst_connectionsettings.moc"
