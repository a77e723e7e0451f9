#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace recall::session {

// The plant tables the module reads, described once: the session checks a
// plant's files against it, and plant administration turns it into DDL for
// each backend (tools/recall-db/PlantDdl.h), so SQLite and PostgreSQL cannot
// drift apart. Names are the server's names in lower case; schemas become
// attached SQLite files or real PostgreSQL schemas.
enum class ColumnType { Integer, Real, Text, Date, Blob };

struct ColumnDef {
    QString name;
    ColumnType type;
    bool primaryKey = false;
};

struct TableDef {
    QString schema;
    QString name;
    std::vector<ColumnDef> columns;
    QString qualifiedName() const { return schema + QLatin1Char('.') + name; }
};

struct IndexDef {
    QString schema;
    QString table;
    QString name;
    QStringList columns;
};

// The five server schemas, in the order they are created / attached.
const QStringList &schemaNames();
const std::vector<TableDef> &plantTables();
const std::vector<IndexDef> &plantIndexes();

} // namespace recall::session
