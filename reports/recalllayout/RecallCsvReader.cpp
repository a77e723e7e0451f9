/*
 * Parses recall CSV data into a typed table, from a file or from bytes in memory. A file is
 * memory-mapped where that works and goes through the same parser as a byte array. The parser
 * takes one record at a time from a splitter that knows only quotes, commas and line breaks,
 * checks the first record against the recall columns, and converts the later ones by their
 * column's kind. It stops at the first bad record with the rows before it already in the table, so
 * a caller must check the result before using them.
 */
#include "RecallCsvReader.h"

#include <QFile>
#include <charconv>
#include <string>
#include <vector>

#include "reports/recalllayout/RecallReport.h"

namespace recall {

namespace {

// Splits RFC 4180 records straight from the UTF-8 bytes (quotes, commas and
// line breaks are ASCII, so they never occur inside a multi-byte character).
class CsvReader {
public:
    // Holds pointers only: the bytes must outlive the reader.
    CsvReader(const char *begin, const char *end) : m_p(begin), m_end(end) { }

    // Next record into `fields` (reusing their storage); false at the end.
    // `line` is the record's first line (from 1).
    bool next(std::vector<std::string> &fields, int &count, int &line, bool &unterminated)
    {
        // Runs as the index of the field being read and becomes the number of fields at the
        // record's end. Strings in `fields` beyond it are left over from wider records.
        count = 0;
        unterminated = false;
        if (m_p >= m_end)
            return false;
        line = m_line;
        // Adding a string may move the vector's storage, so `cur` is taken anew from each call.
        auto field = [&]() -> std::string & {
            if (size_t(count) == fields.size())
                fields.emplace_back();
            std::string &f = fields[size_t(count)];
            f.clear();
            return f;
        };
        std::string *cur = &field();
        bool quoted = false;
        bool wasQuoted = false;
        while (m_p < m_end) {
            const char c = *m_p;
            if (quoted) {
                // Inside quotes a doubled quote is one character of text and a single one closes
                // the field: "a""b" reads as a"b.
                if (c == '"') {
                    if (m_p + 1 < m_end && m_p[1] == '"') {
                        cur->push_back('"');
                        m_p += 2;
                        continue;
                    }
                    quoted = false;
                    ++m_p;
                    continue;
                }
                // A line break inside quotes belongs to the text but still counts, so the line
                // numbers in later messages stay right.
                if (c == '\n')
                    ++m_line;
                cur->push_back(c);
                ++m_p;
                continue;
            }
            // A quote opens a quoted field only at the field's start; in ab"c it is plain text.
            if (c == '"' && cur->empty() && !wasQuoted) {
                quoted = wasQuoted = true;
                ++m_p;
                continue;
            }
            if (c == ',') {
                ++count;
                cur = &field();
                wasQuoted = false;
                ++m_p;
                continue;
            }
            // CRLF, LF and a lone CR each end the record as one line. A line break at the very end
            // of the data starts no further record.
            if (c == '\r' || c == '\n') {
                if (c == '\r' && m_p + 1 < m_end && m_p[1] == '\n')
                    ++m_p;
                ++m_p;
                ++m_line;
                ++count;
                return true;
            }
            cur->push_back(c);
            ++m_p;
        }
        // The data may end without a line break; its last record is still handed out.
        unterminated = quoted;
        ++count;
        return true;
    }

private:
    const char *m_p;
    const char *m_end;
    int m_line = 1;
};

QVariant typedField(ColumnKind kind, const std::string &f)
{
    if (kind == ColumnKind::Number) {
        double d = 0;
        const char *b = f.data();
        const char *e = b + f.size();
        // from_chars accepts no leading plus sign.
        if (b < e && *b == '+')
            ++b;
        const auto res = std::from_chars(b, e, d);
        // The whole field must be consumed. One with a space before 12 goes on to
        // recallTypedValue(), which trims it and still gives 12.
        if (res.ec == std::errc() && res.ptr == e)
            return QVariant(d);
    }
    return recallTypedValue(kind, QVariant(QString::fromUtf8(f.data(), qsizetype(f.size()))));
}

} // namespace

bool parseRecallCsv(const QByteArray &data, rpt::MemoryTable &table, QString *error)
{
    auto fail = [&](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    const char *begin = data.constData();
    const char *end = begin + data.size();
    // With the byte order mark left in, a quote around the first column name would no longer stand
    // at its field's start.
    if (data.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    CsvReader reader(begin, end);
    std::vector<std::string> fields;
    int count = 0;
    int line = 0;
    bool unterminated = false;
    if (!reader.next(fields, count, line, unterminated))
        return fail(QStringLiteral("O arquivo CSV está vazio: falta a linha de cabeçalho."));
    if (unterminated)
        return fail(QStringLiteral("Aspas não fechadas no cabeçalho do CSV."));
    QStringList header;
    for (int i = 0; i < count; ++i)
        header << QString::fromUtf8(fields[size_t(i)].data(), qsizetype(fields[size_t(i)].size())).trimmed().toUpper();
    // All the absent columns are gathered for one message. Columns beyond the recall ones are
    // accepted and kept.
    QStringList missing;
    for (const QString &c : recallColumns()) {
        if (!header.contains(c))
            missing << c;
    }
    if (!missing.isEmpty())
        return fail(
            QStringLiteral("Colunas ausentes no cabeçalho do CSV: %1.").arg(missing.join(QStringLiteral(", "))));

    const int columns = int(header.size());
    std::vector<ColumnKind> kinds;
    for (const QString &h : header)
        kinds.push_back(recallColumnKind(h));
    // Many columns repeat from row to row (parameters, user, day, species):
    // the previous row's value is reused, text included (shared, not copied).
    std::vector<std::string> lastRaw(static_cast<size_t>(columns));
    std::vector<QVariant> lastValue(static_cast<size_t>(columns));
    std::vector<bool> hasLast(size_t(columns), false);

    table.setFields(header);
    // A guess of 100 bytes a row, capped at ten million rows: 5,000,000 bytes reserve 50,000 rows.
    table.reserve(int(qMin<qsizetype>(data.size() / 100, 10'000'000)));
    while (reader.next(fields, count, line, unterminated)) {
        if (unterminated)
            return fail(QStringLiteral("Aspas não fechadas no registro que começa na linha %1 do CSV.").arg(line));
        if (count == 1 && fields[0].empty())
            continue; // blank line
        if (count != columns)
            return fail(QStringLiteral("A linha %1 do CSV tem %2 campos; o cabeçalho tem %3.")
                            .arg(line)
                            .arg(count)
                            .arg(columns));
        std::vector<QVariant> row;
        row.reserve(size_t(columns));
        for (size_t i = 0; i < size_t(columns); ++i) {
            const std::string &f = fields[i];
            // An empty field is a null value and leaves the remembered one alone, so X, empty, X
            // converts X once.
            if (f.empty()) {
                row.emplace_back();
                continue;
            }
            if (!hasLast[i] || lastRaw[i] != f) {
                lastRaw[i] = f;
                lastValue[i] = typedField(kinds[i], f);
                hasLast[i] = true;
            }
            row.push_back(lastValue[i]);
        }
        table.appendRow(std::move(row));
    }
    return true;
}

bool readRecallCsv(const QString &fileName, rpt::MemoryTable &table, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Não foi possível abrir o CSV \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    QString parseError;
    bool ok = false;
    if (f.size() > 0) {
        // Mapped, not copied: the rows are all that stays in memory.
        if (uchar *mapped = f.map(0, f.size())) {
            // The byte array only points into the mapping, which must last until the parser
            // returns. The table's texts are copies, so unmapping afterwards leaves them intact.
            ok = parseRecallCsv(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(f.size())),
                                table, &parseError);
            f.unmap(mapped);
        } else {
            ok = parseRecallCsv(f.readAll(), table, &parseError);
        }
    } else {
        ok = parseRecallCsv(QByteArray(), table, &parseError);
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, parseError);
        return false;
    }
    return true;
}

} // namespace recall
