#pragma once
#include "reports/trace/RecallTrace.h"

class QPagedPaintDevice;

namespace recall::trace {

enum class TraceOutputKind { Xlsx, Csv, Pdf };

// Writes the whole trace to `path` as a workbook (a sheet per section),
// comma-separated text or a paginated PDF. The file is written beside the
// target and renamed over it only when complete. Throws files::OutputError
// with the user's words on failure.
void writeTrace(const RecallTrace &trace, TraceOutputKind kind, const QString &path);

// Lays the trace out in A4 pages under the report's page header and paints
// them on `device` (a printer or a PDF writer) from its first page on.
void paintTrace(const RecallTrace &trace, QPagedPaintDevice &device);

} // namespace recall::trace
