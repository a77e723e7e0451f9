#include "Backend.h"
#include "postgres/PostgresBackend.h"
#include "sqlite/SqliteBackend.h"

namespace recall::session {

QDateTime Backend::toDateTime(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    // SQLite keeps dates as 'YYYY-MM-DD HH:MM:SS' or 'YYYY-MM-DD'.
    const QString text = value.toString();
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).startOfDay();
    return dt;
}

std::unique_ptr<Backend> backendForServer(const QString &serverName)
{
    if (serverName.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || serverName.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return makePostgresBackend();
    return makeSqliteBackend();
}

} // namespace recall::session
