/*
 * Opens, prepares and closes a session's database connection and runs its small queries. open()
 * picks a backend from the server name, connects, then sets the time limit, role, date formats and
 * company in that order; a failure in one of these later steps closes the connection again.
 * Queries go through prepared() and run(), which turn a failed statement into a SessionError
 * worded by failureText(). Qt's registry holds the connection under m_connectionName, while
 * m_open, m_backend and m_limit describe it here and are reset together in close().
 */
#include "GlobalLibrary.h"
#include "values/ValueText.h"
#include "CompanyCode.h"
#include "ConnectionSettings.h"
#include "DailyLog.h"
#include "ModuleSettings.h"
#include "SessionError.h"
#include "SessionInputs.h"
#include <QBuffer>
#include <atomic>
#include <exception>
#include <QImageReader>
#include <QSqlError>
#include <QSqlQuery>

namespace recall::session {

namespace {
QString newConnectionName()
{
    // Atomic, so sessions created on different threads still get different numbers; the first is
    // DBXConnection-1.
    static std::atomic<quint64> sessions{0};
    return QStringLiteral("DBXConnection-%1").arg(++sessions);
}
} // namespace

GlobalLibrary::GlobalLibrary() : m_connectionName(newConnectionName()) { }

GlobalLibrary::~GlobalLibrary() { close(); }

bool GlobalLibrary::isOpen() const
{
    // m_open alone is not enough, as the registered connection can be closed or removed behind it.
    // The `false` keeps database() from reopening a closed connection merely by asking.
    return m_open && QSqlDatabase::contains(connectionName())
           && QSqlDatabase::database(connectionName(), false).isOpen();
}

QSqlDatabase GlobalLibrary::connection() const { return QSqlDatabase::database(connectionName(), false); }

const Backend &GlobalLibrary::backend() const
{
    if (!m_backend)
        throw SessionError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    return *m_backend;
}

void GlobalLibrary::open()
{
    // An open session stays as it is: a server or login set meanwhile takes effect only after
    // close().
    if (isOpen())
        return;
    // Clears what a dropped connection or a failed attempt left behind, so the name is free to be
    // registered again.
    close();
    if (m_login.server.isEmpty())
        throw SessionError(QStringLiteral(
            "Configurações de conexão inválidas: falta \"SERVER NAME\" (servidor ou pasta do banco da planta)."));
    std::unique_ptr<Backend> backend = backendForServer(m_login.server);
    // From now on the process reads these: the windows' outputs keep off them.
    files::setSessionInputs(sessionInputs(m_login.server));
    // Read before connecting: an unreadable settings file stops here.
    const ModuleSettings settings = moduleSettings();
    // The exception is carried out of the block because `db` is a handle on the connection, and it
    // must be gone before close() removes the connection from Qt's registry.
    std::exception_ptr failure;
    {
        // A throw here goes straight to the caller, with m_open still false and m_backend still
        // empty.
        QSqlDatabase db = backend->open(connectionName(), m_login);
        m_backend = std::move(backend);
        m_open = true;
        try {
            // In place before afterConnect(), so that the role, date format and company statements
            // already run under the limit and failureText() can name it.
            m_limit = m_backend->limitStatements(db, settings.statementTimeoutSeconds);
            registerLimit(connectionName(), m_limit.get());
            afterConnect(db, settings);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // A half-initialised session (no role, wrong company) must not be
        // used: close it so the next attempt starts over.
        close();
        std::rethrow_exception(failure);
    }
}

void GlobalLibrary::close()
{
    m_open = false;
    // The registry was given a bare pointer to the limit, so the entry goes before the limit is
    // destroyed.
    unregisterLimit(connectionName());
    m_limit.reset(); // before its connection goes
    if (QSqlDatabase::contains(connectionName())) {
        {
            // The inner block ends this handle before removeDatabase(), which needs the connection
            // to be out of use.
            QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName());
    }
    m_backend.reset();
}

// A failed statement surfaces as SessionError: what failed, then the
// server's one line (or the time limit's own text).
void GlobalLibrary::run(QSqlQuery &q, const QString &what) const
{
    if (!q.exec())
        throw SessionError(QStringLiteral("%1: %2").arg(what, failureText(q.lastError())));
}

QSqlQuery GlobalLibrary::prepared(const QSqlDatabase &db, const QString &text, const QString &what) const
{
    QSqlQuery q(db);
    if (!q.prepare(text))
        throw SessionError(QStringLiteral("%1: %2").arg(what, failureText(q.lastError())));
    return q;
}

QString GlobalLibrary::failureText(const QSqlError &error) const
{
    if (m_limit) {
        const QString stopped = m_limit->stopText(error);
        // An empty text means the limit did not stop the statement, so the server's own error is
        // shown.
        if (!stopped.isEmpty())
            return stopped;
    }
    return errorLine(error);
}

void GlobalLibrary::cancelRunningStatement()
{
    if (m_limit)
        m_limit->interrupt();
}

void GlobalLibrary::afterConnect(QSqlDatabase &db, const ModuleSettings &settings)
{
    m_backend->enableRole(db, settings.roleName, settings.rolePassword);
    const QString nls = m_backend->setNlsStatement();
    // Empty when the backend has no date formats to set.
    if (!nls.isEmpty()) {
        QSqlQuery q = prepared(db, nls, QStringLiteral("Falha ao ajustar os formatos de data da sessão"));
        run(q, QStringLiteral("Falha ao ajustar os formatos de data da sessão"));
    }
    // Without a DEFAULT COMPANY the parameter is empty, which companyFromText() turns into 0.
    runEmpresa(db, companyFromText(param(QStringLiteral("DEFAULT COMPANY"))));
}

void GlobalLibrary::runEmpresa(QSqlDatabase &db, double codigo) const
{
    const QString what = QStringLiteral("Falha ao definir a empresa corrente");
    const std::optional<std::int32_t> code = companyCode(codigo);
    // 17 digits show the refused number in full: 4294967297 would appear as 4.29497e+09 with the
    // default six.
    if (!code)
        throw SessionError(QStringLiteral("%1: código de empresa inválido (%2); use %3.")
                               .arg(what, QString::number(codigo, 'g', 17), QString::fromUtf8(kCompanyCodeRule)));
    QSqlQuery q = prepared(db, m_backend->setEmpresaStatement(), what);
    // The whole code, so that both servers see the same company.
    q.bindValue(QStringLiteral(":empresa"), double(*code));
    run(q, what);
}

void GlobalLibrary::setEmpresa(double codigo)
{
    QSqlDatabase db = connection();
    // Called only for its exception: without an open backend it throws here, before runEmpresa()
    // dereferences m_backend.
    backend();
    runEmpresa(db, codigo);
}

QImage GlobalLibrary::getLogotipoEmpresa() const
{
    try {
        if (!isOpen())
            return {};
        // The description is left empty because a SessionError raised here ends in the catch below
        // and is never shown.
        QSqlQuery q = prepared(connection(), backend().logoQuery(), QString());
        run(q, QString());
        if (!q.next())
            return {};
        const QVariant v = q.value(0);
        if (v.isNull())
            return {};
        QByteArray bytes = v.toByteArray();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "BMP");
        // Bytes that cannot be decoded give a null image, the same result as having no logo.
        QImage image = reader.read();
        return image;
    } catch (...) {
        return {}; // a report without a logo is still a report
    }
}

int GlobalLibrary::getEmpresaCorrente() const
{
    const QString what = QStringLiteral("Falha ao consultar a empresa corrente");
    QSqlQuery q = prepared(connection(), backend().getEmpresaQuery(), what);
    run(q, what);
    if (!q.next())
        throw SessionError(what + QStringLiteral(": nenhuma linha."));
    // toInt() gives 0 for a NULL or a value that is not a number; only a missing row throws.
    return q.value(QStringLiteral("EMPRESA")).toInt();
}

QDateTime GlobalLibrary::getDataHoraServidor() const
{
    const QString what = QStringLiteral("Falha ao consultar a data e hora do servidor");
    QSqlQuery q = prepared(connection(), backend().serverDateTimeQuery(), what);
    run(q, what);
    if (!q.next())
        throw SessionError(what + QStringLiteral(": nenhuma linha."));
    const QDateTime dt = Backend::toClockTime(q.value(QStringLiteral("Data")));
    if (!dt.isValid())
        throw SessionError(what + QStringLiteral(": valor inválido."));
    return dt;
}

QString GlobalLibrary::standbyNote() const
{
    const QString what = QStringLiteral("Falha ao consultar o estado do servidor de réplica");
    QSqlQuery q = prepared(connection(), backend().statement(u"standby_state"), what);
    run(q, what);
    // No row, NULL and false all count as not being a standby and give an empty note.
    if (!q.next() || !q.value(QStringLiteral("Replica")).toBool())
        return {};
    const QDateTime applied = Backend::toClockTime(q.value(QStringLiteral("Aplicado")));
    if (!applied.isValid())
        return QStringLiteral("Servidor de réplica (somente leitura): hora da última alteração aplicada "
                              "desconhecida (nenhuma desde que a réplica foi iniciada)");
    return QStringLiteral("Servidor de réplica (somente leitura): dados até %1")
        .arg(applied.toString(valuetext::shortDateTimeFormat()));
}

void GlobalLibrary::saveLog(const QString &msg, const QString &nome) const
{
    // Uses this machine's clock, not getDataHoraServidor(), so logging needs no open connection.
    appendDailyLog(hostLogFolder(), msg, nome, QDateTime::currentDateTime());
}

} // namespace recall::session
