#pragma once
#include "session/Backend.h"
#include <memory>

namespace recall::session {

// A PostgreSQL server: "SERVER NAME" is postgresql://host[:port]/database.
std::unique_ptr<Backend> makePostgresBackend();

} // namespace recall::session
