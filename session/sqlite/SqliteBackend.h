#pragma once
#include "session/Backend.h"
#include <QString>
#include <memory>

namespace recall::session {

// The embedded plant database: "SERVER NAME" is a folder of five SQLite
// files (see SqlitePlant.h). open() checks the folder and the login on a
// private read-only handle and opens an in-memory connection with nothing
// attached; enableRole() checks the role password and only then attaches the
// five files read-only under their schema names.
//
// Registered on every connection (per connection, through the driver's
// sqlite3 handle): set_empresa(x), get_empresa(), permissao_empresa(codigo),
// nome_pecuarista_lote(id), propriedade_rural_lote(id), sysdate(),
// session_user(), Unicode-aware upper(x)/lower(x), to_date_br(text), a
// case-sensitive LIKE (ESCAPE '' allowed, as on PostgreSQL) and
// as_column_type(column, text) (a typed text converted to the column's
// kind, for comparisons); plus a one-row temporary view dual.
std::unique_ptr<Backend> makeSqliteBackend();

// 'dd/mm/yyyy' or 'dd/mm/yyyy hh:mm[:ss]' -> 'YYYY-MM-DD HH:MM:SS'; a null
// string for anything else (the SQL function to_date_br).
QString dateTextFromBrazilian(const QString &text);

} // namespace recall::session
