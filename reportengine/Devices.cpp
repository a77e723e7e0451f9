#include "reportengine/Devices.h"

#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "reportengine/PdfFontTags.h"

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
    m_pages.push_back(std::move(page));
    if (onPageAdded)
        onPageAdded(int(m_pages.size()));
    return true;
}

bool ScreenDevice::end()
{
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
    const double k = dpi / 25.4;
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

PdfDevice::PdfDevice(const QString &fileName)
    : m_fileName(fileName), m_pagePainter(100.0) // 2540 dpi: one unit is 0.01 mm
{
    m_pagePainter.setSnapGlyphs(true);
}

PdfDevice::PdfDevice(QIODevice *device, const QString &name) : m_fileName(name), m_target(device), m_pagePainter(100.0)
{
    m_pagePainter.setSnapGlyphs(true);
}

PdfDevice::~PdfDevice()
{
    if (m_painter.isActive())
        abort();
}

bool PdfDevice::begin(const PageSetupInfo &setup)
{
    m_pages = 0;
    QIODevice *out = m_target;
    if (!out) {
        m_file = std::make_unique<QSaveFile>(m_fileName);
        if (!m_file->open(QIODevice::WriteOnly)) {
            setError(QStringLiteral("Não foi possível criar o arquivo PDF \"%1\": %2")
                         .arg(m_fileName, m_file->errorString()));
            m_file.reset();
            return false;
        }
        out = m_file.get();
    }
    m_filter = std::make_unique<PdfFontTagFilter>(out);
    m_writer = std::make_unique<QPdfWriter>(m_filter.get());
    m_writer->setResolution(2540);
    m_writer->setPageLayout(setup.layout);
    m_writer->setTitle(setup.jobName);
    m_writer->setCreator(QStringLiteral("VALDRIMO Software"));
    if (!m_painter.begin(m_writer.get())) {
        setError(QStringLiteral("Não foi possível iniciar o arquivo PDF \"%1\".").arg(m_fileName));
        abort();
        return false;
    }
    return true;
}

bool PdfDevice::addPage(Page &&page)
{
    if (!m_painter.isActive())
        return false;
    if (m_pages > 0 && !m_writer->newPage()) {
        setError(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\".").arg(m_fileName));
        return false;
    }
    m_pagePainter.paint(m_painter, page);
    ++m_pages;
    return true;
}

bool PdfDevice::end()
{
    if (!m_painter.isActive())
        return false;
    m_painter.end();
    m_writer.reset();
    const bool written = m_filter->finish();
    const QString filterError = m_filter->errorString();
    m_filter.reset();
    if (!m_file) {
        // The caller's device: it reports and commits its own errors.
        if (!written)
            setError(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\": %2").arg(m_fileName, filterError));
        return written;
    }
    if (!written || !m_file->commit()) {
        setError(QStringLiteral("Falha ao gravar o arquivo PDF \"%1\": %2").arg(m_fileName, m_file->errorString()));
        m_file.reset();
        return false;
    }
    m_file.reset();
    return true;
}

void PdfDevice::abort()
{
    if (m_painter.isActive())
        m_painter.end();
    m_writer.reset();
    m_filter.reset();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

// ---------------------------------------------------------------- printer

PrinterDevice::PrinterDevice(QPrinter &printer) : m_printer(printer) { }

PrinterDevice::~PrinterDevice()
{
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
        m_printer.abort();
        m_painter.end();
    }
}

} // namespace rpt
