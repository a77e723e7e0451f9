#pragma once
#include <QStringList>

class QSqlQuery;

namespace recall::session {

// The column names of an executed query exactly as the server names them.
// Qt's SQLite driver drops every double quote from a name, so a column
// aliased "Lote ""A""" would come back as Lote A; here it stays Lote "A".
QStringList resultFieldNames(const QSqlQuery &query);

} // namespace recall::session
