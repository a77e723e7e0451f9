// The session's second connection, for statements that run off the
// user-interface thread so the window stays responsive and can cancel them.
#include "GlobalLibrary.h"
#include "ModuleSettings.h"
#include "SessionError.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace recall::session {

GlobalLibrary::Sibling::~Sibling()
{
    m_onStop.reset(); // waits for a stop request running it on another thread
    unregisterLimit(m_name);
    m_limit.reset(); // before its connection goes
    if (QSqlDatabase::contains(m_name)) {
        // The handle is a temporary that ends with this statement, so none from here is left when
        // removeDatabase() runs.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
}

QSqlDatabase GlobalLibrary::Sibling::database() const { return QSqlDatabase::database(m_name, false); }

StatementEnd GlobalLibrary::Sibling::endOf(const QSqlError &error) const
{
    // Answered before asking the limit, so a statement without an error is Done even if a stop was
    // requested meanwhile.
    if (error.type() == QSqlError::NoError)
        return StatementEnd::Done;
    return m_limit ? m_limit->endOf(error) : StatementEnd::Failed;
}

QString GlobalLibrary::Sibling::failureText(const QSqlError &error) const
{
    const QString stopped = m_limit ? m_limit->stopText(error) : QString();
    return stopped.isEmpty() ? errorLine(error) : stopped;
}

std::unique_ptr<GlobalLibrary::Sibling> GlobalLibrary::openSibling(double empresa, std::stop_token stop) const
{
    // Throws when the session itself is not open.
    const Backend &b = backend();
    const ModuleSettings settings = moduleSettings();
    // Owned from the start: a throw in a later step runs ~Sibling, which undoes whatever was set
    // up. `db` is declared after it and so is destroyed first, leaving the connection removable.
    std::unique_ptr<Sibling> sibling(new Sibling);
    sibling->m_name = connectionName() + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db = b.open(sibling->m_name, m_login);
    sibling->m_limit = b.limitStatements(db, settings.statementTimeoutSeconds);
    registerLimit(sibling->m_name, sibling->m_limit.get());
    // If stop was already requested, the callback runs right here, inside the constructor, so the
    // limit has to exist by now. Coming before the role and company steps, it lets a request stop
    // those too.
    sibling->m_onStop = std::make_unique<std::stop_callback<Sibling::StopStatements>>(
        std::move(stop), Sibling::StopStatements{sibling->m_limit.get()});
    b.enableRole(db, settings.roleName, settings.rolePassword);
    const QString nls = b.setNlsStatement();
    if (!nls.isEmpty()) {
        // Not run through prepared() and run(), whose error text would consult the session's limit
        // instead of the sibling's.
        QSqlQuery q(db);
        if (!q.exec(nls))
            throw SessionError(QStringLiteral("Falha ao ajustar os formatos de data da sessão: %1")
                                   .arg(sibling->failureText(q.lastError())));
    }
    runEmpresa(db, empresa);
    return sibling;
}

} // namespace recall::session
