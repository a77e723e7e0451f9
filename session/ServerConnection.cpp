#include "ServerConnection.h"
#include "postgres/PgStatementLimit.h"
#include <libpq-fe.h>

namespace recall::session {

bool serverConnectionLost(const QSqlDatabase &db, QString *detail)
{
    PGconn *conn = pg::pgHandle(db);
    if (!conn || PQstatus(conn) != CONNECTION_BAD)
        return false;
    if (detail)
        *detail = QString::fromLocal8Bit(PQerrorMessage(conn)).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    return true;
}

} // namespace recall::session
