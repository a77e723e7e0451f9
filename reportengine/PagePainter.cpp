/*
 * Draws a laid-out page through a QPainter, scaling millimetres to device units and then adding an
 * offset already in those units. Shapes come first, texts last. Consecutive lines are gathered and
 * joined before drawing, and a rectangle or picture flushes them so that it covers what was laid
 * out before it. Texts are gathered into one batch per font, with positions worked out under the
 * font catalog's lock and the drawing done after its release. Segment and batch buffers are
 * members reused between calls, so one painter object serves one thread at a time.
 */
#include "reportengine/PagePainter.h"

#include <QGlyphRun>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace rpt {

PagePainter::PagePainter(double unitsPerMm) : m_scale(unitsPerMm) { }

// Cached by font id alone, which holds because the scale is part of this painter. A miss reads the
// catalog, so drawTexts() calls this before releasing the lock.
const QRawFont &PagePainter::rawFont(FontId font)
{
    auto it = m_rawFonts.find(font);
    if (it != m_rawFonts.end())
        return *it;
    const FontCatalog &fc = FontCatalog::instance();
    QRawFont raw = fc.face(font).rawFont();
    // Resizes a copy; the catalog's face stays at its design size. At 300 dots per inch the scale
    // is 11.81 units per mm, and 8 points give 33.3 pixels.
    raw.setPixelSize(pointsToMm(fc.style(font).pointSize) * m_scale);
    return *m_rawFonts.insert(font, raw);
}

