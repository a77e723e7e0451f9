#pragma once
#include "reports/traceoutput/TraceOutputs.h"
#include "tools/common/ReportOptions.h"
#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <vector>

namespace recall::tools {

// One output asked for: its kind and the path's bytes.
struct TraceOutput {
    trace::TraceOutputKind kind;
    QByteArray path;
    bool operator==(const TraceOutput &) const = default;
};

// The command line of recall-trace: the report's options (ReportOptions.h),
// the lots by --lote N (slaughter lot identifiers, ID_LOTE_ABATE; a lot
// given twice counts once) and by origin, --pecuarista NAME and
// --propriedade NAME (at least one lot or name in all), and one or more of
// --xlsx OUT, --csv OUT, --pdf OUT.
struct RecallTraceArguments : ReportOptions {
    bool help = false;
    std::vector<qint64> lotes; // in command-line order
    QStringList pecuaristas; // supplier names, as given
    QStringList propriedades; // farm names, as given
    QList<TraceOutput> outputs; // in command-line order

    reports::RecallAsk ask(qint64 sessionCompany, qint64 lote) const { return askFor(sessionCompany, double(lote)); }
};

// The output option of a kind ("--xlsx").
QString traceOutputOption(trace::TraceOutputKind kind);

// `args` without the program name. Throws RecallUsageError.
RecallTraceArguments parseRecallTraceArguments(const QByteArrayList &args);
QString recallTraceUsage();

} // namespace recall::tools
