// Reads the recall rows from the CSV the recall-report tool writes (UTF-8,
// header line of column names, RFC 4180 quoting, dates 'YYYY-MM-DD' or
// 'YYYY-MM-DD HH:MM:SS', numbers with '.', empty = missing) into an engine
// table typed like the query's rows.
#pragma once

#include <QByteArray>
#include <QString>

#include "rows/DataPipeline.h"

namespace recall {

// False with `error` (what and on which line) when the file cannot be read,
// a quote is left open, a line has the wrong number of fields, or a recall
// column is missing from the header.
bool readRecallCsv(const QString &fileName, rpt::MemoryTable &table, QString *error = nullptr);
bool parseRecallCsv(const QByteArray &data, rpt::MemoryTable &table, QString *error = nullptr);

} // namespace recall
