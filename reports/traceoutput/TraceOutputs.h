#pragma once
#include "reports/trace/RecallTrace.h"
#include <QString>

class QPagedPaintDevice;

namespace recall::files {
class StagedFile;
}

namespace recall::trace {

enum class TraceOutputKind { Xlsx, Csv, Pdf };

// Writes the whole trace to `path` as a workbook (a sheet per section),
// comma-separated text or a paginated PDF. The file is written beside the
// target and renamed over it only when complete. Throws files::OutputError
// with the user's words on failure.
//
// Workbook: a first sheet "Parâmetros" (company, dates, base date, sequence,
// grouping, the traced lots, whether the check balances, how many
// inconsistencies are listed), then one sheet per
// section named by its title: bold headings on a frozen, filtered first row,
// typed cells (numbers, dates dd/mm/aaaa, moments dd/mm/aaaa hh:mm:ss, texts),
// and a "Total" row under the rows for the totalled columns (a SUBTOTAL of
// the column, so a filter shows the total of the rows it keeps).
//
// CSV: one file, the report's CSV conventions (UTF-8, CR LF, commas, quotes
// only where needed, dates as yyyy-MM-dd, numbers with '.'). The first column
// "Seção" names each row's section; the other columns are every section's
// headings, each once, in the order the sections list them (a heading two
// sections share is one column); a row fills its own section's columns.
// No totals: every line is a record.
//
// PDF: the pages of tracePages() (TracePages.h).
void writeTrace(const RecallTrace &trace, TraceOutputKind kind, const QString &path);

// The same into a staged file the caller created and will finish and put in
// place with others (a program writing several outputs all or none).
// Messages start with the file's label. Throws files::OutputError.
void writeTrace(const RecallTrace &trace, TraceOutputKind kind, files::StagedFile &file);

// Lays the trace out in A4 pages under the report's page header and paints
// them on `device` (a printer or a PDF writer) from its first page on.
void paintTrace(const RecallTrace &trace, QPagedPaintDevice &device);

// The CSV's first heading and its rows' section words.
QString csvSectionHeading();

} // namespace recall::trace
