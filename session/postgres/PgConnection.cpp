#include "PgConnection.h"
#include "session/SessionError.h"
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace recall::session::pg {

namespace {

QString optionName(const QString &key) { return key.trimmed().toLower(); }

// The libpq options whose value is a secret: those libpq itself marks to be
// hidden (its "*" display), and the ones known here in case this libpq
// predates them.
bool isSecretOption(const QString &key)
{
    static const QSet<QString> secrets = [] {
        QSet<QString> names{QStringLiteral("password"), QStringLiteral("sslpassword"),
                            QStringLiteral("oauth_client_secret")};
        if (PQconninfoOption *options = PQconndefaults()) {
            for (const PQconninfoOption *o = options; o->keyword; ++o)
                if (o->dispchar && std::strchr(o->dispchar, '*'))
                    names.insert(QString::fromLatin1(o->keyword));
            PQconninfoFree(options);
        }
        return names;
    }();
    return secrets.contains(optionName(key));
}

// The options that say who logs in: the user, the password, and the file
// libpq would take a password from.
bool isLoginOption(const QString &key)
{
    const QString k = optionName(key);
    return k == QLatin1String("user") || k == QLatin1String("password") || k == QLatin1String("passfile");
}

QString optionValue(const Target &target, const QString &name)
{
    for (const QString &option : target.options.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (optionName(option.section(QLatin1Char('='), 0, 0)) == name)
            return option.section(QLatin1Char('='), 1);
    return {};
}

} // namespace

QString Target::where() const { return shownName(host) + QLatin1Char(':') + QString::number(port); }

void refuseCredentials(const Target &target)
{
    bool login = !target.user.isEmpty() || !target.password.isEmpty();
    QString secret;
    for (const QString &option : target.options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = option.section(QLatin1Char('='), 0, 0);
        if (isLoginOption(key))
            login = true;
        else if (isSecretOption(key) && secret.isEmpty())
            secret = optionName(key);
    }
    // The login comes from USER NAME and PASSWORD only: credentials in the
    // address would sit in plain text in the host's settings, and a blank
    // USER NAME would quietly log in with them.
    if (login)
        throw SessionError(QStringLiteral("O endereço do servidor %1 não pode conter usuário nem senha: "
                                          "informe-os em USER NAME e PASSWORD.")
                               .arg(target.where()));
    if (!secret.isEmpty())
        throw SessionError(QStringLiteral("O endereço do servidor %1 não pode conter senhas (%2): informe-a no "
                                          "arquivo de serviços do PostgreSQL (pg_service.conf, opção service).")
                               .arg(target.where(), shownName(secret)));
}

bool carriesPassword(const QString &uri)
{
    const QUrl url(uri);
    if (!url.password(QUrl::FullyDecoded).isEmpty())
        return true;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    return std::any_of(items.cbegin(), items.cend(), [](const auto &item) { return isSecretOption(item.first); });
}

QString shownUri(const QString &uri)
{
    return QUrl(uri).toString(QUrl::RemovePassword | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

Target parseServerUri(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")))
        throw SessionError(QStringLiteral("Endereço do servidor inválido: use postgresql://servidor:porta/banco."));
    Target t;
    t.host = url.host(QUrl::FullyDecoded);
    if (t.host.isEmpty())
        t.host = QStringLiteral("localhost");
    t.port = url.port(5432);
    t.database = url.path(QUrl::FullyDecoded).mid(1);
    if (t.database.isEmpty() || t.database.contains(QLatin1Char('/')))
        throw SessionError(QStringLiteral("Endereço do servidor %1:%2 sem o nome do banco: use "
                                          "postgresql://servidor:porta/banco.")
                               .arg(shownName(t.host))
                               .arg(t.port));
    t.user = url.userName(QUrl::FullyDecoded);
    t.password = url.password(QUrl::FullyDecoded);
    // Further libpq options (sslmode, connect_timeout, ...) pass through;
    // QPSQL joins them into a conninfo string, so only plain values may.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:/-]+$"));
    QStringList options;
    bool timeoutGiven = false;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        if (!plain.match(key).hasMatch() || !plain.match(value).hasMatch())
            throw SessionError(
                QStringLiteral("Opção de conexão inválida no endereço do servidor: %1").arg(shownName(key)));
        timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
        options << key + QLatin1Char('=') + value;
    }
    if (!timeoutGiven)
        options << QStringLiteral("connect_timeout=10");
    t.options = options.join(QLatin1Char(';'));
    return t;
}

QSqlDatabase connect(const QString &connectionName, const Target &target, const QString &user, const QString &password)
{
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(target.host);
        db.setPort(target.port);
        db.setDatabaseName(target.database);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(target.options);
        if (!db.isValid()) {
            error = QStringLiteral("O driver QPSQL do Qt não está instalado.");
        } else if (!db.open()) {
            const QString text = db.lastError().databaseText() + QLatin1Char('\n') + db.lastError().driverText();
            const QString reason = errorLine(db.lastError()); // libpq says what failed there
            const QString service = optionValue(target, QStringLiteral("service"));
            // libpq names the service it could not find, in its own language.
            if (!service.isEmpty()
                && (text.contains(QLatin1Char('"') + service + QLatin1Char('"'))
                    || text.contains(QLatin1String("service file"))))
                error = QStringLiteral("O serviço %1 do endereço do servidor não está definido no arquivo de serviços "
                                       "do PostgreSQL (~/.pg_service.conf, PGSERVICEFILE ou o do sistema). "
                                       "Detalhe: %2")
                            .arg(shownName(service), reason);
            else if (text.contains(QLatin1String("password authentication failed"))
                || text.contains(QLatin1String("no password supplied"))
                || text.contains(QLatin1String("authentication failed"))
                || (text.contains(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist"))))
                error = QStringLiteral("Login recusado pelo servidor %1: usuário ou senha inválidos (usuário %2).")
                            .arg(target.where(), shownName(user));
            else if (text.contains(QLatin1String("database \"")) && text.contains(QLatin1String("does not exist")))
                error = QStringLiteral("O banco de dados %1 não existe no servidor %2.")
                            .arg(shownName(target.database), target.where());
            else if (text.contains(QLatin1String("Connection refused")) || text.contains(QLatin1String("timeout"))
                     || text.contains(QLatin1String("could not connect"))
                     || text.contains(QLatin1String("could not translate host name"))
                     || text.contains(QLatin1String("No route to host"))
                     || text.contains(QLatin1String("Network is unreachable")))
                error = QStringLiteral("O servidor PostgreSQL %1 não responde (%2).").arg(target.where(), reason);
            else
                error = QStringLiteral("Não foi possível conectar ao servidor PostgreSQL %1: %2")
                            .arg(target.where(), reason);
        } else {
            // Day/month/year texts read as dates; ISO output keeps the
            // driver's date-time values valid.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SET DateStyle = 'ISO, DMY'")))
                error = QStringLiteral("Falha ao ajustar o formato de data da sessão no servidor %1: %2")
                            .arg(target.where(), errorLine(q.lastError()));
            // The report's statements are short aggregates over a date
            // range: compiling them just in time costs more than it saves
            // (a third of a second on a week's report).
            else if (!q.exec(QStringLiteral("SET jit = off")))
                error = QStringLiteral("Falha ao ajustar a sessão no servidor %1: %2")
                            .arg(target.where(), errorLine(q.lastError()));
        }
        if (error.isEmpty())
            return db;
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    throw SessionError(error);
}

QString quoteIdent(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString roleIdentifier(const QString &settingName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return plain.match(settingName).hasMatch() ? settingName.toLower() : settingName;
}

} // namespace recall::session::pg
