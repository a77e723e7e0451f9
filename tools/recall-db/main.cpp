// recall-db: creates an empty plant database and fills one with demonstration
// data, on a folder (embedded SQLite plant database) or a PostgreSQL server.
//
//   recall-db init DIR --user NAME
//   recall-db init --server postgresql://ADMIN@HOST:PORT/DB --user NAME
//   recall-db demo DIR|--server URI [--days N] [--heads-per-day N] [--seed N]
//                  [--end-date YYYY-MM-DD] [--companies N]
//
// Passwords never come from the command line, where every local user reads
// them (ps): see UserPassword.h and the usage text.
//
// Exit status: 0 done, 1 failed (message on stderr), 2 wrong usage.
#include "DemoPlant.h"
#include "PlantAdmin.h"
#include "UserPassword.h"
#include "session/ModuleSettings.h"
#include "session/SessionError.h"
#include "session/postgres/PgConnection.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include "process/GuiEnvironment.h"
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace recall::session;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char *const usageText = "Uso:\n"
                              "  recall-db init PASTA --user NOME\n"
                              "  recall-db init --server postgresql://ADMIN@HOST:PORTA/BANCO --user NOME\n"
                              "  recall-db demo PASTA|--server URI [--days N] [--heads-per-day N] [--seed N]\n"
                              "                 [--end-date AAAA-MM-DD] [--companies N]\n"
                              "\n"
                              "init cria um banco da planta vazio (nunca sobrescreve um existente) com um usuário\n"
                              "que vê todas as empresas; a pasta fica só para o dono (0700, arquivos 0600).\n"
                              "demo preenche um banco da planta já inicializado e ainda sem abates.\n"
                              "\n"
                              "Senhas nunca vão na linha de comando (qualquer usuário as lê com ps):\n"
                              "  - a do novo usuário vem de RECALL_DB_PASSWORD ou é pedida no terminal;\n"
                              "  - a do papel da aplicação (banco embutido) vem de RECALL_ROLE_PASSWORD ou de\n"
                              "    role/password no arquivo de configurações do módulo;\n"
                              "  - a do administrador do servidor vem de PGPASSWORD ou do arquivo de senhas do\n"
                              "    PostgreSQL (~/.pgpass ou PGPASSFILE), como nas ferramentas do próprio servidor.\n";

// Text stays in the stream's buffer until flushed, so usage() and failed() flush before they
// return.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// What is not flushed by hand is written when this static stream is destroyed at exit.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Returns the exit status, so a caller can print and leave with a single `return usage(...)`. With
// no problem given, only the usage text appears.
int usage(const QString &problem = {})
{
    if (!problem.isEmpty())
        err() << "recall-db: " << problem << "\n\n";
    err() << usageText;
    err().flush();
    return ExitUsage;
}

// For errors in the work itself, where repeating the usage text would not help.
int failed(const QString &message)
{
    err() << "recall-db: " << message << '\n';
    err().flush();
    return ExitFailed;
}

// A URI shown to the user loses its password and its options.
QString shownServer(const QString &server)
{
    if (!isPostgresServer(server))
        return server;
    return pg::shownUri(server);
}

