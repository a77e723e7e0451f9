#pragma once
#include "session/Backend.h"
#include <libpq-fe.h>
#include <memory>

namespace recall::session::pg {

// The time limit on a PostgreSQL connection, in two parts. The server's
// statement_timeout stops a statement that runs too long. A server that
// stops answering altogether (its process stopped, a cable pulled) cannot
// stop anything, and libpq would wait for it without end: a watchdog
// thread then closes the socket once the client has waited on a command,
// with nothing arriving, a little longer than the limit. The session is
// lost then, and endOf() says why. A cancel request never blocks its
// caller, and one the server does not act on closes the socket the same way
// a little later.
std::unique_ptr<StatementLimit> limitStatements(QSqlDatabase &db, int seconds);

// The libpq connection behind a Qt connection; null for another driver.
PGconn *pgHandle(const QSqlDatabase &db);

} // namespace recall::session::pg
