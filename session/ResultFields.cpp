#include "ResultFields.h"
#include <QSqlRecord>
#include <QSqlQuery>
#include <QSqlResult>
#include <sqlite3.h>

namespace recall::session {

QStringList resultFieldNames(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QStringList names;
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0) {
        if (sqlite3_stmt *st = *static_cast<sqlite3_stmt *const *>(handle.constData());
            st && sqlite3_column_count(st) == record.count()) {
            for (int i = 0; i < record.count(); ++i)
                names << QString::fromUtf8(sqlite3_column_name(st, i));
            return names;
        }
    }
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

} // namespace recall::session
