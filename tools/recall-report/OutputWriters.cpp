#include "OutputWriters.h"
#include "StagedFile.h"
#include "reports/recall/RecallCsvWriter.h"
#include "reports/recall/RecallLayout.h"
#include <reportengine/Archive.h>
#include <reportengine/Devices.h>

namespace recall::tools {

namespace {

// Rows as they come, one line each: memory does not grow with the report.
class CsvWriter final : public OutputWriter {
public:
    CsvWriter(QIODevice *out, const QString &shown) : m_writer(out), m_shown(shown) {}
    void begin(const QStringList &columns) override { guarded([&] { m_writer.writeHeader(columns); }); }
    void addRow(const QVariantList &values) override { guarded([&] { m_writer.writeRow(values); }); }
    void write(CompletedRun &) override {}

private:
    template<typename F>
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
template<typename Device>
class PageWriter final : public OutputWriter {
public:
    PageWriter(QIODevice *out, const QString &shown) : m_out(out), m_shown(shown) {}
    void write(CompletedRun &run) override
    {
        Device device(m_out, m_shown);
        RecallReport &report = run.report();
        if (!report.generate(device))
            throw OutputError(report.errorString(), false);
    }

private:
    QIODevice *m_out;
    QString m_shown;
};

} // namespace

std::unique_ptr<OutputWriter> makeCsvWriter(QIODevice *out, const QString &shown)
{
    return std::make_unique<CsvWriter>(out, shown);
}

std::unique_ptr<OutputWriter> makePdfWriter(QIODevice *out, const QString &shown)
{
    return std::make_unique<PageWriter<rpt::PdfDevice>>(out, shown);
}

std::unique_ptr<OutputWriter> makeArchiveWriter(QIODevice *out, const QString &shown)
{
    return std::make_unique<PageWriter<rpt::ArchiveDevice>>(out, shown);
}

} // namespace recall::tools
