// The trace's writers behind writeTrace(). Private to this folder.
#pragma once
#include "reports/trace/RecallTrace.h"
#include <QByteArray>
#include <QString>

class QIODevice;

namespace recall::trace::detail {

// The workbook at `path` (a name the writer opens itself); the reason of a
// failure, else empty.
QString writeTraceWorkbook(const RecallTrace &trace, const QByteArray &path);

// The CSV into `device`; throws reports::RecallOutputError when the device
// refuses the bytes.
void writeTraceCsv(const RecallTrace &trace, QIODevice *device);

} // namespace recall::trace::detail
