// Draws laid-out pages through QPainter: the one drawing routine behind the
// screen, the printer and the PDF file.
#pragma once

#include <QHash>
#include <QList>
#include <QPainter>
#include <QRawFont>
#include <vector>

#include "reportengine/PageModel.h"

namespace rpt {

class PagePainter {
public:
    // `unitsPerMm`: painter units per millimetre (10 for a 254 dpi PDF).
    explicit PagePainter(double unitsPerMm);

    double unitsPerMm() const { return m_scale; }
    // Puts every glyph on a whole painter unit. For vector devices with fine
    // units (the PDF's 0.01 mm): the device then writes short integers
    // instead of long fractions for each glyph.
    void setSnapGlyphs(bool snap) { m_snap = snap; }
    // Draws the page with its top-left corner at `offset` (painter units).
    void paint(QPainter &painter, const Page &page, QPointF offset = QPointF());

private:
    struct TextBatch {
        FontId font = -1;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        QRgb color = 0;
        QRawFont raw;
    };
    struct Segment {
        int axis; // 0 horizontal, 1 vertical, 2 other
        double fixed; // y of a horizontal line, x of a vertical one
        double a, b; // extent along the line
        float penPt;
        QRgb color;
        QLineF other;
    };

    const QRawFont &rawFont(FontId font);
    void drawLines(QPainter &painter, std::vector<Segment> &segments, QPointF offset);
    void drawTexts(QPainter &painter, const Page &page, QPointF offset);

    double m_scale;
    bool m_snap = false;
    QHash<FontId, QRawFont> m_rawFonts;
    std::vector<TextBatch> m_batches;
    std::vector<int> m_batchOfFont;
    std::vector<Segment> m_segments;
    QList<QLineF> m_lineBuffer;
};

} // namespace rpt
