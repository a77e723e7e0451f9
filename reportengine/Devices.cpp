/*
 * Delivers laid-out report pages to one of three outputs: a page store for viewing, a PDF file or
 * a printer. They are driven alike: begin(), addPage() for the pages in order, then end(), or
 * abort() to drop the run. The PDF output spreads a long report over several partial documents,
 * one drawn on the calling thread and the rest on threads of their own. It records where each page
 * went, and end() uses that record to put the pages back in order. The printer output instead
 * paints each page into the open print job as it arrives.
 */
#include "reportengine/Devices.h"

#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>

#include "process/HeapTuning.h"
#include "PdfMerge_p.h"
#include "PdfPart_p.h"

#include <QThread>
#include <algorithm>
#include <system_error>

namespace rpt {

// ---------------------------------------------------------------- screen

bool ScreenDevice::begin(const PageSetupInfo &setup)
{
    clear();
    m_setup = setup;
    return true;
}

bool ScreenDevice::addPage(Page &&page)
{
    m_pages.append(page);
    if (onPageAdded)
        onPageAdded(m_pages.size());
    return true;
}

bool ScreenDevice::end()
{
    // Set before the callback, so a listener that asks isComplete() already gets true.
    m_complete = true;
    if (onFinished)
        onFinished();
    return true;
}

void ScreenDevice::abort() { clear(); }

void ScreenDevice::clear()
{
    m_pages.clear();
    m_complete = false;
}

QImage renderPage(const Page &page, double dpi)
{
    // Pixels per millimetre: at 96 dpi k is about 3.78, so paper 210 mm wide becomes 794 pixels.
    const double k = dpi / 25.4;
    // At least one pixel each way, because QPainter cannot paint on a null image.
    QImage img(qMax(1, qRound(page.paperMm.width() * k)), qMax(1, qRound(page.paperMm.height() * k)),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    PagePainter pp(k);
    pp.paint(p, page);
    return img;
}

// ---------------------------------------------------------------- PDF

struct PdfDevice::Parts {
    std::unique_ptr<PdfPart> first; // on the calling thread
    std::vector<std::unique_ptr<PdfPartThread>> others;
    // One entry per page, in report order: the document's number (0 is `first`, i + 1 is
    // others[i]) and the page's 0-based index inside it.
    std::vector<PdfPageSource> order;
    // Set even when no thread could be started, so the attempt is made once per run and not again
    // at each page.
    bool othersTried = false;
};

PdfDevice::PdfDevice(const QString &fileName) : m_fileName(fileName) { }

PdfDevice::PdfDevice(QIODevice *device, const QString &name) : m_fileName(name), m_target(device) { }

PdfDevice::~PdfDevice() { abort(); }

bool PdfDevice::begin(const PageSetupInfo &setup)
{
    // Drops whatever an unfinished earlier run left behind, so the device can be used again.
    abort();
    m_setup = setup;
    if (!m_target) {
        // QSaveFile writes to a temporary file until commit(), so a run that fails leaves an
        // existing file of this name as it was.
        m_file = std::make_unique<QSaveFile>(m_fileName);
        if (!m_file->open(QIODevice::WriteOnly)) {
            setError(QStringLiteral("Não foi possível criar o arquivo PDF \"%1\": %2")
                         .arg(m_fileName, m_file->errorString()));
            m_file.reset();
            return false;
        }
    }
    m_parts = std::make_unique<Parts>();
    m_parts->first = std::make_unique<PdfPart>(setup);
    if (!m_parts->first->isOpen()) {
        setError(QStringLiteral("Não foi possível iniciar o arquivo PDF \"%1\".").arg(m_fileName));
        abort();
        return false;
    }
    return true;
}

// Parts on other threads, as many as the processors beyond this one; none
// when no thread can be had.
void PdfDevice::startParts()
{
    m_parts->othersTried = true;
    // With no count set, 8 processors give 4 - 1 = 3 extra parts, and a single processor gives
    // none.
    const int extra = m_otherThreads > 0 ? m_otherThreads : std::clamp(QThread::idealThreadCount(), 1, 4) - 1;
    // If a thread cannot be created, the parts already started stay in use and the remaining pages
    // are shared among them and this thread.
    try {
        for (int i = 0; i < extra; ++i)
            m_parts->others.push_back(std::make_unique<PdfPartThread>(m_setup));
    } catch (const std::system_error &) {
    }
}

// A page goes to the first part on another thread with room in its queue;
// when none has, this thread draws it: the parts' shares follow their speed.
bool PdfDevice::addPage(Page &&page)
{
    if (!m_parts)
        return false;
    std::vector<PdfPageSource> &order = m_parts->order;
    // The first 24 pages stay in part 0, so a short report starts no threads and write() has
    // nothing to join.
    if (int(order.size()) >= kPagesAlone) {
        if (!m_parts->othersTried)
            startParts();
        for (size_t i = 0; i < m_parts->others.size(); ++i) {
            PdfPartThread &part = *m_parts->others[i];
            // Read before the offer: the count so far is the index the page gets if this part
            // takes it.
            const int index = part.pagesTaken();
            const PdfPartThread::Offer offer = part.offerPage(page);
            if (offer == PdfPartThread::Offer::Full)
                continue;
            if (offer == PdfPartThread::Offer::Failed) {
                setError(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\".").arg(m_fileName));
                return false;
            }
            order.push_back({int(i) + 1, index});
            return true;
        }
    }
    if (!m_parts->first->addPage(page)) {
        setError(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\".").arg(m_fileName));
        return false;
    }
    order.push_back({0, m_parts->first->pageCount() - 1});
    return true;
}

