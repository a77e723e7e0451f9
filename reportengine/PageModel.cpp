/*
 * Builds the drawing primitives of a page, writes pages as comparable text and passes finished
 * pages on to sinks. A sink gets begin(), then addPage() for each page, then end(), or abort() if
 * generation fails. The range filter sits in front of another sink, forwards the pages inside its
 * limits and copies the target's error text on failure; the collector simply keeps what it
 * receives.
 */
#include "reportengine/PageModel.h"

#include <QTextStream>

namespace rpt {

ShapeItem ShapeItem::line(QPointF from, QPointF to, double weightPt, QRgb color)
{
    ShapeItem s;
    s.kind = Line;
    // The rectangle only carries the two end points and must not be normalized: a line from x 50
    // to x 20 has width -30, and right() still gives 20.
    s.rect = QRectF(from, to);
    s.penPt = float(weightPt);
    s.pen = color;
    return s;
}

ShapeItem ShapeItem::rectangle(const QRectF &r, bool filled, QRgb fill, bool outlined, double weightPt, QRgb pen)
{
    ShapeItem s;
    s.kind = Rect;
    s.rect = r;
    s.filled = filled;
    s.fill = fill;
    s.outlined = outlined;
    s.penPt = float(weightPt);
    s.pen = pen;
    return s;
}

// The index comes from addImage() on the same page, as each page has its own picture list.
ShapeItem ShapeItem::picture(const QRectF &r, int imageIndex)
{
    ShapeItem s;
    s.kind = Image;
    s.rect = r;
    s.image = imageIndex;
    return s;
}

int Page::rowAt(double yMm) const
{
    for (const RowBand &b : rowBands)
        if (yMm >= b.topMm && yMm < b.topMm + b.heightMm)
            return b.row;
    return -1;
}

int Page::addImage(const QImage &img)
{
    for (size_t i = 0; i < images.size(); ++i) {
        // Equal keys mean copies sharing the same pixel data. The same picture loaded twice has
        // two keys and takes two entries.
        if (images[i].cacheKey() == img.cacheKey())
            return int(i);
    }
    images.push_back(img);
    return int(images.size()) - 1;
}

static QString mm(double v)
{
    // For example, -0.004 would otherwise print as "-0.00" and differ from a plain zero in a
    // comparison.
    if (qAbs(v) < 0.005)
        v = 0; // no "-0.00"
    return QString::number(v, 'f', 2);
}

// Alpha is masked off and the rest padded to six digits: 0xff00ff80 gives "#00ff80".
static QString color(QRgb c) { return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0')); }

QString dumpPage(const Page &page, int parts)
{
    QString out;
    QTextStream s(&out);
    s << "page " << page.number << ' ' << mm(page.paperMm.width()) << 'x' << mm(page.paperMm.height()) << '\n';
    if (parts & DumpShapes) {
        for (const ShapeItem &sh : page.shapes) {
            switch (sh.kind) {
            case ShapeItem::Line:
                s << "  line " << mm(sh.rect.left()) << ',' << mm(sh.rect.top()) << ' ' << mm(sh.rect.right()) << ','
                  << mm(sh.rect.bottom()) << ' ' << sh.penPt << "pt";
                // Black is the unwritten default, so only coloured lines carry a colour.
                if ((sh.pen & 0xffffff) != 0)
                    s << ' ' << color(sh.pen);
                s << '\n';
                break;
            case ShapeItem::Rect:
                s << "  rect " << mm(sh.rect.left()) << ',' << mm(sh.rect.top()) << ' ' << mm(sh.rect.width()) << 'x'
                  << mm(sh.rect.height()) << " fill " << (sh.filled ? color(sh.fill) : QStringLiteral("none"))
                  << " outline "
                  << (sh.outlined ? QString::number(sh.penPt) + QStringLiteral("pt") : QStringLiteral("none")) << '\n';
                break;
            case ShapeItem::Image: {
                // An index outside the page's list falls back to a null image and is written as
                // 0x0 pixels.
                const QImage img =
                    sh.image >= 0 && size_t(sh.image) < page.images.size() ? page.images[size_t(sh.image)] : QImage();
                s << "  image " << mm(sh.rect.left()) << ',' << mm(sh.rect.top()) << ' ' << mm(sh.rect.width()) << 'x'
                  << mm(sh.rect.height()) << " (" << img.width() << 'x' << img.height() << ")\n";
                break;
            }
            }
        }
    }
    if (parts & DumpTexts) {
        // Read without taking the catalog's lock, which suits the thread that lays out; another
        // thread has to hold it around this call.
        const FontCatalog &fc = FontCatalog::instance();
        for (const TextItem &t : page.texts) {
            const FontStyle &f = fc.style(t.font);
            const char *al = t.align == Align::Left ? "L" : t.align == Align::Right ? "R" : "C";
            s << "  text " << mm(t.box.left()) << ',' << mm(t.box.top()) << ' ' << mm(t.box.width()) << 'x'
              << mm(t.box.height()) << ' ' << al << ' ' << f.family << ' ' << f.pointSize << (f.bold ? " bold" : "")
              << (f.italic ? " italic" : "") << " \"" << t.text << "\"\n";
        }
    }
    return out;
}

QString dumpPages(const std::vector<Page> &pages, int parts)
{
    QString out;
    for (const Page &p : pages)
        out += dumpPage(p, parts);
    return out;
}

PageSink::~PageSink() = default;

// These defaults let a sink without set-up or clean-up implement addPage() alone.
bool PageSink::begin(const PageSetupInfo &) { return true; }

bool PageSink::end() { return true; }

void PageSink::abort() { }

// The target is held by reference and must outlive the filter. A first page below 1 counts as 1.
PageRangeSink::PageRangeSink(PageSink &target, int fromPage, int toPage)
    : m_target(target), m_from(qMax(1, fromPage)), m_to(toPage)
{
}

bool PageRangeSink::begin(const PageSetupInfo &setup)
{
    const bool ok = m_target.begin(setup);
    if (!ok)
        setError(m_target.errorString());
    return ok;
}

bool PageRangeSink::addPage(Page &&page)
{
    // Noted for dropped pages too, and before the page is moved away, because wantsMorePages()
    // decides by the last number seen.
    m_last = page.number;
    if (page.number < m_from || (m_to > 0 && page.number > m_to))
        return true;
    ++m_forwarded;
    const bool ok = m_target.addPage(std::move(page));
    if (!ok)
        setError(m_target.errorString());
    return ok;
}

// With a range of 3 to 5, layout goes on through the dropped pages 1 and 2 and stops once page 5
// has passed. This relies on pages arriving in ascending order.
bool PageRangeSink::wantsMorePages() const { return (m_to <= 0 || m_last < m_to) && m_target.wantsMorePages(); }

bool PageRangeSink::end()
{
    // The target has already begun, so it is aborted rather than ended when nothing reached it, as
    // with pages 8 to 10 of a six-page report.
    if (m_forwarded == 0) {
        m_target.abort();
        setError(m_to > 0 ? QStringLiteral("O relatório não tem páginas no intervalo de %1 a %2.").arg(m_from).arg(m_to)
                          : QStringLiteral("O relatório não tem páginas a partir da página %1.").arg(m_from));
        return false;
    }
    const bool ok = m_target.end();
    if (!ok)
        setError(m_target.errorString());
    return ok;
}

void PageRangeSink::abort() { m_target.abort(); }

bool PageCollector::begin(const PageSetupInfo &s)
{
    setup = s;
    // Emptied here so that a collector used for a second run does not keep the first run's pages.
    pages.clear();
    return true;
}

bool PageCollector::addPage(Page &&page)
{
    pages.push_back(std::move(page));
    return true;
}

} // namespace rpt
