#include "PostgresBackend.h"
#include "PgConnection.h"
#include "PgStatementLimit.h"
#include "session/SessionError.h"
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>

namespace recall::session {

namespace {

class PostgresBackend final : public Backend {
public:
    Dialect dialect() const override { return Dialect::Postgres; }

    QSqlDatabase open(const QString &connectionName, const LoginRequest &login) const override
    {
        const pg::Target target = pg::parseServerUri(login.server);
        pg::refuseCredentials(target);
        if (login.user.isEmpty())
            throw SessionError(
                QStringLiteral("Login recusado: usuário não informado (USER NAME), servidor %1.").arg(target.where()));
        QSqlDatabase db = pg::connect(connectionName, target, login.user, login.password);
        QString error;
        {
            // A database without the plant's routines would fail later with
            // the server's raw text; say what it is instead.
            QSqlQuery q(db);
            // The catalogue, not to_regprocedure: the login may not use the
            // schema before SET ROLE.
            if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                       "p.pronamespace WHERE n.nspname = 'tulmo' AND p.proname = 'set_empresa')"))
                || !q.next())
                error = QStringLiteral("Não foi possível verificar o banco de dados %1 no servidor %2: %3")
                            .arg(shownName(target.database), target.where(), errorLine(q.lastError()));
            else if (!q.value(0).toBool())
                error = QStringLiteral("O banco de dados %1 no servidor %2 não é um banco da planta.")
                            .arg(shownName(target.database), target.where());
        }
        if (error.isEmpty())
            return db;
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw SessionError(error);
    }

    // The role password has no counterpart here (see the header): the
    // server's membership check is the gate.
    void enableRole(QSqlDatabase &db, const QString &roleName, const QString &) const override
    {
        if (roleName.isEmpty())
            throw SessionError(QStringLiteral("Papel da aplicação não configurado (role/name)."));
        const QString role = shownName(pg::roleIdentifier(roleName));
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SET ROLE %1").arg(pg::quoteIdent(role))))
            return;
        const QString why = errorLine(q.lastError());
        QSqlQuery check(db);
        check.prepare(
            QStringLiteral("SELECT pg_has_role(session_user, oid, 'MEMBER') FROM pg_roles WHERE rolname = ?"));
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
        throw SessionError(
            QStringLiteral("Não foi possível ativar o papel %1 no servidor %2: %3").arg(role, where, why));
    }

    // A repeatable-read transaction sees the data as at its first
    // statement; the first one exports that state, and the others take it
    // over before any statement of theirs.
    std::unique_ptr<ReadTransaction> beginRead(const QSqlDatabase &db, const QString &snapshot) const override
    {
        class Transaction final : public ReadTransaction {
        public:
            Transaction(QSqlDatabase db, bool owned) : m_db(std::move(db)), m_owned(owned) { }
            ~Transaction() override
            {
                // Read-only: nothing to lose if it fails, or if the
                // connection is gone already.
                if (m_owned && m_db.isOpen())
                    QSqlQuery(m_db).exec(QStringLiteral("COMMIT"));
            }
            QString snapshot() const override { return m_snapshot; }
            QSqlDatabase m_db;
            bool m_owned;
            QString m_snapshot;
        };
        const QString what = QStringLiteral("Não foi possível iniciar a leitura do servidor");
        // Inside a read already begun (a run within a longer reading): that
        // one's state, handed on again; it ends with the outer one.
        if (PGconn *conn = pg::pgHandle(db); conn && snapshot.isEmpty() && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT pg_export_snapshot()")) || !q.next())
                throw SessionError(QStringLiteral("%1: %2").arg(what, failureLine(db, q.lastError())),
                                   statementEnd(db, q.lastError()));
            auto inner = std::make_unique<Transaction>(db, false);
            inner->m_snapshot = q.value(0).toString();
            return inner;
        }
        // The snapshot's name is the server's own, digits and letters A-F
        // joined by dashes: checked, so nothing else can reach the text.
        static const QRegularExpression name(QStringLiteral("^[0-9A-F]+(-[0-9A-F]+)+$"));
        if (!snapshot.isEmpty() && !name.match(snapshot).hasMatch())
            throw SessionError(QStringLiteral("%1: estado inválido.").arg(what));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")))
            throw SessionError(QStringLiteral("%1: %2").arg(what, failureLine(db, q.lastError())),
                               statementEnd(db, q.lastError()));
        auto t = std::make_unique<Transaction>(db, true);
        const bool ok = snapshot.isEmpty()
                            ? q.exec(QStringLiteral("SELECT pg_export_snapshot()")) && q.next()
                            : q.exec(QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(snapshot));
        if (!ok)
            throw SessionError(QStringLiteral("%1: %2").arg(what, failureLine(db, q.lastError())),
                               statementEnd(db, q.lastError()));
        if (snapshot.isEmpty())
            t->m_snapshot = q.value(0).toString();
        return t;
    }

    std::unique_ptr<StatementLimit> limitStatements(QSqlDatabase &db, int seconds) const override
    {
        return pg::limitStatements(db, seconds);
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
