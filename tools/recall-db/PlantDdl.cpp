/*
 * Builds the SQL that creates a plant's tables, indexes and one view, as a list of statements in
 * the order they must run. One catalogue (plantTables() and plantIndexes()) feeds both engines;
 * only the type names and the place of the schema in a name differ by dialect. Nothing is executed
 * here: the code that creates a plant runs the list inside its own transaction.
 */
#include "PlantDdl.h"
#include "session/SchemaCatalog.h"

namespace recall::session {

namespace {
using T = ColumnType;

// A date becomes TEXT on SQLite, which has no date type of its own, and a timestamp without
// fractional seconds on PostgreSQL.
QString typeName(ColumnType type, Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    switch (type) {
    case T::Integer:
        return pg ? QStringLiteral("bigint") : QStringLiteral("INTEGER");
    case T::Real:
        return pg ? QStringLiteral("double precision") : QStringLiteral("REAL");
    case T::Text:
        return pg ? QStringLiteral("text") : QStringLiteral("TEXT");
    case T::Date:
        return pg ? QStringLiteral("timestamp(0) without time zone") : QStringLiteral("TEXT");
    case T::Blob:
        return pg ? QStringLiteral("bytea") : QStringLiteral("BLOB");
    }
    return {};
}

} // namespace

QStringList plantDdl(Dialect dialect)
{
    QStringList out;
    for (const TableDef &t : plantTables()) {
        QStringList cols;
        for (const ColumnDef &c : t.columns)
            cols << c.name + QLatin1Char(' ') + typeName(c.type, dialect)
                        + (c.primaryKey ? QStringLiteral(" PRIMARY KEY") : QString());
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(t.qualifiedName(), cols.join(QStringLiteral(", ")));
    }
    // SQLite wants the schema on the index name and a bare table name; PostgreSQL wants the
    // reverse and puts the index in its table's schema.
    for (const IndexDef &i : plantIndexes()) {
        const QString cols = i.columns.join(QStringLiteral(", "));
        if (dialect == Dialect::Sqlite)
            out << QStringLiteral("CREATE INDEX %1.%2 ON %3 (%4)").arg(i.schema, i.name, i.table, cols);
        else
            out << QStringLiteral("CREATE INDEX %1 ON %2.%3 (%4)").arg(i.name, i.schema, i.table, cols);
    }
    // Kept after the tables, because PostgreSQL refuses a view over a table that does not exist
    // yet.
    const QString viewCols =
        QStringLiteral("tipo, operacao, id, data_abate, id_especie_gado, id_linha_producao, id_lote_abate, "
                       "numero_lote, peso, quantidade");
    // A view in an attached SQLite file may only name objects of its own file.
    out << QStringLiteral("CREATE VIEW tulmo.v_posicao_etiqueta AS SELECT %1 FROM %2")
               .arg(viewCols, dialect == Dialect::Sqlite ? QStringLiteral("posicao_etiqueta")
                                                         : QStringLiteral("tulmo.posicao_etiqueta"));
    return out;
}

} // namespace recall::session
