/*
 * Answers each plant administration call with one shared SessionError, thrown before any argument
 * is used or server contacted.
 */
#include "PostgresPlant.h"
#include "session/SessionError.h"

namespace recall::session::pgplant {

static void notYet() { throw SessionError(QStringLiteral("PostgreSQL ainda não suportado nesta versão.")); }
void createPlantDatabase(const QString &, const QString &, const QString &, const QString &) { notYet(); }
// notYet() is not marked noreturn, so the unreached return is there for the non-void signature.
QSqlDatabase openAdmin(const QString &, const QString &) { notYet(); return {}; }
void addUser(const QString &, const QString &, const QString &, bool, const QString &) { notYet(); }
void grantCompany(const QString &, const QString &, qint64) { notYet(); }

} // namespace recall::session::pgplant
