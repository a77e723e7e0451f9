#include "reportengine/PageSearch.h"

namespace rpt {

namespace {

// Whether the character at `i` carries on the word or number that ends (or
// starts) at `edge`, the hit's own character beside it; `step` points away
// from the hit.
bool continuesToken(QStringView text, qsizetype i, qsizetype edge, int step)
{
    if (i < 0 || i >= text.size())
        return false;
    const QChar c = text[i];
    if (c.isLetterOrNumber())
        return true;
    // A thousands or decimal separator between two digits.
    const qsizetype beyond = i + step;
    return (c == u'.' || c == u',') && text[edge].isDigit() && beyond >= 0 && beyond < text.size()
           && text[beyond].isDigit();
}

bool isWhole(QStringView text, qsizetype at, qsizetype length)
{
    return !continuesToken(text, at - 1, at, -1) && !continuesToken(text, at + length, at + length - 1, +1);
}

} // namespace

std::vector<TextHit> findText(const PageStore &pages, const QString &needle, FindOptions options)
{
    std::vector<TextHit> hits;
    if (needle.isEmpty())
        return hits;
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const FontCatalog &fc = FontCatalog::instance();
    for (int i = 0; i < pages.size(); ++i) {
        const Page page = pages.at(i);
        for (const TextItem &t : page.texts) {
            qsizetype at = t.text.indexOf(needle, 0, cs);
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
            for (; at >= 0; at = t.text.indexOf(needle, at + 1, cs)) {
                if (options.wholeWords && !isWhole(t.text, at, needle.size()))
                    continue;
                const double x = left + fc.textWidthMm(t.font, QStringView(t.text).left(at));
                const double w = fc.textWidthMm(t.font, QStringView(t.text).mid(at, needle.size()));
                hits.push_back({page.number, QRectF(x, t.box.top(), w, height)});
                at += needle.size() - 1; // occurrences do not overlap
            }
        }
    }
    return hits;
}

} // namespace rpt