// Parses the arguments after the subcommand; returns the one positional
// argument (the folder) or the --server value through `server`.
bool parseCommon(QCommandLineParser &parser, const QStringList &args, QString &server, QString &problem)
{
    // Makes "-days 5" mean "--days 5" instead of a run of one-letter options; "-password x" is
    // therefore caught by the refusal below too. The caller must add its own options before
    // calling, because the parsing happens in here.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({QStringLiteral("server"), QString(), QStringLiteral("uri")});
    // Known only to be refused with where the password goes instead.
    parser.addOption({QStringLiteral("password"), QString(), QStringLiteral("senha")});
    parser.addOption({QStringLiteral("role-password"), QString(), QStringLiteral("senha")});
    // parse() only reports a problem, whereas QCommandLineParser::process() would print and end
    // the program itself, with its own exit status.
    if (!parser.parse(args)) {
        problem = parser.errorText();
        return false;
    }
    // The message does not repeat the value that was given.
    if (parser.isSet(QStringLiteral("password"))) {
        problem = QStringLiteral("--password: senhas não vão na linha de comando (qualquer usuário as lê com ps); "
                                 "defina RECALL_DB_PASSWORD ou rode num terminal para digitá-la.");
        return false;
    }
    if (parser.isSet(QStringLiteral("role-password"))) {
        problem = QStringLiteral("--role-password: senhas não vão na linha de comando (qualquer usuário as lê com "
                                 "ps); defina RECALL_ROLE_PASSWORD ou role/password em %1.")
                      .arg(moduleSettingsPath());
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("server"))) {
        if (!positional.isEmpty()) {
            problem = QStringLiteral("informe a pasta ou --server, não os dois.");
            return false;
        }
        server = parser.value(QStringLiteral("server"));
        // Tested first, so that carriesPassword() is asked only about something known to be a
        // server URI.
        if (!isPostgresServer(server)) {
            problem = QStringLiteral("--server espera uma URI postgresql:// ou postgres://.");
            return false;
        }
        // A URI with a password is refused even though the admin functions would accept one, since
        // by then it is already visible in the process list.
        if (pg::carriesPassword(server)) {
            problem = QStringLiteral("--server: senhas não vão na URI (qualquer usuário a lê com ps); a do "
                                     "administrador vem de PGPASSWORD ou do arquivo de senhas do PostgreSQL "
                                     "(~/.pgpass ou PGPASSFILE), as demais do arquivo de serviços (pg_service.conf).");
            return false;
        }
        return true;
    }
    // Exactly one folder is expected: none gives the "falta a pasta" message, and "a b" gives
    // "argumentos demais: a b".
    if (positional.size() != 1) {
        problem = positional.isEmpty() ? QStringLiteral("falta a pasta do banco da planta ou --server.")
                                       : QStringLiteral("argumentos demais: %1").arg(positional.join(' '));
        return false;
    }
    server = positional.first();
    // Without this, a URI given as a folder would slip past the password test that --server goes
    // through.
    if (isPostgresServer(server)) {
        problem = QStringLiteral("para um servidor PostgreSQL use --server URI.");
        return false;
    }
    return true;
}

// The cheap checks come first and the password is asked for last, so nobody types it twice only to
// learn that an option was wrong.
int runInit(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("user"), QString(), QStringLiteral("nome")});
    QString server, problem;
    if (!parseCommon(parser, args, server, problem))
        return usage(problem);
    // roleName and rolePassword stay empty, which makes initPlantDatabase() take them from the
    // module settings.
    PlantInit init;
    init.server = server;
    init.user = parser.value(QStringLiteral("user"));
    if (init.user.isEmpty())
        return usage(QStringLiteral("--user é obrigatório."));
    // The role password comes from RECALL_ROLE_PASSWORD or the module
    // settings file, as the module reads it: checked before anyone types.
    if (!isPostgresServer(server) && roleSettings().password.isEmpty())
        return failed(rolePasswordMissing());
    try {
        // Three outcomes: a password, no source for one (usage, status 2), or an empty or
        // mismatched entry, which throws and ends with status 1.
        const std::optional<QString> password = recall::tools::readUserPassword(init.user);
        if (!password)
            return usage(QStringLiteral("senha do usuário %1 não informada: defina RECALL_DB_PASSWORD ou rode num "
                                        "terminal para digitá-la.")
                             .arg(init.user));
        init.password = *password;
    } catch (const SessionError &e) {
        return failed(e.message());
    }
    try {
        initPlantDatabase(init);
    } catch (const SessionError &e) {
        return failed(e.message());
    }
    // Goes through shownServer() so that the address is printed without its options.
    out() << QStringLiteral("Banco da planta criado em %1 (usuário %2, vê todas as empresas).\n")
                 .arg(shownServer(server), init.user);
    return ExitOk;
}

// Returns true when the option is absent and leaves `target` alone, so the default in DemoOptions
// stands. "--days 0", "--days abc" and a number too large for an int are all refused, again
// without changing `target`.
bool positiveInt(const QCommandLineParser &parser, const char *name, int &target, QString &problem)
{
    const QString option = QString::fromLatin1(name);
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    if (!ok || v <= 0) {
        problem = QStringLiteral("--%1 espera um número inteiro positivo.").arg(option);
        return false;
    }
    target = v;
    return true;
}

