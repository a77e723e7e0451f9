/*
 * Packs laid-out pages into short byte runs and unpacks them again. append writes a page into a
 * scratch buffer, replacing coordinates, colours, images and repeated texts by numbers into tables
 * shared by the pages, and at follows those numbers back. The bytes carry no field names or
 * separators, so a change to what append writes, or to its order, needs the same change in at. A
 * stored page means nothing without the tables, so clear empties both together.
 */
#include "reportengine/PageStore.h"

#include <cstring>

#include "process/HeapTuning.h"
#include "rows/Varint.h"

namespace rpt {

namespace {

// The raw bits serve as a hash key: they tell 0.0 from -0.0, which == calls equal, and a NaN
// matches itself, so a value reads back bit for bit.
quint64 bitsOf(double v)
{
    quint64 b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

// Texts made only of these characters (amounts, dates, page numbers) are
// kept two characters a byte.
constexpr char16_t kPacked[16] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                                  u'8', u'9', u'.', u',', u'-', u'/', u':', u' '};

// The place of `c` in kPacked, 0 to 15, or -1 when it has none. Digits sit at their own value and
// need no search; '/' is found by the loop at 13.
int packedCode(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    for (int i = 10; i < 16; ++i)
        if (kPacked[i] == c)
            return i;
    return -1;
}

// A text's first number: its length times four plus how it is kept.
enum TextForm : quint8 { PackedDigits = 0, KnownText = 1, Latin1Text = 2, Utf16Text = 3 };

// Number-like texts are many and mostly different; the others (names,
// titles) repeat, so only as many are kept by number.
constexpr size_t kKnownTexts = 1 << 16;
// Longer texts are written into the page itself and take no place in the table.
constexpr qsizetype kKnownTextLength = 64;

} // namespace

// Compares bits because qHash hashes bits: with == on the doubles, 0.0 and -0.0 would be equal
// shapes with different hashes.
bool PageStore::TextShape::operator==(const TextShape &o) const
{
    return bitsOf(left) == bitsOf(o.left) && bitsOf(width) == bitsOf(o.width) && bitsOf(height) == bitsOf(o.height)
           && font == o.font && align == o.align;
}

size_t qHash(const PageStore::TextShape &s, size_t seed)
{
    return qHashMulti(seed, bitsOf(s.left), bitsOf(s.width), bitsOf(s.height), s.font, quint8(s.align));
}

namespace {
// Past this, freed pages are worth handing back to the system at once.
constexpr qint64 kReturnedBytes = 16 << 20;
} // namespace

PageStore::~PageStore() { clear(); }

void PageStore::clear()
{
    // Measured first, while there is still something to count.
    const bool large = bytesHeld() > kReturnedBytes;
    m_pages = {};
    m_paper = {};
    m_values = {};
    m_valueIds = {};
    m_textShapes = {};
    m_textShapeIds = {};
    m_colors = {};
    m_colorIds = {};
    m_images = {};
    m_imageIds = {};
    m_texts = {};
    m_textIds = {};
    m_scratch = {};
    // The remembered top goes with m_values, or its number would point into the emptied table at
    // the next append. All bits set is a NaN, so no ordinary coordinate matches it.
    m_lastTop = ~quint64(0);
    m_lastTopId = 0;
    if (large)
        recall::process::returnFreedHeap();
}

// The number of `v` in m_values, added on first sight. The size before push_back is the new
// entry's index, so hash and table must grow together; the other tables work alike.
quint32 PageStore::valueId(double v)
{
    const quint64 bits = bitsOf(v);
    auto it = m_valueIds.constFind(bits);
    if (it == m_valueIds.cend()) {
        it = m_valueIds.insert(bits, quint32(m_values.size()));
        m_values.push_back(v);
    }
    return *it;
}

// The top is left out of the shape: texts of one column on different lines can then share an
// entry, and append writes the top separately.
quint32 PageStore::textShapeId(const QRectF &box, FontId font, Align align)
{
    const TextShape shape{box.left(), box.width(), box.height(), font, align};
    auto it = m_textShapeIds.constFind(shape);
    if (it == m_textShapeIds.cend()) {
        it = m_textShapeIds.insert(shape, quint32(m_textShapes.size()));
        m_textShapes.push_back(shape);
    }
    return *it;
}

quint32 PageStore::colorId(QRgb c)
{
    auto it = m_colorIds.constFind(c);
    if (it == m_colorIds.cend()) {
        it = m_colorIds.insert(c, quint32(m_colors.size()));
        m_colors.push_back(c);
    }
    return *it;
}

// cacheKey tells images apart by their shared data, not their pixels: copies of one QImage are
// kept once, but the same picture loaded twice gets two numbers.
quint32 PageStore::imageId(const QImage &image)
{
    auto it = m_imageIds.constFind(image.cacheKey());
    if (it == m_imageIds.cend()) {
        it = m_imageIds.insert(image.cacheKey(), quint32(m_images.size()));
        m_images.push_back(image);
    }
    return *it;
}

// Takes the first form that fits: packed, by number, Latin-1, UTF-16. For KnownText the head holds
// the table number instead of the length. "12,50" has five characters, so its head is 5 * 4 + 0 =
// 20, followed by the bytes 0x21, 0x5B and 0x00.
void PageStore::putText(const QString &text)
{
    QByteArray &out = m_scratch;
    const qsizetype n = text.size();
    // An empty text is not packed; it goes on to the known texts.
    bool packable = n > 0;
    for (qsizetype i = 0; i < n && packable; ++i)
        packable = packedCode(text[i].unicode()) >= 0;
    if (packable) {
        varint::put(out, quint64(n) << 2 | PackedDigits);
        for (qsizetype i = 0; i < n; i += 2) {
            const int low = packedCode(text[i].unicode());
            // An odd last character leaves the upper half zero, which would read as '0'; the
            // length in the head tells at to ignore it.
            const int high = i + 1 < n ? packedCode(text[i + 1].unicode()) : 0;
            out.append(char(low | high << 4));
        }
        return;
    }
    if (n <= kKnownTextLength) {
        auto it = m_textIds.constFind(text);
        // A full table takes no more texts, but those already in it are still written by number.
        if (it == m_textIds.cend() && m_texts.size() < kKnownTexts) {
            it = m_textIds.insert(text, quint32(m_texts.size()));
            m_texts.push_back(text);
        }
        if (it != m_textIds.cend()) {
            varint::put(out, quint64(*it) << 2 | KnownText);
            return;
        }
    }
    bool latin1 = true;
    // Latin-1 holds code units below 0x100 in one byte without loss. A single one above, such as
    // the euro sign U+20AC, sends the whole text to UTF-16.
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 0x100;
    if (latin1) {
        varint::put(out, quint64(n) << 2 | Latin1Text);
        out.append(text.toLatin1());
    } else {
        varint::put(out, quint64(n) << 2 | Utf16Text);
        out.append(reinterpret_cast<const char *>(text.utf16()), n * 2);
    }
}

void PageStore::append(const Page &page)
{
    QByteArray &out = m_scratch;
    out.clear();
    varint::putSigned(out, page.number);
    varint::put(out, page.images.size());
    for (const QImage &image : page.images)
        varint::put(out, imageId(image));
    varint::put(out, page.shapes.size());
    for (const ShapeItem &s : page.shapes) {
        // The kind takes bits 0 and 1, so it must stay below 4; filled is bit 2 and outlined bit
        // 3. Kind 2, filled without outline, gives 2 + 4 = 6.
        out.append(char(quint8(s.kind) | quint8(s.filled) << 2 | quint8(s.outlined) << 3));
        // Widening a float to double is exact, so at gets the same float back.
        varint::put(out, valueId(double(s.penPt)));
        varint::put(out, colorId(s.pen));
        varint::put(out, colorId(s.fill));
        varint::putSigned(out, s.image);
        varint::put(out, valueId(s.rect.x()));
        varint::put(out, valueId(s.rect.y()));
        varint::put(out, valueId(s.rect.width()));
        varint::put(out, valueId(s.rect.height()));
    }
    varint::put(out, page.texts.size());
    for (const TextItem &t : page.texts) {
        varint::put(out, textShapeId(t.box, t.font, t.align));
        // Texts of one line share their top.
        const double top = t.box.top();
        // A run of equal tops costs one hash lookup. The number stays valid from page to page,
        // since entries of m_values keep their places until clear.
        if (bitsOf(top) != m_lastTop) {
            m_lastTop = bitsOf(top);
            m_lastTopId = valueId(top);
        }
        varint::put(out, m_lastTopId);
        putText(t.text);
    }
    // Rows follow one another: each as its step from the one before.
    varint::put(out, page.rowBands.size());
    // at must start from the same -1. Rows 0, 1, 2, 5 are written as 1, 1, 1, 3; the step is
    // signed, so a row may also go back.
    int lastRow = -1;
    for (const RowBand &b : page.rowBands) {
        varint::putSigned(out, qint64(b.row) - lastRow);
        lastRow = b.row;
        varint::put(out, valueId(b.topMm));
        varint::put(out, valueId(b.heightMm));
    }
    m_pages.emplace_back(out.constData(), out.size()); // exactly as long as the page needs
    m_paper.push_back(page.paperMm);
}

// `index` must lie in 0 to size() - 1. `p` walks through the page's bytes, and a read moves it on,
// so no field can be skipped or read out of turn.
Page PageStore::at(int index) const
{
    Page page;
    page.paperMm = m_paper[size_t(index)];
    const char *p = m_pages[size_t(index)].constData();
    page.number = int(varint::getSigned(p));
    const size_t images = size_t(varint::get(p));
    page.images.reserve(images);
    for (size_t i = 0; i < images; ++i)
        page.images.push_back(m_images[size_t(varint::get(p))]);
    const size_t shapes = size_t(varint::get(p));
    page.shapes.resize(shapes);
    for (ShapeItem &s : page.shapes) {
        const quint8 flags = quint8(*p++);
        s.kind = ShapeItem::Kind(flags & 3);
        s.filled = flags & 4;
        s.outlined = flags & 8;
        s.penPt = float(m_values[size_t(varint::get(p))]);
        s.pen = m_colors[size_t(varint::get(p))];
        s.fill = m_colors[size_t(varint::get(p))];
        s.image = int(varint::getSigned(p));
        // Read one statement at a time: the order in which constructor arguments are evaluated is
        // not fixed, and a swap would exchange coordinates.
        const double x = m_values[size_t(varint::get(p))];
        const double y = m_values[size_t(varint::get(p))];
        const double w = m_values[size_t(varint::get(p))];
        const double h = m_values[size_t(varint::get(p))];
        s.rect = QRectF(x, y, w, h);
    }
    const size_t texts = size_t(varint::get(p));
    page.texts.resize(texts);
    for (TextItem &t : page.texts) {
        const TextShape &shape = m_textShapes[size_t(varint::get(p))];
        const double top = m_values[size_t(varint::get(p))];
        t.box = QRectF(shape.left, top, shape.width, shape.height);
        t.font = shape.font;
        t.align = shape.align;
        const quint64 head = varint::get(p);
        const qsizetype n = qsizetype(head >> 2);
        switch (TextForm(head & 3)) {
        case PackedDigits: {
            t.text.resize(n);
            QChar *c = t.text.data();
            for (qsizetype i = 0; i < n; i += 2) {
                const quint8 b = quint8(*p++);
                c[i] = QChar(kPacked[b & 15]);
                // With an odd length the last upper half is filler, and storing it would write
                // past the text.
                if (i + 1 < n)
                    c[i + 1] = QChar(kPacked[b >> 4]);
            }
            break;
        }
        case KnownText:
            // `n` is a table number here, not a length, and no bytes follow it. The QString shares
            // its characters with the table.
            t.text = m_texts[size_t(n)];
            break;
        case Latin1Text:
            t.text = QString::fromLatin1(p, n);
            p += n;
            break;
        case Utf16Text:
            t.text.resize(n);
            std::memcpy(t.text.data(), p, size_t(n) * 2);
            p += n * 2;
            break;
        }
    }
    const size_t rows = size_t(varint::get(p));
    page.rowBands.resize(rows);
    int lastRow = -1;
    for (RowBand &b : page.rowBands) {
        b.row = int(lastRow + varint::getSigned(p));
        lastRow = b.row;
        b.topMm = m_values[size_t(varint::get(p))];
        b.heightMm = m_values[size_t(varint::get(p))];
    }
    return page;
}

// An estimate: page bytes with a flat 32 more for each page, the known texts, and the value and
// text shape tables. Hashes, images, colours and paper sizes are not counted. clear also goes by
// this figure, so changing the sum moves the point at which it returns memory.
qint64 PageStore::bytesHeld() const
{
    qint64 n = 0;
    for (const QByteArray &b : m_pages)
        n += b.capacity() + qsizetype(sizeof(QByteArray)) + 32;
    for (const QString &t : m_texts)
        n += t.capacity() * 2;
    return n + qint64(m_values.capacity() * sizeof(double) + m_textShapes.capacity() * sizeof(TextShape));
}

} // namespace rpt
