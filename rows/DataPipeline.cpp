/*
 * Holds report rows and gives them out by row and field number, either as plain QVariants, as
 * packed bytes or straight from a Qt item model. The packed table encodes each appended row as
 * tagged fields into large blocks and notes where the row starts. Reading any field decodes its
 * whole row into a small cache of the calling thread, so reading on along a row costs little.
 * Cached rows are recognised by a table id, which is renewed whenever the table is cleared.
 */
#include "rows/DataPipeline.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <atomic>
#include <cmath>
#include <cstring>

#include "process/HeapTuning.h"
#include "rows/Varint.h"

namespace rpt {

DataPipeline::~DataPipeline() = default;

// Searches in field order without regard to case, so the first of two equal names wins; -1 when
// there is none. Each call walks the names, so a loop over many rows does better to look the index
// up once.
int DataPipeline::fieldIndex(const QString &name) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i) {
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// An unknown name gives an invalid QVariant, the same as a missing value.
QVariant DataPipeline::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    return f < 0 ? QVariant() : value(row, f);
}

QStringList DataPipeline::fieldNames() const
{
    QStringList out;
    for (int i = 0; i < fieldCount(); ++i)
        out << fieldName(i);
    return out;
}

MemoryTable::MemoryTable(const QStringList &fields) : m_fields(fields) { }

// The rows go too, because a cell's place depends on the number of fields: with 3 fields, row 2
// field 1 is cell 2 * 3 + 1 = 7.
void MemoryTable::setFields(const QStringList &fields)
{
    m_fields = fields;
    clear();
}

// Call it after the fields are set; without fields it reserves nothing.
void MemoryTable::reserve(int rows) { m_cells.reserve(size_t(rows) * size_t(m_fields.size())); }

void MemoryTable::appendRow(std::vector<QVariant> row)
{
    // Each row must take exactly one cell per field or all later rows would shift. Short rows are
    // filled with invalid values and extra values are dropped.
    row.resize(size_t(m_fields.size()));
    for (QVariant &v : row)
        m_cells.push_back(std::move(v));
    ++m_rows;
}

void MemoryTable::clear()
{
    m_cells.clear();
    m_rows = 0;
}

QVariant MemoryTable::value(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= m_fields.size())
        return QVariant();
    return at(row, field);
}

// Changes an existing cell only; a place outside the table is ignored and does not make it grow.
void MemoryTable::setValue(int row, int field, const QVariant &v)
{
    if (row < 0 || row >= m_rows || field < 0 || field >= m_fields.size())
        return;
    m_cells[size_t(row) * size_t(m_fields.size()) + size_t(field)] = v;
}

// ---------------------------------------------------------------- packed rows

namespace {

// The byte in front of each packed field, telling how the bytes after it are read. encode and
// decoded must agree on every one of them, as fields have no other separator.
enum Tag : quint8 {
    Missing = 0, // a null QVariant
    Whole = 1, // a double holding a whole number: zigzag
    Thousandths = 2, // a double that is k / 1000 exactly: zigzag k
    Millionths = 3, // a double that is k / 1000000 exactly: zigzag k
    RawDouble = 4, // 8 bytes
    KnownText = 5, // number of a text seen before
    Latin1Text = 6, // length, bytes
    Utf16Text = 7, // length, code units
    NullText = 8, // a null QString
    DateTime = 9, // Julian day (zigzag), milliseconds of the day, local or UTC
    Int = 10, // zigzag
    LongLong = 11, // zigzag
    Other = 12, // length, the QVariant as QDataStream writes it
};

// Blocks are reserved at this size and not grown, so adding rows does not copy the earlier ones.
constexpr qsizetype kBlockBytes = 1 << 20;
// Past this, freed rows are worth handing back to the system at once.
constexpr qint64 kReturnedBytes = 16 << 20;
// Short texts repeat (names, codes); only as many are kept by number.
constexpr qsizetype kKnownTextLength = 48;
// Once 65,536 texts are numbered, new short texts are written out in their rows, while those
// already numbered keep using their number.
constexpr size_t kKnownTexts = 1 << 16;

// The first id given is 1, so the 0 of an unused DecodedRow matches no table.
std::atomic<quint64> g_tableIds{0};

// The last two rows each thread decoded, of whichever table: the layout
// reads a row field by field and compares it with the row before.
struct DecodedRow {
    quint64 table = 0;
    int row = -1;
    std::vector<QVariant> values;
};
// Two slots filled in turn, so that comparing a row with its neighbour does not decode both again
// for each field.
thread_local DecodedRow t_decoded[2];
thread_local int t_nextSlot = 0;

// Whether d survives being stored as the whole number k. The limit stays below 2^53, up to which a
// double holds every whole number, and the negated test also turns away NaN and infinity. With
// scale 1000, 12.345 gives k = 12345 and passes; a third gives 333 and fails.
bool scaledExactly(double d, double scale, qint64 *k)
{
    const double scaled = d * scale;
    if (!(std::fabs(scaled) < 9.0e15))
        return false;
    *k = qint64(std::llround(scaled));
    // The same division as in decoded, so a value that passes comes back identical.
    return double(*k) / scale == d;
}

} // namespace