// Checks all options before touching the plant, then fills it only if it holds no slaughter
// records. Problems with the options give status 2, problems with the plant or the filling status
// 1.
int runDemo(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("days"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("heads-per-day"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("seed"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("end-date"), QString(), QStringLiteral("data")});
    parser.addOption({QStringLiteral("companies"), QString(), QStringLiteral("n")});
    QString server, problem;
    if (!parseCommon(parser, args, server, problem))
        return usage(problem);

    recall::tools::DemoOptions opt;
    // The chain stops at the first bad option, so `problem` describes that one.
    if (!positiveInt(parser, "days", opt.days, problem)
        || !positiveInt(parser, "heads-per-day", opt.headsPerDay, problem)
        || !positiveInt(parser, "companies", opt.companies, problem))
        return usage(problem);
    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // Unlike the counts above, 0 is accepted; "-1" is not, because toUInt() fails on it.
        opt.seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok)
            return usage(QStringLiteral("--seed espera um número inteiro não negativo."));
    }
    if (parser.isSet(QStringLiteral("end-date"))) {
        // A date that does not exist, such as 2023-02-30, comes back invalid and is refused, as is
        // one in another format.
        opt.endDate = QDate::fromString(parser.value(QStringLiteral("end-date")), QStringLiteral("yyyy-MM-dd"));
        if (!opt.endDate.isValid())
            return usage(QStringLiteral("--end-date espera uma data AAAA-MM-DD."));
    }

    const QString connectionName = QStringLiteral("recall_db_demo");
    // Carries a failure out of the inner block, so the connection is closed and removed before the
    // function returns.
    int rc = ExitOk;
    try {
        // Asked before the writable connection is opened, so the early return has no connection of
        // this function to clean up.
        if (plantHasSlaughterRows(server))
            return failed(QStringLiteral("%1 já tem registros de abate; demo só preenche um banco da planta vazio.")
                              .arg(shownServer(server)));
        {
            // The block limits the handle's life: `db` must be gone before removeDatabase() is
            // called with its name.
            QSqlDatabase db = openWritableConnection(server, connectionName);
            // Caught here rather than outside so that close() and removeDatabase() still run after
            // a failed fill.
            try {
                recall::tools::fillDemoPlant(db, opt, [](const QString &line) {
                    out() << line << '\n';
                    // Flushed line by line so that progress shows while a long fill is still
                    // running, even through a pipe.
                    out().flush();
                });
            } catch (const std::exception &e) {
                rc = failed(QString::fromStdString(e.what()));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    } catch (const SessionError &e) {
        // For a folder the likely cause is that init has not been run, so the message gains the
        // command for it. A server's error stands alone.
        if (!isPostgresServer(server))
            return failed(e.message()
                          + QStringLiteral(" Crie-o antes com: recall-db init PASTA --user NOME (a senha vai em "
                                           "RECALL_DB_PASSWORD ou é pedida no terminal)."));
        return failed(e.message());
    }
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    // Read straight from argv because the kind of application object depends on it, and
    // QCoreApplication::arguments() needs that object to exist.
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::unique_ptr<QCoreApplication> app;
    if (command == QLatin1String("demo")) {
        // The demo draws company logos: it needs fonts, hence a GUI
        // application, but never a screen.
        recall::process::prepareGuiEnvironment();
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return usage();
    // For example, "recall-db init /p --user ana" becomes "recall-db /p --user ana", leaving /p as
    // the only positional argument.
    args.removeAt(1); // the subcommand; QCommandLineParser wants the program name first
    if (command == QLatin1String("init"))
        return runInit(args);
    if (command == QLatin1String("demo"))
        return runDemo(args);
    // Help that was asked for goes to stdout with status 0; usage() prints the same text to stderr
    // with status 2.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        out() << usageText;
        return ExitOk;
    }
    return usage(QStringLiteral("comando desconhecido: %1").arg(command));
}
