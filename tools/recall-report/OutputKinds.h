#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <span>

namespace rpt {
class DataPipeline;
}
namespace recall {
class RecallReport;
}

namespace recall::files {
class StagedFile;
}

namespace recall::tools {

using files::StagedFile;


// The outputs recall-report can write. Each kind is one row of the table in
// OutputKinds.cpp, with its option, its help line and its writer.
enum class OutputKind { Csv, Pdf, Archive, Xlsx };

// One output asked for on the command line: its kind and the path's bytes.
struct ReportOutput {
    OutputKind kind;
    QByteArray path;
    bool operator==(const ReportOutput &) const = default;
};

// What writers that need every row get once the query is done.
class CompletedRun {
public:
    virtual ~CompletedRun() = default;
    virtual const rpt::DataPipeline &rows() = 0;
    // The laid-out report, set up once for every drawing output (the logo
    // is read once).
    virtual RecallReport &report() = 0;
};

// Writes one output into a device it does not own. Streaming writers take
// the rows as they come; the others write everything in write(). Throw
// files::OutputError (files/StagedFile.h).
class OutputWriter {
public:
    virtual ~OutputWriter() = default;
    virtual void begin(const QStringList &columns) { Q_UNUSED(columns); }
    virtual void addRow(const QVariantList &values) { Q_UNUSED(values); }
    virtual void write(CompletedRun &run) = 0;
};

struct OutputKindInfo {
    OutputKind kind;
    const char *option; // without dashes: "csv" is --csv
    const char *help; // the usage line after the option
    bool keepsRows; // its writer needs every row at the end
    bool needsGui; // it draws text: fonts need a QGuiApplication
    // The writer writes into `out`, which stays open until write() returns.
    std::unique_ptr<OutputWriter> (*makeWriter)(StagedFile &out);
};

std::span<const OutputKindInfo> outputKinds();
const OutputKindInfo &outputKind(OutputKind kind);
QString outputOption(OutputKind kind); // "--csv"

} // namespace recall::tools
