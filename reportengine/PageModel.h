// Laid-out pages: what every output device draws. Coordinates are millimetres
// from the paper's top-left corner, so a page needs neither the report nor its
// data to be drawn again (screen, printer, PDF, archive).
#pragma once

#include <QImage>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <vector>

#include "reportengine/Fonts.h"

namespace rpt {

enum class Align : quint8 { Left = 0, Right = 1, Center = 2 };

// A run of text drawn on its box's top edge (the box's top is the top of the
// font's ascent) and aligned horizontally inside the box. Texts are
// transparent: whatever is under them stays visible.
struct TextItem {
    QRectF box;
    QString text;
    FontId font = 0;
    Align align = Align::Left;
};

// Lines, rectangles and pictures, drawn in the order they were laid out and
// always beneath the texts of the page.
struct ShapeItem {
    enum Kind : quint8 { Line = 0, Rect = 1, Image = 2 };
    Kind kind = Line;
    bool filled = false; // Rect: fill with `fill`
    bool outlined = false; // Rect: outline with `pen`, `penPt`
    float penPt = 0.75f; // line weight in points
    QRgb pen = 0xff000000;
    QRgb fill = 0xffffffff;
    int image = -1; // Image: index into Page::images
    // Line: from rect.topLeft() to rect.bottomRight(); Rect/Image: the box.
    QRectF rect;

    static ShapeItem line(QPointF from, QPointF to, double weightPt, QRgb color = 0xff000000);
    static ShapeItem rectangle(const QRectF &r, bool filled, QRgb fill, bool outlined, double weightPt = 0.75,
                               QRgb pen = 0xff000000);
    static ShapeItem picture(const QRectF &r, int imageIndex);
};

// Where a detail band printed a row of the report's data: its top and
// height on the page. A viewer maps a point of the page back to the row.
struct RowBand {
    int row = -1; // of the pipeline, from 0
    double topMm = 0;
    double heightMm = 0;
};

struct Page {
    int number = 0; // absolute page number, from 1
    QSizeF paperMm; // paper as printed (orientation applied)
    std::vector<ShapeItem> shapes;
    std::vector<TextItem> texts;
    std::vector<QImage> images; // pictures used on this page (implicitly shared)
    std::vector<RowBand> rowBands; // in the order they were printed

    int addImage(const QImage &img);
    // The data row whose detail band holds the height `yMm`; -1 for none.
    int rowAt(double yMm) const;
    bool isBlank() const { return shapes.empty() && texts.empty(); }
};

enum DumpPart { DumpTexts = 1, DumpShapes = 2, DumpAll = 3 };

// Readable, stable text form of a page: one primitive per line, millimetres
// with two decimals. What the pagination tests compare.
QString dumpPage(const Page &page, int parts = DumpAll);
QString dumpPages(const std::vector<Page> &pages, int parts = DumpAll);

// Receives pages one by one as the layout produces them; devices implement it,
// so a long report never needs all its pages in memory at once.
struct PageSetupInfo {
    QSizeF paperMm; // orientation applied
    QPageLayout layout; // paper and orientation, zero margins
    QString jobName;
    QString creator; // the program a PDF names as its maker; empty: none
};

class PageSink {
public:
    virtual ~PageSink();
    virtual bool begin(const PageSetupInfo &setup);
    // Returns false on a failure (errorString() says why); generation stops.
    virtual bool addPage(Page &&page) = 0;
    // False once the sink has all the pages it wants (a page range): the
    // layout stops early without an error.
    virtual bool wantsMorePages() const { return true; }
    virtual bool end();
    // Called instead of end() when generation fails: nothing half-written stays.
    virtual void abort();
    QString errorString() const { return m_error; }

protected:
    void setError(const QString &e) { m_error = e; }

private:
    QString m_error;
};

// Page range filter in front of another sink: pages outside [from, to] are
// dropped (to == 0: up to the end); numbers keep their absolute value.
class PageRangeSink : public PageSink {
public:
    PageRangeSink(PageSink &target, int fromPage, int toPage);
    bool begin(const PageSetupInfo &setup) override;
    bool addPage(Page &&page) override;
    bool wantsMorePages() const override;
    bool end() override;
    void abort() override;

private:
    PageSink &m_target;
    int m_from;
    int m_to;
    int m_last = 0;
    int m_forwarded = 0;
};

// Keeps every page: what the screen preview shows and pages through.
class PageCollector : public PageSink {
public:
    bool begin(const PageSetupInfo &setup) override;
    bool addPage(Page &&page) override;
    std::vector<Page> pages;
    PageSetupInfo setup;
};

} // namespace rpt
