#pragma once
#include "OutputKinds.h"
#include "tools/common/ReportOptions.h"
#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

namespace recall::tools {

// The command line of recall-report: the report's options (ReportOptions.h),
// [--lote N] and one or more outputs (--csv OUT, --pdf OUT, ... :
// OutputKinds.h). Options take their value as the next argument or after
// '='. File paths stay the bytes they were given; the other values are read
// in the locale's encoding.
struct RecallReportArguments : ReportOptions {
    bool help = false;
    double lote = 0;
    // The outputs asked for, in command-line order.
    QList<ReportOutput> outputs;

    // The report asked for, the session's company standing in for a
    // missing --empresa.
    reports::RecallAsk ask(qint64 sessionCompany) const { return askFor(sessionCompany, lote); }
};

// `args` without the program name. Throws RecallUsageError.
RecallReportArguments parseRecallReportArguments(const QByteArrayList &args);
QString recallReportUsage();

} // namespace recall::tools
