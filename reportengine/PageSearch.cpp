#include "reportengine/PageSearch.h"

namespace rpt {

std::vector<TextHit> findText(const PageStore &pages, const QString &needle)
{
    std::vector<TextHit> hits;
    if (needle.isEmpty())
        return hits;
    const FontCatalog &fc = FontCatalog::instance();
    for (int i = 0; i < pages.size(); ++i) {
        const Page page = pages.at(i);
        for (const TextItem &t : page.texts) {
            qsizetype at = t.text.indexOf(needle, 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            // Where the painter puts the text in its box (PagePainter).
            const double width = fc.textWidthMm(t.font, t.text);
            double left = t.box.left();
            if (t.align == Align::Right)
                left = t.box.right() - width;
            else if (t.align == Align::Center)
                left = t.box.left() + t.box.width() / 2 - width / 2;
            const double height = fc.lineHeightMm(t.font);
            for (; at >= 0; at = t.text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
                const double x = left + fc.textWidthMm(t.font, QStringView(t.text).left(at));
                const double w = fc.textWidthMm(t.font, QStringView(t.text).mid(at, needle.size()));
                hits.push_back({page.number, QRectF(x, t.box.top(), w, height)});
            }
        }
    }
    return hits;
}

} // namespace rpt
