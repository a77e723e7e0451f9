#pragma once
#include "session/Dialect.h"
#include <QStringList>

namespace recall::session {

// CREATE TABLE / CREATE INDEX / CREATE VIEW statements for the plant tables
// of the schema catalogue, for a new plant on `dialect`.
QStringList plantDdl(Dialect dialect);

} // namespace recall::session
