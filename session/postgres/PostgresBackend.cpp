#include "PostgresBackend.h"
#include "PgConnection.h"
#include "session/SessionError.h"
#include <QSqlError>
#include <QSqlQuery>

namespace recall::session {

namespace {

class PostgresBackend final : public Backend {
public:
    Dialect dialect() const override { return Dialect::Postgres; }

    QSqlDatabase open(const QString &connectionName, const LoginRequest &login) const override
    {
        const pg::Target target = pg::parseServerUri(login.server);
        // The login of the settings; the URI's own only when none is given.
        const bool fromSettings = !login.user.isEmpty();
        return pg::connect(connectionName, target, fromSettings ? login.user : target.user,
                           fromSettings ? login.password : target.password);
    }

    // The role password has no counterpart here (see the header): the
    // server's membership check is the gate.
    void enableRole(QSqlDatabase &db, const QString &roleName, const QString &) const override
    {
        if (roleName.isEmpty())
            throw SessionError(QStringLiteral("Papel da aplicação não configurado (role/name)."));
        const QString role = pg::roleIdentifier(roleName);
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SET ROLE %1").arg(pg::quoteIdent(role))))
            return;
        const QString why = q.lastError().databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
        QSqlQuery check(db);
        check.prepare(QStringLiteral("SELECT pg_has_role(session_user, oid, 'MEMBER') FROM pg_roles WHERE rolname = ?"));
        check.addBindValue(role);
        const QString where = db.hostName() + QLatin1Char(':') + QString::number(db.port());
        if (check.exec()) {
            if (!check.next())
                throw SessionError(QStringLiteral("O papel %1 não existe no servidor %2.").arg(role, where));
            if (!check.value(0).toBool())
                throw SessionError(QStringLiteral("O usuário %1 não tem o papel %2 no servidor %3: peça ao "
                                                  "administrador que o conceda (GRANT %2 TO %1).")
                                       .arg(db.userName(), role, where));
        }
        throw SessionError(QStringLiteral("Não foi possível ativar o papel %1 no servidor %2: %3").arg(role, where, why));
    }

    QString setNlsStatement() const override { return QStringLiteral("SELECT tulmo.set_nls_parameters()"); }
    QString setEmpresaStatement() const override { return QStringLiteral("SELECT tulmo.set_empresa(:empresa)"); }
    QString getEmpresaQuery() const override
    {
        return QStringLiteral("select tulmo.get_empresa() AS \"EMPRESA\" from tulmo.dual");
    }
    QString serverDateTimeQuery() const override { return QStringLiteral("select localtimestamp(0) AS \"Data\""); }
    QString logoQuery() const override
    {
        return QStringLiteral(
            "SELECT logotipo AS \"LOGOTIPO\" FROM tulmo_fis.empresa WHERE codigo_empresa = tulmo.get_empresa()");
    }
    // Wall-clock text: the driver sends a QDateTime as a UTC instant, which
    // a column without time zone would take shifted by the client's offset.
    // The statement's context types the text as a timestamp.
    QVariant bindDateTime(const QDateTime &value) const override
    {
        if (!value.isValid())
            return QVariant(QMetaType::fromType<QString>());
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
};

} // namespace

std::unique_ptr<Backend> makePostgresBackend() { return std::make_unique<PostgresBackend>(); }

} // namespace recall::session
