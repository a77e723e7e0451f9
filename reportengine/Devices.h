// Output devices: each takes pages as the layout produces them.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "reportengine/PageModel.h"
#include "reportengine/PageStore.h"
#include "reportengine/PagePainter.h"

class QPrinter;
class QIODevice;
class QSaveFile;

namespace rpt {

// Screen: keeps every page, packed, for the preview to show on demand.
class ScreenDevice : public PageSink {
public:
    bool begin(const PageSetupInfo &setup) override;
    bool addPage(Page &&page) override;
    bool end() override;
    // A failed run leaves no pages to show.
    void abort() override;

    int pageCount() const { return m_pages.size(); }
    Page page(int index) const { return m_pages.at(index); } // 0-based, decoded
    const PageStore &pages() const { return m_pages; }
    const PageSetupInfo &setup() const { return m_setup; }
    bool isComplete() const { return m_complete; }
    void clear();

    // Called after each page arrives (with the page count so far) and when
    // the last one is in.
    std::function<void(int)> onPageAdded;
    std::function<void()> onFinished;

private:
    PageStore m_pages;
    PageSetupInfo m_setup;
    bool m_complete = false;
};

// Renders one page to an image at `dpi` dots per inch (white paper).
QImage renderPage(const Page &page, double dpi);

// PDF file. Pages are drawn as the layout goes; past the first few, they
// are shared out among parts drawn at once on other threads (one per
// processor, up to four), whose pages are joined in order at the end. Memory
// holds the compressed file until then, a few kilobytes a page. Fonts are
// embedded as subsets (once per part); no encryption. The file appears only
// when complete.
class PdfDevice : public PageSink {
public:
    explicit PdfDevice(const QString &fileName);
    // Into an open device the caller owns and commits (`name` is for
    // messages): a caller writing several files can put them all in place
    // together.
    PdfDevice(QIODevice *device, const QString &name);
    ~PdfDevice() override;
    bool begin(const PageSetupInfo &setup) override;
    bool addPage(Page &&page) override;
    bool end() override;
    void abort() override;

    // Pages drawn on the calling thread before parts on other threads start.
    static constexpr int kPagesAlone = 24;
    // Parts on other threads at most; 0 (the default): one per processor
    // beyond the first, up to three.
    void setOtherThreads(int count) { m_otherThreads = count; }

private:
    struct Parts; // the documents being drawn, and which page is where
    void startParts();
    bool write(QIODevice *out);

    QString m_fileName;
    QIODevice *m_target = nullptr; // the caller's device, or m_file
    std::unique_ptr<QSaveFile> m_file;
    PageSetupInfo m_setup;
    std::unique_ptr<Parts> m_parts; // from begin() to end()
    int m_otherThreads = 0;
};

// A printer (or anything a QPrinter drives). The caller owns the printer.
class PrinterDevice : public PageSink {
public:
    explicit PrinterDevice(QPrinter &printer);
    ~PrinterDevice() override;
    bool begin(const PageSetupInfo &setup) override;
    bool addPage(Page &&page) override;
    bool end() override;
    void abort() override;

private:
    QPrinter &m_printer;
    QPainter m_painter;
    std::unique_ptr<PagePainter> m_pagePainter;
    int m_pages = 0;
};

} // namespace rpt
