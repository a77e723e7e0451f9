/*
 * Puts the report into a staged file through one of three writer classes, picked by the factories
 * at the end. The CSV writer does its work in begin() and addRow(), while the query is still
 * running. The page and workbook writers let the rows pass and draw from the CompletedRun in
 * write(), so they depend on the run having kept every row.
 */
#include "OutputWriters.h"
#include "files/StagedFile.h"
#include "reports/recall/RecallCsvWriter.h"
#include "reports/recalllayout/RecallReport.h"
#include <reportengine/Archive.h>
#include <reportengine/Devices.h>
#include <reportengine/XlsxExport.h>

namespace recall::tools {

using files::OutputError;
using files::StagedFile;

namespace {

// Rows as they come, one line each: memory does not grow with the report.
class CsvWriter final : public OutputWriter {
public:
    CsvWriter(QIODevice *out, const QString &shown) : m_writer(out), m_shown(shown) { }
    void begin(const QStringList &columns) override
    {
        guarded([&] { m_writer.writeHeader(columns); });
    }
    void addRow(const QVariantList &values) override
    {
        guarded([&] { m_writer.writeRow(values); });
    }
    void write(CompletedRun &) override { }

private:
    // Rewraps the CSV writer's own error as OutputError, the type the run catches around each
    // writer call, and adds the option and the file shown to the user.
    template <typename F>
    void guarded(F &&f)
    {
        try {
            f();
        } catch (const reports::RecallOutputError &e) {
            throw OutputError(QStringLiteral("--csv: \"%1\": %2").arg(m_shown, e.message()), false);
        }
    }

    reports::RecallCsvWriter m_writer;
    QString m_shown;
};

// The laid-out report drawn into one device.
template <typename Device>
class PageWriter final : public OutputWriter {
public:
    PageWriter(QIODevice *out, const QString &shown) : m_out(out), m_shown(shown) { }
    void write(CompletedRun &run) override
    {
        // The device lives only for this call, so it is already destroyed when the run calls
        // finish() on the staged file.
        Device device(m_out, m_shown);
        RecallReport &report = run.report();
        if (!report.generate(device))
            throw OutputError(report.errorString(), false);
    }

private:
    QIODevice *m_out;
    QString m_shown;
};

// The rows as a workbook, with the page header's parameters.
class XlsxWriter final : public OutputWriter {
public:
    explicit XlsxWriter(StagedFile &out) : m_out(out) { }
    void write(CompletedRun &run) override
    {
        QString error;
        if (!rpt::exportXlsx(run.report().report(), m_out, &error))
            throw OutputError(QStringLiteral("--xlsx: %1").arg(error), false);
    }

private:
    // A reference, so the staged file must outlive this writer.
    StagedFile &m_out;
};

} // namespace

std::unique_ptr<OutputWriter> makeCsvWriter(StagedFile &out)
{
    return std::make_unique<CsvWriter>(out.device(), out.shown());
}

std::unique_ptr<OutputWriter> makePdfWriter(StagedFile &out)
{
    return std::make_unique<PageWriter<rpt::PdfDevice>>(out.device(), out.shown());
}

std::unique_ptr<OutputWriter> makeArchiveWriter(StagedFile &out)
{
    return std::make_unique<PageWriter<rpt::ArchiveDevice>>(out.device(), out.shown());
}

std::unique_ptr<OutputWriter> makeXlsxWriter(StagedFile &out) { return std::make_unique<XlsxWriter>(out); }

} // namespace recall::tools