PackedTable::PackedTable() : m_id(++g_tableIds) { }

PackedTable::PackedTable(const QStringList &fields) : m_fields(fields), m_id(++g_tableIds) { }

void PackedTable::setFields(const QStringList &fields)
{
    m_fields = fields;
    clear();
}

// Goes through clear so that a large table's memory is handed back here too.
PackedTable::~PackedTable() { clear(); }

void PackedTable::clear()
{
    // Measured first, while there is still something to measure.
    const bool large = bytesHeld() > kReturnedBytes;
    // Rows that any thread decoded under the old id can no longer match, so the cache needs no
    // clearing across threads.
    m_id = ++g_tableIds;
    m_blocks.clear();
    // Clearing a vector alone keeps its capacity, hence the shrinking here and below.
    m_blocks.shrink_to_fit();
    m_rowAt.clear();
    m_rowAt.shrink_to_fit();
    m_texts.clear();
    m_texts.shrink_to_fit();
    m_textIds.clear();
    m_textIds.squeeze();
    if (large)
        recall::process::returnFreedHeap();
}

void PackedTable::appendRow(const QVariantList &row) { append(row); }

void PackedTable::appendRow(const std::vector<QVariant> &row) { append(row); }

template <class Row>
void PackedTable::append(const Row &row)
{
    // The row is encoded aside first, so its size is known before a block is chosen and it lies
    // whole in one block.
    m_scratch.clear();
    const qsizetype fields = m_fields.size();
    // One value is written per field whatever the row's length: missing ones as invalid, extra
    // ones left out.
    for (qsizetype f = 0; f < fields; ++f)
        encode(f < qsizetype(row.size()) ? row[size_t(f)] : QVariant(), m_scratch);
    // A new block is opened when the row would not fit the space left. A row larger than the usual
    // block gets one of its own size.
    if (m_blocks.empty() || m_blocks.back().size() + m_scratch.size() > m_blocks.back().capacity()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlockBytes, m_scratch.size()));
    }
    QByteArray &block = m_blocks.back();
    // Taken before the append, while the block's size is still the offset where this row begins.
    m_rowAt.emplace_back(quint32(m_blocks.size() - 1), quint32(block.size()));
    block.append(m_scratch);
}