void PagePainter::paint(QPainter &painter, const Page &page, QPointF offset)
{
    const double k = m_scale;
    m_segments.clear();
    for (const ShapeItem &s : page.shapes) {
        if (s.kind == ShapeItem::Line) {
            const QPointF a = s.rect.topLeft();
            const QPointF b = s.rect.bottomRight();
            Segment seg;
            seg.penPt = s.penPt;
            seg.color = s.pen;
            // qFuzzyCompare is relative and fails against zero, so both sides are shifted by 1: 0
            // and 1e-14 then count as equal.
            if (qFuzzyCompare(a.y() + 1, b.y() + 1)) {
                seg.axis = 0;
                seg.fixed = a.y();
                // The ends are put in ascending order whichever way the line was drawn, as joining
                // compares one segment's start with another's end.
                seg.a = std::min(a.x(), b.x());
                seg.b = std::max(a.x(), b.x());
            } else if (qFuzzyCompare(a.x() + 1, b.x() + 1)) {
                seg.axis = 1;
                seg.fixed = a.x();
                seg.a = std::min(a.y(), b.y());
                seg.b = std::max(a.y(), b.y());
            } else {
                seg.axis = 2;
                // Slanted lines get equal sort keys, so the stable sort leaves those of one pen in
                // their laid-out order.
                seg.fixed = 0;
                seg.a = seg.b = 0;
                seg.other = QLineF(a, b);
            }
            m_segments.push_back(seg);
            continue;
        }
        // Anything else ends a run of lines: keep the drawing order.
        drawLines(painter, m_segments, offset);
        if (s.kind == ShapeItem::Rect) {
            const QRectF r(s.rect.left() * k + offset.x(), s.rect.top() * k + offset.y(), s.rect.width() * k,
                           s.rect.height() * k);
            if (s.outlined) {
                QPen pen(QColor::fromRgba(s.pen));
                pen.setWidthF(pointsToMm(s.penPt) * k);
                pen.setJoinStyle(Qt::MiterJoin);
                painter.setPen(pen);
            } else {
                // Without this the rectangle would be outlined with whatever pen was set last.
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(s.filled ? QBrush(QColor::fromRgba(s.fill)) : QBrush(Qt::NoBrush));
            painter.drawRect(r);
            painter.setBrush(Qt::NoBrush);
        } else if (s.kind == ShapeItem::Image) {
            // A picture whose index is not in the page's list, such as the default -1, is left
            // out.
            if (s.image >= 0 && size_t(s.image) < page.images.size()) {
                const QRectF r(s.rect.left() * k + offset.x(), s.rect.top() * k + offset.y(), s.rect.width() * k,
                               s.rect.height() * k);
                painter.drawImage(r, page.images[size_t(s.image)]);
            }
        }
    }
    // Flushes the lines that follow the last rectangle or picture, which nothing in the loop would
    // draw.
    drawLines(painter, m_segments, offset);
    drawTexts(painter, page, offset);
}

// Rules of consecutive bands touch end to end (the column rules of a table
// are one segment per line): joined, they are drawn as one line, which is
// what they look like and far less for a device to write.
void PagePainter::drawLines(QPainter &painter, std::vector<Segment> &segs, QPointF offset)
{
    if (segs.empty())
        return;
    // Weight and colour come first so each pen is set once; then axis, position and start, which
    // makes segments that can be joined neighbours.
    std::stable_sort(segs.begin(), segs.end(), [](const Segment &l, const Segment &r) {
        if (l.penPt != r.penPt)
            return l.penPt < r.penPt;
        if (l.color != r.color)
            return l.color < r.color;
        if (l.axis != r.axis)
            return l.axis < r.axis;
        if (l.fixed != r.fixed)
            return l.fixed < r.fixed;
        return l.a < r.a;
    });
    const double k = m_scale;
    size_t i = 0;
    while (i < segs.size()) {
        const float penPt = segs[i].penPt;
        const QRgb color = segs[i].color;
        m_lineBuffer.clear();
        while (i < segs.size() && segs[i].penPt == penPt && segs[i].color == color) {
            Segment cur = segs[i++];
            if (cur.axis == 2) {
                m_lineBuffer.append(QLineF(cur.other.p1() * k + offset, cur.other.p2() * k + offset));
                continue;
            }
            // Vertical pieces at x 50 from 10 to 15, 15 to 20 and 20 to 25 become one line from 10
            // to 25, while one starting at 30 begins a new line. The tolerance, in millimetres,
            // absorbs rounding in the summed heights.
            while (i < segs.size() && segs[i].penPt == penPt && segs[i].color == color && segs[i].axis == cur.axis
                   && qAbs(segs[i].fixed - cur.fixed) < 1e-6 && segs[i].a <= cur.b + 1e-6) {
                // A shorter segment may lie inside the current one: 10 to 30 followed by 12 to 20
                // must still end at 30.
                cur.b = std::max(cur.b, segs[i].b);
                ++i;
            }
            if (cur.axis == 0)
                m_lineBuffer.append(QLineF(cur.a * k + offset.x(), cur.fixed * k + offset.y(), cur.b * k + offset.x(),
                                           cur.fixed * k + offset.y()));
            else
                m_lineBuffer.append(QLineF(cur.fixed * k + offset.x(), cur.a * k + offset.y(),
                                           cur.fixed * k + offset.x(), cur.b * k + offset.y()));
        }
        QPen pen(QColor::fromRgba(color));
        pen.setWidthF(pointsToMm(penPt) * k);
        // Qt's default square cap would lengthen the line by half its width at both ends.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLines(m_lineBuffer.constData(), int(m_lineBuffer.size()));
    }
    segs.clear();
}

// All texts of one font on a page become one glyph run: no shaping, no
// per-text state changes, one text object per font for the device to write.
void PagePainter::drawTexts(QPainter &painter, const Page &page, QPointF offset)
{
    if (page.texts.empty())
        return;
    // Held while the catalog is read, not while the device writes: a PDF
    // part may draw on another thread than the layout's.
    std::unique_lock guard(FontCatalog::lock());
    const FontCatalog &fc = FontCatalog::instance();
    const double k = m_scale;
    for (TextBatch &b : m_batches) {
        b.glyphs.resize(0);
        b.positions.resize(0);
    }
    size_t used = 0;
    // Batches are handed out afresh for each page, so the assignments of the previous page must be
    // forgotten.
    m_batchOfFont.assign(m_batchOfFont.size(), -1);
    QVarLengthArray<quint32, 64> glyphs;
    QVarLengthArray<float, 64> advances;
    for (const TextItem &t : page.texts) {
        if (size_t(t.font) >= m_batchOfFont.size())
            m_batchOfFont.resize(size_t(t.font) + 1, -1);
        int bi = m_batchOfFont[size_t(t.font)];
        if (bi < 0) {
            if (used == m_batches.size())
                m_batches.emplace_back();
            bi = int(used++);
            m_batches[size_t(bi)].font = t.font;
            m_batchOfFont[size_t(t.font)] = bi;
        }
        // Taken after emplace_back(), which may move the batches.
        TextBatch &batch = m_batches[size_t(bi)];
        const GlyphFace &face = fc.face(t.font);
        // Device units per design unit, the factor for both the advances and the ascent.
        const double unit = pointsToMm(fc.style(t.font).pointSize) * k / face.unitsPerEm();
        glyphs.clear();
        advances.clear();
        const double width = face.map(t.text, glyphs, advances) * unit;
        double x = t.box.left() * k;
        // With a box from 10 to 30 mm, 10 units per mm and a text 50 units wide, x is 250 for
        // right, 175 for centre and 100 for left. A text wider than its box spills over on the
        // side away from its alignment, or on both when centred.
        if (t.align == Align::Right)
            x = t.box.right() * k - width;
        else if (t.align == Align::Center)
            x = (t.box.left() + t.box.width() / 2) * k - width / 2;
        x += offset.x();
        // Glyph positions lie on the baseline, hence the ascent added to the box's top.
        double y = t.box.top() * k + face.ascent() * unit + offset.y();
        if (m_snap)
            y = std::round(y);
        for (qsizetype g = 0; g < glyphs.size(); ++g) {
            batch.glyphs.append(glyphs[g]);
            // Only the stored position is rounded while x keeps its fraction, so errors do not add
            // up: advances of 5.4 give 0, 5, 11, 16 instead of 0, 5, 10, 15.
            batch.positions.append(QPointF(m_snap ? std::round(x) : x, y));
            x += advances[g] * unit;
        }
    }
    // Colour and raw font are copied while the lock is still held, so the drawing loop needs
    // nothing from the catalog.
    for (size_t i = 0; i < used; ++i) {
        TextBatch &b = m_batches[i];
        b.color = fc.style(b.font).color;
        b.raw = rawFont(b.font);
    }
    guard.unlock();
    for (size_t i = 0; i < used; ++i) {
        TextBatch &b = m_batches[i];
        // A font used only by empty texts has a batch but no glyphs.
        if (b.glyphs.isEmpty())
            continue;
        painter.setPen(QColor::fromRgba(b.color));
        QGlyphRun run;
        run.setRawFont(b.raw);
        run.setGlyphIndexes(b.glyphs);
        run.setPositions(b.positions);
        // The positions already include the offset, so the run is drawn at the origin.
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
}

} // namespace rpt
