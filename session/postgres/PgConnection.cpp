#include "PgConnection.h"
#include "session/SessionError.h"
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace recall::session::pg {

namespace {

// The libpq options that carry a login, compared as libpq's own names.
bool isCredentialOption(const QString &key, bool passwordOnly)
{
    const QString k = key.trimmed().toLower();
    return k == QLatin1String("password") || (!passwordOnly && (k == QLatin1String("user") || k == QLatin1String("passfile")));
}

} // namespace

QString Target::where() const { return shownName(host) + QLatin1Char(':') + QString::number(port); }

bool carriesCredentials(const Target &target)
{
    if (!target.user.isEmpty() || !target.password.isEmpty())
        return true;
    for (const QString &option : target.options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (isCredentialOption(option.section(QLatin1Char('='), 0, 0), false))
            return true;
    }
    return false;
}

bool carriesPassword(const QString &uri)
{
    const QUrl url(uri);
    if (!url.password(QUrl::FullyDecoded).isEmpty())
        return true;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    return std::any_of(items.cbegin(), items.cend(), [](const auto &item) { return isCredentialOption(item.first, true); });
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
            if (text.contains(QLatin1String("password authentication failed"))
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
