/*
 * Draws a share of a report's pages into a temporary PDF on a separate thread. Pages move from
 * offerPage() through a bounded queue to run(), which paints them through QPdfWriter and the tag
 * filter into the file. m_mutex guards the queue and the closing, keep and failed flags while the
 * thread runs; finish() takes the file only after the join, so it needs no lock there.
 */
#include "PdfPart_p.h"

#include <QPdfWriter>
#include <exception>

#include "PdfFontTags_p.h"
#include "process/QuietThread.h"

namespace rpt {

namespace {
// Pages waiting for a part's thread.
constexpr size_t kQueuedPages = 8;
} // namespace

PdfPart::PdfPart(const PageSetupInfo &setup)
    : m_file(std::make_unique<QTemporaryFile>()), m_pagePainter(100.0) // 2540 dpi: one unit is 0.01 mm
{
    m_pagePainter.setSnapGlyphs(true);
    if (!m_file->open())
        return; // not open: isOpen() says so
    m_filter = std::make_unique<PdfFontTagFilter>(m_file.get());
    m_writer = std::make_unique<QPdfWriter>(m_filter.get());
    // 2540 units per inch over 25.4 mm gives 100 per mm, matching the 100.0 given to
    // m_pagePainter: a width of 210 mm is 21000 units.
    m_writer->setResolution(2540);
    m_writer->setPageLayout(setup.layout);
    m_writer->setTitle(setup.jobName);
    if (!setup.creator.isEmpty())
        m_writer->setCreator(setup.creator);
    m_painter.begin(m_writer.get());
}

PdfPart::~PdfPart()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool PdfPart::addPage(const Page &page)
{
    // begin() has already opened the first page, so newPage() is needed from the second on.
    if (!m_painter.isActive() || (m_pages > 0 && !m_writer->newPage()))
        return false;
    m_pagePainter.paint(m_painter, page);
    ++m_pages;
    return true;
}

bool PdfPart::finish()
{
    if (!m_painter.isActive())
        return false;
    // The order matters: end() completes the document, and the writer must be gone before the
    // filter it writes into is finished and the file flushed.
    m_painter.end();
    m_writer.reset();
    const bool written = m_filter->finish() && m_file->flush();
    m_filter.reset();
    return written;
}

PdfPartThread::PdfPartThread(const PageSetupInfo &setup)
    : m_thread(recall::process::startQuietThread([this, setup] {
          // Nothing may leave a thread's function: out of memory fails the part.
          try {
              run(setup);
          } catch (const std::exception &) {
              markFailed();
          }
      }))
{
}

PdfPartThread::~PdfPartThread() { stop(false); }

PdfPartThread::Offer PdfPartThread::offerPage(Page &page)
{
    // Full and Failed leave the page with the caller, which can offer it again.
    const std::lock_guard lock(m_mutex);
    if (m_failed)
        return Offer::Failed;
    if (m_queue.size() >= kQueuedPages)
        return Offer::Full;
    m_queue.push_back(std::move(page));
    ++m_taken;
    m_ready.notify_one();
    return Offer::Taken;
}

bool PdfPartThread::finish(std::unique_ptr<QTemporaryFile> *file)
{
    stop(true);
    *file = std::move(m_file);
    return !m_failed;
}

void PdfPartThread::stop(bool keep)
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
        m_keep = m_keep && keep;
        m_ready.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void PdfPartThread::markFailed()
{
    const std::lock_guard lock(m_mutex);
    m_failed = true;
    m_queue.clear();
}

// The document lives and dies on this thread, as its painter needs.
void PdfPartThread::run(PageSetupInfo setup)
{
    PdfPart part(setup);
    bool ok = part.isOpen();
    if (!ok)
        markFailed();
    for (;;) {
        Page page;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [&] { return !m_queue.empty() || m_closing; });
            // Closing with m_keep set drains the queue first; with it cleared, waiting pages are
            // dropped.
            if (m_queue.empty() || !m_keep)
                break;
            page = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Drawn with the lock released, so offerPage() is not held up. After a failure the loop
        // stays until closing.
        if (ok && !part.addPage(page)) {
            ok = false;
            markFailed();
        }
    }
    const bool keep = [&] {
        const std::lock_guard lock(m_mutex);
        return m_keep;
    }();
    if (ok && keep && part.finish())
        m_file = part.takeFile();
    else
        markFailed();
}

} // namespace rpt
