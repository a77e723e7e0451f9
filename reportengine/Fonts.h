// Report fonts: interned font styles (a small integer per distinct font), and
// the glyph tables the layout measures with and the devices draw with.
#pragma once

#include <QHash>
#include <QRawFont>
#include <QRgb>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <memory>
#include <mutex>
#include <vector>

namespace rpt {

using FontId = int;

struct FontStyle {
    QString family = QStringLiteral("Arial");
    double pointSize = 8.0;
    bool bold = false;
    bool italic = false;
    QRgb color = 0xff000000;

    bool operator==(const FontStyle &o) const
    {
        return family.compare(o.family, Qt::CaseInsensitive) == 0 && pointSize == o.pointSize && bold == o.bold
               && italic == o.italic && color == o.color;
    }
};

FontStyle font(double pointSize, bool bold = false, bool italic = false,
               const QString &family = QStringLiteral("Arial"));

// One typeface (family + weight + slant), independent of size. Text is mapped
// to glyphs character by character: the reports print Latin text, for which
// the font's own advances without kerning keep every line's width the same
// on screen, on paper and in the PDF, and no per-string cache can grow with
// the data.
class GlyphFace {
public:
    explicit GlyphFace(const QRawFont &designSizeFont);

    const QRawFont &rawFont() const { return m_raw; }
    double unitsPerEm() const { return m_upem; }
    double ascent() const { return m_ascent; } // design units
    double descent() const { return m_descent; } // design units
    QString familyName() const { return m_raw.familyName(); }

    // Appends the glyphs of `text` and their advances in design units.
    // Returns the total advance in design units.
    double map(QStringView text, QVarLengthArray<quint32, 64> &glyphs, QVarLengthArray<float, 64> &advances) const;
    double advance(QStringView text) const;

private:
    struct Glyph {
        quint32 index = 0;
        float advance = 0;
    };
    Glyph lookup(char32_t ch) const;
    // Calls `use` with each character's glyph (Latin-1 from a table, the
    // rest looked up once) and returns the total advance in design units.
    template <typename Use>
    double forEachGlyph(QStringView text, Use &&use) const;

    QRawFont m_raw;
    double m_upem = 2048;
    double m_ascent = 0;
    double m_descent = 0;
    Glyph m_latin[256];
    mutable QHash<char32_t, Glyph> m_other;
};

// The catalog and its faces are read without a lock by the thread that lays
// out and interns. Writing to them (interning, a face's glyph cache) takes
// the catalog's lock, and any other thread (a PDF part's) holds it while it
// reads them.
class FontCatalog {
public:
    static FontCatalog &instance();
    static std::recursive_mutex &lock();

    FontId intern(const FontStyle &style);
    const FontStyle &style(FontId id) const { return m_styles[size_t(id)]; }
    int faceIndex(FontId id) const { return m_faceOf[size_t(id)]; }
    const GlyphFace &face(FontId id) const { return *m_faces[size_t(m_faceOf[size_t(id)])]; }
    const GlyphFace &faceAt(int faceIndex) const { return *m_faces[size_t(faceIndex)]; }

    // Width of a text in millimetres and the height of a line (ascent +
    // descent) in millimetres, at the style's point size.
    double textWidthMm(FontId id, QStringView text) const;
    double ascentMm(FontId id) const;
    double lineHeightMm(FontId id) const;

private:
    FontCatalog();
    int faceFor(const FontStyle &style);

    std::vector<FontStyle> m_styles;
    std::vector<int> m_faceOf;
    std::vector<std::unique_ptr<GlyphFace>> m_faces;
    QHash<QString, int> m_faceByKey;
};

// Makes "Arial" resolve to Liberation Sans (its metric twin) where Arial
// itself is not installed. Called by the catalog; safe to call again.
void ensureReportFonts();

inline double pointsToMm(double pt) { return pt * 25.4 / 72.0; }

} // namespace rpt
