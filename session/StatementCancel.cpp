#include "StatementCancel.h"
#include "GlobalLibrary.h"
#include "SessionError.h"
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace recall::session {

std::function<void()> statementCanceller(const GlobalLibrary &library, const QSqlDatabase &running)
{
    if (library.backend().dialect() == Dialect::Sqlite) {
        const QVariant v = running.driver() ? running.driver()->handle() : QVariant();
        if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
            throw SessionError(QStringLiteral("Conexão sem identificador do SQLite: não é possível cancelar."));
        sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
        return [h] { sqlite3_interrupt(h); }; // safe from any thread while the connection is open
    }
    // The server cancels a backend's statement when asked by the same login.
    QSqlQuery pidQuery(running);
    if (!pidQuery.exec(library.backend().statement(u"backend_pid")) || !pidQuery.next())
        throw SessionError(QStringLiteral("Falha ao identificar a sessão do relatório: %1")
                               .arg(pidQuery.lastError().text()));
    const qint64 pid = pidQuery.value(0).toLongLong();
    const QString cancelText = library.backend().statement(u"cancel_backend");
    return [&library, pid, cancelText] {
        QSqlQuery q(library.connection());
        q.prepare(cancelText);
        q.bindValue(QStringLiteral(":pid"), pid);
        q.exec(); // nothing to do when it already ended
    };
}

} // namespace recall::session
