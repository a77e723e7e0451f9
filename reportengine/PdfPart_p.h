// One PDF document of a share of a report's pages, written into a temporary
// file (a long report's PDF would take tens of megabytes of memory until the
// parts are joined): a long report is drawn by several of them at once, one
// per thread, and their pages joined into one file (PdfMerge).
#pragma once

#include <QByteArray>
#include <QPainter>
#include <QTemporaryFile>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "reportengine/PageModel.h"
#include "reportengine/PagePainter.h"

class QPdfWriter;

namespace rpt {

class PdfFontTagFilter;

// Drawn on the thread that makes it.
class PdfPart {
public:
    explicit PdfPart(const PageSetupInfo &setup);
    ~PdfPart();
    bool isOpen() const { return m_painter.isActive(); }
    bool addPage(const Page &page);
    // Ends the document; false when it could not be written.
    bool finish();
    // The finished document.
    std::unique_ptr<QTemporaryFile> takeFile() { return std::move(m_file); }
    int pageCount() const { return m_pages; }

private:
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<PdfFontTagFilter> m_filter;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    PagePainter m_pagePainter;
    int m_pages = 0;
};

// A PdfPart on a thread of its own, fed pages through a short queue that
// bounds the memory they hold.
class PdfPartThread {
public:
    // Throws std::system_error when no thread can be had.
    explicit PdfPartThread(const PageSetupInfo &setup);
    ~PdfPartThread();
    enum class Offer { Taken, Full, Failed };
    // Takes the page unless the part's queue is full or the part has failed.
    Offer offerPage(Page &page);
    // Pages taken so far: the next one taken is the part's page of this index.
    int pagesTaken() const { return m_taken; }
    // Waits for the queued pages and ends the document: its file, or false
    // when it failed.
    bool finish(std::unique_ptr<QTemporaryFile> *file);

private:
    void run(PageSetupInfo setup);
    void stop(bool keep);
    void markFailed();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Page> m_queue;
    bool m_closing = false, m_keep = true, m_failed = false;
    std::unique_ptr<QTemporaryFile> m_file;
    int m_taken = 0; // the layout's thread only
    std::thread m_thread;
};

} // namespace rpt
