#include "PostgresBackend.h"
#include "session/SessionError.h"

namespace recall::session {

std::unique_ptr<Backend> makePostgresBackend()
{
    throw SessionError(QStringLiteral("PostgreSQL ainda não suportado nesta versão."));
}

} // namespace recall::session
