// One PDF document of a share of a report's pages, written into memory: a
// long report is drawn by several of them at once, one per thread, and
// their pages joined into one file (PdfMerge).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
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
    QByteArray takeBytes() { return std::exchange(m_bytes, {}); }
    int pageCount() const { return m_pages; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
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
    // Waits for the queued pages and ends the document: its bytes, or false
    // when it failed.
    bool finish(QByteArray *bytes);

private:
    void run(PageSetupInfo setup);
    void stop(bool keep);
    void markFailed();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Page> m_queue;
    bool m_closing = false, m_keep = true, m_failed = false;
    QByteArray m_bytes;
    int m_taken = 0; // the layout's thread only
    std::thread m_thread;
};

} // namespace rpt
