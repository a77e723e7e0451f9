// Output filter for QPdfWriter: Qt writes its embedded font subsets with a
// subset tag on the font descriptor's /FontName ("QABCDE+LiberationSans") but
// not on the fonts' /BaseFont, so PDF tools (and the PDF rules, which want the
// names to agree) do not see them as subsets. The filter copies the tag onto
// /BaseFont and moves the cross-reference offsets that follow. Fonts are
// written after the last page, so only that small tail is held in memory;
// when the tail is not as expected it is written unchanged. The fonts'
// ToUnicode maps, in the same tail, get the space glyph mapped to a space.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <vector>

namespace rpt {

class PdfFontTagFilter : public QIODevice {
public:
    explicit PdfFontTagFilter(QIODevice *target);
    bool isSequential() const override { return true; }
    // Writes the held tail to the target; false when the target fails.
    bool finish();

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    QByteArray rewriteTail() const;

    QIODevice *m_target;
    qint64 m_passed = 0; // bytes already given to the target
    bool m_holding = false; // holding the tail (fonts, xref, trailer)
    QByteArray m_tail;
    struct Chunk {
        qsizetype at;
        qsizetype size;
        int kind;
    };
    std::vector<Chunk> m_chunks; // font dictionaries and the xref, in m_tail
    bool m_failed = false;
};

} // namespace rpt
