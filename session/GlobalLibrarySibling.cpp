// The session's second connection, for statements that run off the
// user-interface thread so the window stays responsive and can cancel them.
#include "GlobalLibrary.h"
#include "ModuleSettings.h"
#include "SessionError.h"
#include <QSqlError>
#include <QSqlQuery>

namespace recall::session {

QSqlDatabase GlobalLibrary::openSibling(const QString &connectionName, double empresa) const
{
    const Backend &b = backend();
    QSqlDatabase db = b.open(connectionName, m_login);
    try {
        const RoleSettings role = roleSettings();
        b.enableRole(db, role.name, role.password);
        const QString nls = b.setNlsStatement();
        if (!nls.isEmpty()) {
            QSqlQuery q(db);
            if (!q.exec(nls))
                throw SessionError(QStringLiteral("Falha ao ajustar os formatos de data da sessão: %1")
                                       .arg(q.lastError().text()));
        }
        runEmpresa(db, empresa);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

} // namespace recall::session
