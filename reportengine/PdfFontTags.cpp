/*
 * Passes a PDF on to a device as it is written, but holds back everything from the first font
 * descriptor on, to correct it before it goes out. writeData forwards or holds the chunks and
 * notes where the descriptors, font dictionaries and cross-reference table lie in m_tail. finish
 * has to be called after the last write, or the tail never reaches the target: it lets rewriteTail
 * add the tags and move the offsets, then spaceNotTab patch the character maps. A place in the
 * tail plus m_passed is an offset in the file.
 */
#include "PdfFontTags_p.h"

#include <QHash>
#include <QList>
#include <cstdio>
#include <cstring>

namespace rpt {

namespace {
// Starts at 1, as 0 means a chunk that needs no note.
enum Kind { Descriptor = 1, FontDict = 2, Xref = 3 };
// These must match the first bytes of a single write, so they depend on how the writer splits its
// output. The newline in kFontDict keeps it from matching a descriptor.
const char kDescriptor[] = "<< /Type /FontDescriptor";
const char kFontDict[] = "<< /Type /Font\n";
const char kXref[] = "xref\n";

bool startsWith(const char *data, qint64 len, const char *prefix)
{
    const qint64 n = qint64(std::strlen(prefix));
    return len >= n && std::memcmp(data, prefix, size_t(n)) == 0;
}

// The name after `key` (e.g. "/BaseFont /") in [from, to): its start and end.
bool nameAfter(const QByteArray &buf, qsizetype from, qsizetype to, const char *key, qsizetype *start, qsizetype *end)
{
    const qsizetype k = buf.indexOf(key, from);
    // The search has no upper end, so a key found in a later chunk is turned down here.
    if (k < 0 || k >= to)
        return false;
    qsizetype s = k + qsizetype(std::strlen(key));
    qsizetype e = s;
    // For "/FontName /QABCDE+LiberationSans\n" the start falls on the Q and the end on the
    // newline.
    while (e < to && buf[e] != '\n' && buf[e] != ' ' && buf[e] != '/' && buf[e] != '>' && buf[e] != '\r')
        ++e;
    if (e == s)
        return false;
    *start = s;
    *end = e;
    return true;
}
// Qt's ToUnicode maps give the glyph that a font draws for both tab and
// space to U+0009, so text copied or searched in the PDF reads tabs where the
// report has spaces. Every destination <0009> becomes <0020>, in place: the
// length, and so every offset, stays the same.
void spaceNotTab(QByteArray &pdf)
{
    enum Mode { None, Chars, Ranges };
    qsizetype from = 0;
    for (;;) {
        // One map a turn; a map without its endcmap ends the search.
        const qsizetype begin = pdf.indexOf("begincmap", from);
        const qsizetype end = begin < 0 ? -1 : pdf.indexOf("endcmap", begin);
        if (end < 0)
            return;
        Mode mode = None;
        for (qsizetype line = begin; line < end;) {
            qsizetype next = pdf.indexOf('\n', line);
            if (next < 0 || next > end)
                next = end;
            const QByteArrayView text(pdf.constData() + line, next - line);
            if (text.endsWith("beginbfchar")) // "N beginbfchar"
                mode = Chars;
            else if (text.endsWith("beginbfrange"))
                mode = Ranges;
            else if (text.startsWith("endbf"))
                mode = None;
            else if (mode != None) {
                // Sources come first: one in a bfchar line, two in a bfrange line.
                int index = 0;
                for (qsizetype i = line; i < next; ++i) {
                    if (pdf.at(i) != '<')
                        continue;
                    const qsizetype close = pdf.indexOf('>', i);
                    if (close < 0 || close > next)
                        break;
                    // In the bfrange line "<0003> <0003> <0009>" the third is the destination. If
                    // it is an array, its members have index 2 and up and count as well.
                    const bool destination = mode == Chars ? index == 1 : index >= 2;
                    // A source <0009> is a character code, not a tab, and has to stay.
                    if (destination && QByteArrayView(pdf.constData() + i, close + 1 - i) == "<0009>")
                        std::memcpy(pdf.data() + i, "<0020>", 6);
                    ++index;
                    i = close;
                }
            }
            line = next + 1;
        }
        from = end;
    }
}

} // namespace

// `target` is not owned or opened here: it must be open for writing and outlive the filter.
PdfFontTagFilter::PdfFontTagFilter(QIODevice *target) : m_target(target) { open(QIODevice::WriteOnly); }

// Looks at a chunk by itself: a marker counts at its very start, not in the middle or split over
// two writes. After a failure, further writes fail too.
qint64 PdfFontTagFilter::writeData(const char *data, qint64 len)
{
    if (m_failed)
        return -1;
    int kind = 0;
    if (startsWith(data, len, kDescriptor))
        kind = Descriptor;
    else if (startsWith(data, len, kFontDict))
        kind = FontDict;
    else if (m_holding && startsWith(data, len, kXref))
        kind = Xref;
    if (kind == Descriptor)
        m_holding = true; // the fonts and everything after them
    if (!m_holding) {
        const qint64 written = m_target->write(data, len);
        // A short write is a failure as well: with bytes missing, later offsets would no longer
        // fit the file.
        if (written != len) {
            m_failed = true;
            setErrorString(m_target->errorString());
            return -1;
        }
        m_passed += len;
        return len;
    }
    // Noted before the append, while the tail's size is still the place where the chunk will
    // begin.
    if (kind)
        m_chunks.push_back({m_tail.size(), qsizetype(len), kind});
    m_tail.append(data, qsizetype(len));
    return len;
}

// Returns the tail as it was whenever something does not fit, even late in the table, so tags and
// offsets are changed together or not at all.
QByteArray PdfFontTagFilter::rewriteTail() const
{
    const QByteArray &in = m_tail;
    // Tags from the descriptors: "LiberationSans" -> "QABCDE+LiberationSans".
    QHash<QByteArray, QByteArray> tagged;
    qsizetype xrefAt = -1;
    // A pass of its own, so that a font dictionary finds its tag wherever its descriptor stands in
    // the tail.
    for (const Chunk &c : m_chunks) {
        if (c.kind == Descriptor) {
            qsizetype s, e;
            if (!nameAfter(in, c.at, c.at + c.size, "/FontName /", &s, &e))
                continue;
            const QByteArray name = in.mid(s, e - s);
            const qsizetype plus = name.indexOf('+');
            // A six-character tag puts the plus at place 6. The plain name after it is the key, as
            // that is what /BaseFont holds.
            if (plus == 6)
                tagged.insert(name.mid(plus + 1), name);
        } else if (c.kind == Xref) {
            xrefAt = c.at;
        }
    }
    if (tagged.isEmpty() || xrefAt < 0)
        return in;

    // Insertions: (offset in the held tail, bytes added there).
    QByteArray out;
    out.reserve(in.size() + 256);
    std::vector<std::pair<qsizetype, qsizetype>> inserts;
    qsizetype copied = 0;
    for (const Chunk &c : m_chunks) {
        if (c.kind != FontDict || c.at >= xrefAt)
            continue;
        qsizetype s, e;
        if (!nameAfter(in, c.at, c.at + c.size, "/BaseFont /", &s, &e))
            continue;
        const QByteArray name = in.mid(s, e - s);
        auto it = tagged.constFind(name);
        if (it == tagged.cend())
            continue;
        // Copies up to the old name, puts in the tagged one and skips the old. Chunks are in tail
        // order, so `copied` moves forward.
        out.append(in.constData() + copied, s - copied);
        out.append(*it);
        copied = e;
        // "LiberationSans" to "QABCDE+LiberationSans" is 14 to 21 characters, so 7 bytes are
        // added.
        inserts.push_back({s, it->size() - name.size()});
    }
    if (inserts.empty())
        return in;
    out.append(in.constData() + copied, xrefAt - copied);

    const qint64 base = m_passed;
    // An offset moves by the insertions before it. With base 1000 and 7 bytes added at tail places
    // 50 and 300, 900 stays, 1200 becomes 1207 and 1400 becomes 1414.
    auto moved = [&](qint64 offset) {
        qint64 shift = 0;
        for (const auto &ins : inserts) {
            if (base + ins.first < offset)
                shift += ins.second;
        }
        return offset + shift;
    };

    // Cross-reference table and trailer, with the offsets moved.
    const QList<QByteArray> lines = in.mid(xrefAt).split('\n');
    if (lines.size() < 3 || lines[0] != "xref")
        return in;
    // The first object's number and the count: after "0 25" come 25 entries.
    const QList<QByteArray> head = lines[1].split(' ');
    bool ok = head.size() == 2;
    const int count = ok ? head[1].toInt(&ok) : 0;
    if (!ok || lines.size() < 2 + count)
        return in;
    QByteArray table = "xref\n" + lines[1] + '\n';
    for (int i = 0; i < count; ++i) {
        const QByteArray &entry = lines[2 + i];
        // "0000012345 00000 n " (the line break was split off)
        if (entry.size() < 18)
            return in;
        const qint64 offset = entry.left(10).toLongLong(&ok);
        if (!ok)
            return in;
        char buf[16];
        // A free entry ('f') holds an object number in this field, not an offset, so it must not
        // move.
        if (entry.at(17) == 'n')
            std::snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(moved(offset)));
        else
            std::snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(offset));
        // Ten digits replace ten digits, as table entries have a fixed width; the generation, the
        // letter and the space after it are kept.
        table += QByteArray(buf) + entry.mid(10) + '\n';
    }
    // The rest: trailer ... startxref\nN\n%%EOF
    qsizetype li = 2 + count;
    bool sawStart = false;
    for (; li < lines.size(); ++li) {
        if (sawStart) {
            const qint64 start = lines[li].trimmed().toLongLong(&ok);
            // startxref has to name the very place where the table was found. If not, the file's
            // offsets do not count as assumed here, and moving them would break them.
            if (!ok || start != base + xrefAt)
                return in;
            table += QByteArray::number(moved(start));
            sawStart = false;
        } else {
            table += lines[li];
            sawStart = lines[li] == "startxref";
        }
        // split leaves an empty last piece after a final newline, so adding none after the last
        // piece gives back the same ending.
        if (li + 1 < lines.size())
            table += '\n';
    }
    out.append(table);
    return out;
}

// True when the tail has gone out or there was none, so a second call after a success does
// nothing.
bool PdfFontTagFilter::finish()
{
    if (m_failed)
        return false;
    if (m_tail.isEmpty())
        return true;
    QByteArray out = rewriteTail();
    // Done even when rewriteTail changed nothing. It keeps the length, so it cannot upset the
    // offsets just moved.
    spaceNotTab(out);
    const bool ok = m_target->write(out) == out.size();
    m_tail.clear();
    m_chunks.clear();
    m_holding = false;
    if (!ok) {
        m_failed = true;
        setErrorString(m_target->errorString());
    }
    return ok;
}

} // namespace rpt