// The parts' pages in order: one part's file as it is, several joined.
bool PdfDevice::write(QIODevice *out)
{
    std::vector<std::unique_ptr<QTemporaryFile>> documents;
    bool complete = m_parts->first->finish();
    documents.push_back(m_parts->first->takeFile());
    for (const auto &part : m_parts->others) {
        documents.emplace_back();
        // finish() stands left of && so that it runs for this part even when an earlier one has
        // failed.
        complete = part->finish(&documents.back()) && complete;
    }
    QString why;
    if (!complete) {
        why = QStringLiteral("uma parte das páginas não pôde ser desenhada");
    } else if (documents.size() == 1) {
        // With a single document its bytes are copied as they are, in chunks of up to 1 MiB.
        QTemporaryFile &only = *documents.front();
        if (!only.seek(0))
            why = only.errorString();
        QByteArray chunk;
        while (why.isEmpty() && !(chunk = only.read(1 << 20)).isEmpty())
            if (out->write(chunk) != chunk.size())
                why = out->errorString();
        if (why.isEmpty())
            return true;
    } else {
        // The join works from file names, so `documents` must outlive it: a QTemporaryFile by
        // default deletes its file when destroyed.
        std::vector<QString> files;
        for (const auto &d : documents)
            files.push_back(d->fileName());
        const bool merged = mergePdfPages(files, m_parts->order, out, &why);
        // The join held a part's objects, many small blocks, now freed:
        // handed back at once, before later allocations settle among them
        // and keep them resident.
        recall::process::returnFreedHeap();
        if (merged)
            return true;
        // An error reported by the output device is preferred to the join's own message.
        why = out->errorString().isEmpty() ? why : out->errorString();
    }
    setError(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\": %2").arg(m_fileName, why));
    return false;
}

bool PdfDevice::end()
{
    // No parts means that begin() failed or that the run has already ended or been aborted.
    if (!m_parts)
        return false;
    const bool written = write(m_file ? static_cast<QIODevice *>(m_file.get()) : m_target);
    m_parts.reset();
    if (!m_file) // the caller's device: it commits its own
        return written;
    if (written && !m_file->commit()) {
        setError(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\": %2").arg(m_fileName, m_file->errorString()));
        m_file.reset();
        return false;
    }
    if (!written)
        m_file->cancelWriting();
    m_file.reset();
    return written;
}

// Also called by begin() and the destructor, so it must do nothing when no run is open. After
// end() both pointers are null, and a committed file is not touched.
void PdfDevice::abort()
{
    m_parts.reset();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

// ---------------------------------------------------------------- printer

PrinterDevice::PrinterDevice(QPrinter &printer) : m_printer(printer) { }

PrinterDevice::~PrinterDevice()
{
    // A job still open here was never ended; it is cancelled rather than finished with part of its
    // pages.
    if (m_painter.isActive())
        abort();
}

bool PrinterDevice::begin(const PageSetupInfo &setup)
{
    m_pages = 0;
    m_printer.setDocName(setup.jobName);
    m_printer.setFullPage(true);
    if (!m_printer.setPageLayout(setup.layout)) {
        // Some drivers refuse a layout as a whole; paper and orientation alone
        // are what the pages need (they carry their own margins).
        m_printer.setPageSize(setup.layout.pageSize());
        m_printer.setPageOrientation(setup.layout.orientation());
    }
    // Starting the painter opens the job with its first page ready, which is why addPage() asks
    // for a new page from the second one on.
    if (!m_painter.begin(&m_printer)) {
        setError(QStringLiteral("Não foi possível iniciar a impressão em \"%1\".").arg(m_printer.printerName()));
        return false;
    }
    // The painter's origin is the paper's corner (full page); its units are
    // the printer's dots.
    m_pagePainter = std::make_unique<PagePainter>(m_printer.resolution() / 25.4);
    return true;
}

bool PrinterDevice::addPage(Page &&page)
{
    if (!m_painter.isActive())
        return false;
    if (m_pages > 0 && !m_printer.newPage()) {
        setError(QStringLiteral("Falha ao enviar página à impressora \"%1\".").arg(m_printer.printerName()));
        return false;
    }
    m_pagePainter->paint(m_painter, page);
    ++m_pages;
    return true;
}

bool PrinterDevice::end()
{
    if (!m_painter.isActive())
        return false;
    if (!m_painter.end()) {
        setError(QStringLiteral("Falha ao concluir a impressão em \"%1\".").arg(m_printer.printerName()));
        return false;
    }
    return true;
}

void PrinterDevice::abort()
{
    if (m_painter.isActive()) {
        // The job is aborted while still active; ending the painter first would complete it as a
        // normal print.
        m_printer.abort();
        m_painter.end();
    }
}

} // namespace rpt