void PackedTable::encode(const QVariant &v, QByteArray &out)
{
    if (!v.isValid()) {
        out.append(char(Missing));
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        qint64 k = 0;
        // Negative zero equals 0 and would pass as the whole number 0, losing its sign, so it
        // takes the general form at the end.
        if (d == 0 && std::signbit(d)) {
            break; // negative zero: kept as it is
        } else if (scaledExactly(d, 1, &k)) {
            // The smallest scale that is exact wins: 250 is stored as 250, 12.5 as 12500
            // thousandths, 0.000125 as 125 millionths.
            out.append(char(Whole));
        } else if (scaledExactly(d, 1000, &k)) {
            out.append(char(Thousandths));
        } else if (scaledExactly(d, 1000000, &k)) {
            out.append(char(Millionths));
        } else {
            out.append(char(RawDouble));
            char bytes[sizeof d];
            std::memcpy(bytes, &d, sizeof d);
            out.append(bytes, sizeof d);
            return;
        }
        varint::putSigned(out, k);
        return;
    }
    case QMetaType::QString: {
        const QString s = v.toString();
        // Kept apart from the empty text, so that isNull gives the same answer after decoding.
        if (s.isNull()) {
            out.append(char(NullText));
            return;
        }
        if (s.size() <= kKnownTextLength) {
            // A text's number is its position in m_texts, and m_textIds finds it by content. Both
            // must grow together, or rows would read back other texts.
            auto it = m_textIds.constFind(s);
            if (it == m_textIds.cend() && m_texts.size() < kKnownTexts) {
                it = m_textIds.insert(s, quint32(m_texts.size()));
                m_texts.push_back(s);
            }
            if (it != m_textIds.cend()) {
                out.append(char(KnownText));
                varint::put(out, *it);
                return;
            }
        }
        bool latin1 = true;
        for (QChar c : s)
            latin1 = latin1 && c.unicode() < 0x100;
        // Characters below 0x100 take one byte each, so "ção" needs 3 bytes instead of 6. The
        // length is also the byte count here, but half of it in the UTF-16 form.
        if (latin1) {
            out.append(char(Latin1Text));
            varint::put(out, quint64(s.size()));
            out.append(s.toLatin1());
        } else {
            out.append(char(Utf16Text));
            varint::put(out, quint64(s.size()));
            out.append(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
        }
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // One byte for the time spec cannot describe an offset or a named zone, so those dates,
        // and invalid ones, take the general form.
        if (!dt.isValid() || (dt.timeSpec() != Qt::LocalTime && dt.timeSpec() != Qt::UTC))
            break;
        out.append(char(DateTime));
        varint::putSigned(out, dt.date().toJulianDay());
        varint::put(out, quint64(dt.time().msecsSinceStartOfDay()));
        out.append(char(dt.timeSpec()));
        return;
    }
    // Int and LongLong have separate tags so that each value comes back with the type it had.
    case QMetaType::Int:
        out.append(char(Int));
        varint::putSigned(out, v.toInt());
        return;
    case QMetaType::LongLong:
        out.append(char(LongLong));
        varint::putSigned(out, v.toLongLong());
        return;
    default:
        break;
    }
    QByteArray blob;
    {
        QDataStream s(&blob, QIODevice::WriteOnly);
        s << v;
    }
    out.append(char(Other));
    varint::put(out, quint64(blob.size()));
    out.append(blob);
}

