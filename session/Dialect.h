#pragma once

namespace recall::session {

// The SQL a backend speaks: the embedded plant database's or the server's.
enum class Dialect { Sqlite, Postgres };

} // namespace recall::session
