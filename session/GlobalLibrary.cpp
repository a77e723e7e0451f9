#include "GlobalLibrary.h"
#include "ConnectionSettings.h"
#include "DailyLog.h"
#include "ModuleSettings.h"
#include "SessionError.h"
#include <QBuffer>
#include <exception>
#include <QImageReader>
#include <QSqlError>
#include <QSqlQuery>

namespace recall::session {

namespace {
// Every statement object lives only for one operation, released on every
// path; a failed statement surfaces as SessionError with the server's text.
void exec(QSqlQuery &q, const QString &what)
{
    if (!q.exec())
        throw SessionError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
}

QSqlQuery prepared(const QSqlDatabase &db, const QString &text, const QString &what)
{
    QSqlQuery q(db);
    if (!q.prepare(text))
        throw SessionError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    return q;
}
} // namespace

GlobalLibrary::GlobalLibrary() = default;

GlobalLibrary::~GlobalLibrary()
{
    close();
}

bool GlobalLibrary::isOpen() const
{
    return m_open && QSqlDatabase::contains(connectionName())
           && QSqlDatabase::database(connectionName(), false).isOpen();
}

QSqlDatabase GlobalLibrary::connection() const
{
    return QSqlDatabase::database(connectionName(), false);
}

const Backend &GlobalLibrary::backend() const
{
    if (!m_backend)
        throw SessionError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    return *m_backend;
}

void GlobalLibrary::open()
{
    if (isOpen())
        return;
    close();
    if (m_login.server.isEmpty())
        throw SessionError(QStringLiteral(
            "Configurações de conexão inválidas: falta \"SERVER NAME\" (servidor ou pasta do banco da planta)."));
    std::unique_ptr<Backend> backend = backendForServer(m_login.server);
    std::exception_ptr failure;
    {
        QSqlDatabase db = backend->open(connectionName(), m_login);
        m_backend = std::move(backend);
        m_open = true;
        try {
            afterConnect(db);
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
    if (QSqlDatabase::contains(connectionName())) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName());
    }
    m_backend.reset();
}

void GlobalLibrary::afterConnect(QSqlDatabase &db)
{
    const RoleSettings role = roleSettings();
    m_backend->enableRole(db, role.name, role.password);
    const QString nls = m_backend->setNlsStatement();
    if (!nls.isEmpty()) {
        QSqlQuery q = prepared(db, nls, QStringLiteral("Falha ao ajustar os formatos de data da sessão"));
        exec(q, QStringLiteral("Falha ao ajustar os formatos de data da sessão"));
    }
    runEmpresa(db, companyFromText(param(QStringLiteral("DEFAULT COMPANY"))));
}

void GlobalLibrary::runEmpresa(QSqlDatabase &db, double codigo) const
{
    const QString what = QStringLiteral("Falha ao definir a empresa corrente");
    QSqlQuery q = prepared(db, m_backend->setEmpresaStatement(), what);
    q.bindValue(QStringLiteral(":empresa"), codigo);
    exec(q, what);
}

void GlobalLibrary::setEmpresa(double codigo)
{
    QSqlDatabase db = connection();
    backend();
    runEmpresa(db, codigo);
}

QImage GlobalLibrary::getLogotipoEmpresa() const
{
    try {
        if (!isOpen())
            return {};
        QSqlQuery q = prepared(connection(), backend().logoQuery(), QString());
        exec(q, QString());
        if (!q.next())
            return {};
        const QVariant v = q.value(0);
        if (v.isNull())
            return {};
        QByteArray bytes = v.toByteArray();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "BMP");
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
    exec(q, what);
    if (!q.next())
        throw SessionError(what + QStringLiteral(": nenhuma linha."));
    return q.value(QStringLiteral("EMPRESA")).toInt();
}

QDateTime GlobalLibrary::getDataHoraServidor() const
{
    const QString what = QStringLiteral("Falha ao consultar a data e hora do servidor");
    QSqlQuery q = prepared(connection(), backend().serverDateTimeQuery(), what);
    exec(q, what);
    if (!q.next())
        throw SessionError(what + QStringLiteral(": nenhuma linha."));
    const QDateTime dt = Backend::toDateTime(q.value(QStringLiteral("Data")));
    if (!dt.isValid())
        throw SessionError(what + QStringLiteral(": valor inválido."));
    return dt;
}

void GlobalLibrary::saveLog(const QString &msg, const QString &nome) const
{
    appendDailyLog(hostLogFolder(), msg, nome, QDateTime::currentDateTime());
}

} // namespace recall::session
