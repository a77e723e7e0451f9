/*
 * Writes a recall trace as a workbook, as CSV or as a PDF into a staged file, or paints its pages
 * on a paged device. The overload taking a path has files::writeWhole supply the staged file and
 * passes it to the other overload. An OutputError thrown below is handed to writeWhole as a text
 * and thrown again once that call has returned. PDF output and painting both draw from
 * layTracePages(), which gives them one page at a time.
 */
#include "TraceOutputs.h"
#include "TracePages.h"
#include "TraceWriters_p.h"
#include "files/Inputs.h"
#include "files/StagedFile.h"
#include "reports/recall/RecallCsvWriter.h"
#include <QFile>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cerrno>

#include "reportengine/Devices.h"
#include "reportengine/PagePainter.h"

namespace recall::trace {

using files::OutputError;
using files::StagedFile;

namespace {

// The disk's own word first (a full disk is said as such), else `message`.
[[noreturn]] void fail(const StagedFile &file, const QString &message)
{
    if (file.failed())
        throw OutputError(file.failure(), false);
    throw OutputError(file.said(message), false);
}

void writePdf(const RecallTrace &trace, StagedFile &file)
{
    rpt::PdfDevice pdf(file.device(), file.shown());
    bool ok = pdf.begin(tracePageSetup());
    ok = ok && layTracePages(trace, [&pdf](rpt::Page &&page) { return pdf.addPage(std::move(page)); });
    if (!ok) {
        // Read before abort(), so the message is the one that belongs to the failed step.
        const QString why = pdf.errorString();
        pdf.abort();
        fail(file, why);
    }
    if (!pdf.end())
        fail(file, pdf.errorString());
}

void writeXlsx(const RecallTrace &trace, StagedFile &file)
{
    // Cleared first, so that a value left by an earlier call is not taken for this write's below.
    errno = 0;
    const QString why = detail::writeTraceWorkbook(trace, QFile::encodeName(file.writePath()));
    if (why.isEmpty())
        return;
    // Noted on the file before fail(), which asks the file for its own failure before it uses the
    // message.
    if (errno == ENOSPC || errno == EDQUOT)
        file.noteError(errno);
    fail(file, QStringLiteral("Não foi possível gravar a planilha \"%1\": %2").arg(file.shown(), why));
}

} // namespace

void writeTrace(const RecallTrace &trace, TraceOutputKind kind, StagedFile &file)
{
    switch (kind) {
    case TraceOutputKind::Xlsx:
        writeXlsx(trace, file);
        return;
    case TraceOutputKind::Csv:
        // The CSV writer has its own exception type; it is turned into OutputError here, so
        // callers have one type to catch for the three kinds.
        try {
            detail::writeTraceCsv(trace, file.device());
        } catch (const reports::RecallOutputError &e) {
            fail(file, QStringLiteral("\"%1\": %2").arg(file.shown(), e.message()));
        }
        return;
    case TraceOutputKind::Pdf:
        writePdf(trace, file);
        return;
    }
}

void writeTrace(const RecallTrace &trace, TraceOutputKind kind, const QString &path)
{
    // Checked against the open session's inputs and put in place as every
    // output of a window is.
    QString error;
    const bool written = files::writeWhole(
        path,
        [&](StagedFile &file, QString *why) {
            try {
                writeTrace(trace, kind, file);
                return true;
            } catch (const OutputError &e) {
                *why = e.message();
                return false;
            }
        },
        &error);
    if (!written)
        throw OutputError(error, false);
}

void paintTrace(const RecallTrace &trace, QPagedPaintDevice &device)
{
    // The pages carry their own margins: the painter starts at the paper's corner.
    device.setPageLayout(tracePageSetup().layout);
    QPainter painter;
    if (!painter.begin(&device))
        return;
    // Pages are measured in millimetres and an inch has 25.4 of them: at 300 dpi the scale is
    // about 11.81 device units per millimetre.
    rpt::PagePainter pages(device.logicalDpiX() / 25.4);
    bool first = true;
    layTracePages(trace, [&](rpt::Page &&page) {
        // The painter already stands on the device's first page; asking for a new one there would
        // leave a blank sheet in front.
        if (!first && !device.newPage())
            return false;
        first = false;
        pages.paint(painter, page);
        return true;
    });
    painter.end();
}

} // namespace recall::trace
