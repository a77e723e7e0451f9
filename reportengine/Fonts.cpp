/*
 * Gives each distinct font style a small id and measures text from glyph tables kept once per
 * typeface. Interning a style finds or builds its face; widths, ascents and line heights are read
 * in that face's design units and scaled by the style's point size. Glyphs below code 256 are
 * tabulated when the face is built, and the rest are cached on first use under the catalog's lock.
 */
#include "reportengine/Fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace rpt {

FontStyle font(double pointSize, bool bold, bool italic, const QString &family)
{
    FontStyle s;
    s.family = family;
    s.pointSize = pointSize;
    s.bold = bold;
    s.italic = italic;
    return s;
}

void ensureReportFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList families = QFontDatabase::families();
    auto has = [&](const QString &f) { return families.contains(f, Qt::CaseInsensitive); };
    if (has(QStringLiteral("Arial")))
        return;
    // Font files are loaded only if the family is not already known. A missing directory gives an
    // empty list, and the substitution is registered all the same.
    if (!has(QStringLiteral("Liberation Sans"))) {
        const QDir dir(QStringLiteral("/usr/share/fonts/truetype/liberation"));
        const QStringList files = dir.entryList({QStringLiteral("LiberationSans-*.ttf")}, QDir::Files);
        for (const QString &f : files)
            QFontDatabase::addApplicationFont(dir.filePath(f));
    }
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

GlyphFace::GlyphFace(const QRawFont &designSizeFont) : m_raw(designSizeFont)
{
    m_upem = m_raw.unitsPerEm() > 0 ? m_raw.unitsPerEm() : 2048;
    // At a pixel size equal to the em, one pixel is one design unit, so this must precede reading
    // the ascent, descent and advances.
    m_raw.setPixelSize(m_upem);
    m_ascent = m_raw.ascent();
    m_descent = m_raw.descent();
    QString latin;
    latin.resize(256);
    // Position i must hold code i, since the glyph list is read back by code. Control characters
    // become blanks and so measure as a space.
    for (int i = 0; i < 256; ++i)
        latin[i] = QChar(i < 32 ? 32 : i);
    const QList<quint32> idx = m_raw.glyphIndexesForString(latin);
    const QList<QPointF> adv = m_raw.advancesForGlyphIndexes(idx, QRawFont::UseDesignMetrics);
    for (int i = 0; i < 256 && i < idx.size(); ++i) {
        m_latin[i].index = idx[i];
        m_latin[i].advance = float(adv[i].x());
    }
}

GlyphFace::Glyph GlyphFace::lookup(char32_t ch) const
{
    if (ch < 256)
        return m_latin[ch];
    // Painting already holds this lock when it maps text, so taking it again here relies on the
    // mutex being recursive.
    const std::lock_guard guard(FontCatalog::lock());
    auto it = m_other.constFind(ch);
    if (it != m_other.cend())
        return *it;
    Glyph g;
    const QString s = QString::fromUcs4(&ch, 1);
    const QList<quint32> idx = m_raw.glyphIndexesForString(s);
    if (!idx.isEmpty()) {
        g.index = idx.first();
        g.advance = float(m_raw.advancesForGlyphIndexes({g.index}, QRawFont::UseDesignMetrics).value(0).x());
    }
    // A character that yields no glyph is cached too, with index 0 and no advance, so it is not
    // looked up again.
    m_other.insert(ch, g);
    return g;
}

template <typename Use>
double GlyphFace::forEachGlyph(QStringView text, Use &&use) const
{
    double total = 0;
    const qsizetype n = text.size();
    const QChar *p = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t ch = p[i].unicode();
        if (ch < 256) {
            const Glyph &g = m_latin[ch < 32 ? 32 : ch];
            use(g);
            total += g.advance;
            continue;
        }
        // A surrogate pair is two QChars but one glyph: D83D DE00 becomes 1F600 and the second
        // half is skipped. A lone surrogate is looked up as it stands.
        if (p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(p[i], p[i + 1]);
            ++i;
        }
        const Glyph g = lookup(ch);
        use(g);
        total += g.advance;
    }
    return total;
}

double GlyphFace::map(QStringView text, QVarLengthArray<quint32, 64> &glyphs,
                      QVarLengthArray<float, 64> &advances) const
{
    // Appends without clearing, so a caller that reuses its arrays empties them first.
    return forEachGlyph(text, [&](const Glyph &g) {
        glyphs.append(g.index);
        advances.append(g.advance);
    });
}

double GlyphFace::advance(QStringView text) const
{
    // The same walk as map(), so a measured width equals the drawn one.
    return forEachGlyph(text, [](const Glyph &) {});
}

FontCatalog &FontCatalog::instance()
{
    static FontCatalog catalog;
    return catalog;
}

std::recursive_mutex &FontCatalog::lock()
{
    static std::recursive_mutex m;
    return m;
}

FontCatalog::FontCatalog()
{
    // The substitution must be in place before the first face is built, because a face keeps the
    // raw font it was resolved to.
    ensureReportFonts();
    intern(FontStyle()); // id 0: the default font
}

int FontCatalog::faceFor(const FontStyle &style)
{
    // Size and colour are left out: bold Arial at 8 and at 12 points share the face "arial|b-".
    const QString key = style.family.toLower() + QLatin1Char('|') + QLatin1Char(style.bold ? 'b' : '-')
                        + QLatin1Char(style.italic ? 'i' : '-');
    auto it = m_faceByKey.constFind(key);
    if (it != m_faceByKey.cend())
        return *it;
    QFont f(style.family);
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setPixelSize(100);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::ForceOutline));
    QRawFont raw = QRawFont::fromFont(f);
    // Faces are held by pointer, so references handed out by face() survive the vector's growth.
    m_faces.push_back(std::make_unique<GlyphFace>(raw));
    const int index = int(m_faces.size()) - 1;
    m_faceByKey.insert(key, index);
    return index;
}

FontId FontCatalog::intern(const FontStyle &style)
{
    const std::lock_guard guard(lock());
    for (size_t i = 0; i < m_styles.size(); ++i) {
        if (m_styles[i] == style)
            return FontId(i);
    }
    // Both vectors grow together, as an id indexes the style and its face alike.
    m_styles.push_back(style);
    m_faceOf.push_back(faceFor(style));
    return FontId(m_styles.size() - 1);
}

double FontCatalog::textWidthMm(FontId id, QStringView text) const
{
    const GlyphFace &f = face(id);
    // Design units to ems to millimetres: an advance of 4096 at 2048 units per em is 2 ems, at 10
    // points 20 points or 7.06 mm.
    return f.advance(text) / f.unitsPerEm() * pointsToMm(style(id).pointSize);
}

double FontCatalog::ascentMm(FontId id) const
{
    const GlyphFace &f = face(id);
    return f.ascent() / f.unitsPerEm() * pointsToMm(style(id).pointSize);
}

double FontCatalog::lineHeightMm(FontId id) const
{
    const GlyphFace &f = face(id);
    return (f.ascent() + f.descent()) / f.unitsPerEm() * pointsToMm(style(id).pointSize);
}

} // namespace rpt