// The result lives in a slot of the calling thread and is overwritten by the second further row
// that thread decodes, of this or another table. The row must exist; value checks that.
const std::vector<QVariant> &PackedTable::decoded(int row) const
{
    for (DecodedRow &d : t_decoded) {
        if (d.table == m_id && d.row == row)
            return d.values;
    }
    DecodedRow &d = t_decoded[t_nextSlot];
    t_nextSlot = 1 - t_nextSlot;
    d.table = m_id;
    d.row = row;
    d.values.clear();
    const auto [block, offset] = m_rowAt[size_t(row)];
    const char *p = m_blocks[block].constData() + offset;
    const qsizetype fields = m_fields.size();
    for (qsizetype f = 0; f < fields; ++f) {
        const quint8 tag = quint8(*p++);
        // Each case must move p past exactly what encode wrote, or the remaining fields of the row
        // are misread.
        switch (tag) {
        case Missing:
            d.values.emplace_back();
            break;
        case Whole:
            d.values.emplace_back(double(varint::getSigned(p)));
            break;
        case Thousandths:
            d.values.emplace_back(double(varint::getSigned(p)) / 1000);
            break;
        case Millionths:
            d.values.emplace_back(double(varint::getSigned(p)) / 1000000);
            break;
        case RawDouble: {
            double v = 0;
            // Copied rather than read in place, as packed values start at any address.
            std::memcpy(&v, p, sizeof v);
            p += sizeof v;
            d.values.emplace_back(v);
            break;
        }
        case KnownText:
            d.values.emplace_back(m_texts[size_t(varint::get(p))]);
            break;
        case Latin1Text: {
            const qsizetype n = qsizetype(varint::get(p));
            d.values.emplace_back(QString::fromLatin1(p, n));
            p += n;
            break;
        }
        case Utf16Text: {
            const qsizetype n = qsizetype(varint::get(p));
            QString s(n, Qt::Uninitialized);
            std::memcpy(s.data(), p, size_t(n) * 2);
            p += n * 2;
            d.values.emplace_back(std::move(s));
            break;
        }
        case NullText:
            d.values.emplace_back(QString());
            break;
        case DateTime: {
            const QDate date = QDate::fromJulianDay(varint::getSigned(p));
            const QTime time = QTime::fromMSecsSinceStartOfDay(int(varint::get(p)));
            const auto zone = Qt::TimeSpec(quint8(*p++));
            d.values.emplace_back(QDateTime(date, time, zone));
            break;
        }
        case Int:
            d.values.emplace_back(int(varint::getSigned(p)));
            break;
        case LongLong:
            d.values.emplace_back(qlonglong(varint::getSigned(p)));
            break;
        default: { // Other
            const qsizetype n = qsizetype(varint::get(p));
            QVariant v;
            // Reads from the block without copying it. p then advances by the stored length, not
            // by what the stream consumed.
            QDataStream s(QByteArray::fromRawData(p, n));
            s >> v;
            p += n;
            d.values.push_back(std::move(v));
            break;
        }
        }
    }
    return d.values;
}

QVariant PackedTable::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= m_fields.size())
        return QVariant();
    return decoded(row)[size_t(field)];
}

// Adds up the reserved room of the row index, the blocks and the numbered texts, at two bytes per
// character. The hash and the string objects themselves are not counted, so the real use is
// somewhat higher.
qint64 PackedTable::bytesHeld() const
{
    qint64 n = qint64(m_rowAt.capacity() * sizeof(m_rowAt[0]));
    for (const QByteArray &b : m_blocks)
        n += b.capacity();
    for (const QString &t : m_texts)
        n += t.capacity() * 2;
    return n;
}

ModelPipeline::ModelPipeline(QAbstractItemModel *model) : m_model(model)
{
    if (!model)
        return;
    // Models that load in portions count only the rows fetched so far, so everything is fetched
    // before rowCount is asked.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    // The headings are read once, here; later changes to them are not seen.
    for (int c = 0; c < model->columnCount(); ++c)
        m_fields << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ModelPipeline::rowCount() const { return m_model ? m_model->rowCount() : 0; }

int ModelPipeline::fieldCount() const { return int(m_fields.size()); }

// A number out of range gives an empty name.
QString ModelPipeline::fieldName(int field) const { return m_fields.value(field); }

QVariant ModelPipeline::value(int row, int field) const
{
    if (!m_model)
        return QVariant();
    // The edit role usually carries the value itself, where the display role may carry formatted
    // text.
    return m_model->data(m_model->index(row, field), Qt::EditRole);
}

// Reads the source cell by cell into a table of its own, with the same field names and order. The
// row count is taken once at the start, which also lets the cells be reserved in one go.
MemoryTable copyToTable(const DataPipeline &source)
{
    MemoryTable t(source.fieldNames());
    const int rows = source.rowCount();
    const int cols = source.fieldCount();
    t.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        std::vector<QVariant> row;
        row.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c)
            row.push_back(source.value(r, c));
        t.appendRow(std::move(row));
    }
    return t;
}

} // namespace rpt
