#include "TraceWriters_p.h"
#include "TraceValues_p.h"
#include "values/ValueText.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>

#include <xlsxwriter.h>

#include "reportengine/XlsxExport.h"

namespace recall::trace::detail {

namespace {

// The sheet of each section under its title, made a valid name: at most 31
// characters, none of []:*?/\ and no two alike (the spreadsheet compares
// names without case).
class SheetNames {
public:
    QString take(const QString &wanted)
    {
        QString name = wanted;
        for (QChar &c : name)
            if (QStringLiteral("[]:*?/\\").contains(c))
                c = QLatin1Char('-');
        while (name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        name = name.left(31).trimmed();
        while (name.endsWith(QLatin1Char('\'')))
            name.chop(1);
        if (name.isEmpty())
            name = QStringLiteral("Seção");
        QString unique = name;
        for (int n = 2; m_taken.contains(unique.toCaseFolded()); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            unique = name.left(31 - suffix.size()) + suffix;
        }
        m_taken.insert(unique.toCaseFolded());
        return unique;
    }

private:
    QSet<QString> m_taken;
};

class Book {
public:
    explicit Book(const QByteArray &path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as written
        m_book = workbook_new_opt(path.constData(), &options);
        if (m_book) {
            m_bold = workbook_add_format(m_book);
            format_set_bold(m_bold);
        }
    }
    ~Book()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Book(const Book &) = delete;
    Book &operator=(const Book &) = delete;

    bool isValid() const { return m_book != nullptr; }
    lxw_worksheet *sheet(const QString &name) { return workbook_add_worksheet(m_book, name.toUtf8().constData()); }
    lxw_format *bold() const { return m_bold; }

    // One format per number format and weight; none for plain text.
    lxw_format *format(const QString &code, bool bold)
    {
        if (code.isEmpty())
            return bold ? m_bold : nullptr;
        const QString key = (bold ? QStringLiteral("b:") : QStringLiteral("n:")) + code;
        if (lxw_format *f = m_formats.value(key))
            return f;
        lxw_format *f = workbook_add_format(m_book);
        format_set_num_format(f, code.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        m_formats.insert(key, f);
        return f;
    }

    lxw_error close() { return workbook_close(std::exchange(m_book, nullptr)); }

private:
    lxw_workbook *m_book = nullptr;
    lxw_format *m_bold = nullptr;
    QHash<QString, lxw_format *> m_formats;
};

QString lxwMessage(lxw_error e) { return rpt::xlsxErrorText(e); }

// A text past what a cell holds, cut with a word that says so (characters
// counted as UTF-16 units, never fewer than the spreadsheet counts).
QString cellText(const QString &text)
{
    if (text.size() <= rpt::kXlsxCellTextMax)
        return text;
    const QString note = QStringLiteral("… (texto cortado: tem %1 caracteres)").arg(text.size());
    return text.left(rpt::kXlsxCellTextMax - note.size()) + note;
}

// A parameter's text in pieces of at most `most` characters, each ending at
// one of the list's separators (", " or "; ") where it can: a list of
// thousands of lots goes on over the following rows of the sheet.
QStringList textPieces(const QString &text, qsizetype most)
{
    QStringList pieces;
    qsizetype from = 0;
    while (text.size() - from > most) {
        qsizetype end = from + most;
        qsizetype cut = -1;
        for (qsizetype i = end - 1; i > from; --i)
            if ((text[i] == QLatin1Char(',') || text[i] == QLatin1Char(';')) && text[i + 1] == QLatin1Char(' ')) {
                cut = i + 1;
                break;
            }
        if (cut > from)
            end = cut;
        pieces << text.mid(from, end - from).trimmed();
        from = end;
        while (from < text.size() && text[from] == QLatin1Char(' '))
            ++from;
    }
    pieces << text.mid(from);
    return pieces;
}

// One typed cell; a missing value leaves it empty.
lxw_error writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QVariant &v, TraceValueKind kind,
                    lxw_format *format)
{
    if (v.isNull())
        return LXW_NO_ERROR;
    switch (kind) {
    case TraceValueKind::Integer:
    case TraceValueKind::Number:
        if (valuetext::isNumeric(v)) {
            const double d = v.toDouble();
            return std::isfinite(d) ? worksheet_write_number(sheet, row, col, d, format) : LXW_NO_ERROR;
        }
        break;
    case TraceValueKind::Date:
    case TraceValueKind::DateTime:
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = valuetext::asDateTime(v);
            return dt.isValid() ? worksheet_write_number(sheet, row, col, rpt::spreadsheetSerial(dt), format)
                                : LXW_NO_ERROR;
        }
        break;
    case TraceValueKind::Text:
        break;
    }
    // A text, or a value not of its column's kind: as it reads.
    const QByteArray text = cellText(v.toString()).toUtf8();
    return text.isEmpty() ? LXW_NO_ERROR : worksheet_write_string(sheet, row, col, text.constData(), nullptr);
}

// Characters a value takes as shown, for the column's width.
int shownLength(const QVariant &v, TraceValueKind kind, bool decimals)
{
    if (v.isNull())
        return 0;
    switch (kind) {
    case TraceValueKind::Number: {
        const int digits = int(QString::number(std::fabs(v.toDouble()), 'f', 0).size());
        return digits + (digits - 1) / 3 + (decimals ? 3 : 0) + (v.toDouble() < 0 ? 1 : 0);
    }
    case TraceValueKind::Integer:
        return int(v.toString().size());
    case TraceValueKind::Date:
        return 10;
    case TraceValueKind::DateTime:
        return 19;
    case TraceValueKind::Text:
        break;
    }
    int widest = 0;
    for (const QString &line : v.toString().split(QLatin1Char('\n')))
        widest = std::max(widest, int(line.size()));
    return widest;
}

// The width of the parameters' column, in characters: a longer text goes on
// in the rows below.
constexpr int kParameterWidth = 100;

QString writeParameters(Book &book, lxw_worksheet *sheet, const RecallTrace &trace)
{
    lxw_format *date = book.format(spreadsheetFormat(TraceValueKind::Date, false), false);
    worksheet_set_column(sheet, 0, 0, 26, nullptr);
    worksheet_set_column(sheet, 1, 1, kParameterWidth, nullptr);
    lxw_error e = LXW_NO_ERROR;
    lxw_row_t row = 0;
    for (const TraceParameter &p : traceParameters(trace)) {
        if (!e)
            e = worksheet_write_string(sheet, row, 0, p.label.toUtf8().constData(), book.bold());
        if (p.value.typeId() == QMetaType::QDate) {
            if (!e)
                e = writeCell(sheet, row, 1, p.value, TraceValueKind::Date, date);
        } else if (valuetext::isNumeric(p.value)) {
            if (!e)
                e = writeCell(sheet, row, 1, p.value, TraceValueKind::Integer, nullptr);
        } else {
            // A long list (the lots) in rows of its own, as wide as the column.
            const QStringList pieces = textPieces(p.value.toString(), kParameterWidth);
            for (qsizetype i = 0; i < pieces.size() && !e; ++i) {
                if (i > 0)
                    ++row;
                e = writeCell(sheet, row, 1, pieces[i], TraceValueKind::Text, nullptr);
            }
        }
        ++row;
    }
    return e ? lxwMessage(e) : QString();
}

QString writeSection(Book &book, lxw_worksheet *sheet, const TraceSection &s)
{
    const int columns = int(s.columns.size());
    if (columns == 0)
        return {};
    if (s.rows.size() + 2 > size_t(LXW_ROW_MAX))
        return QStringLiteral("a seção \"%1\" tem %2 linhas, mais que uma planilha comporta.")
            .arg(s.title)
            .arg(s.rows.size());
    std::vector<lxw_format *> formats, totalFormats;
    for (int c = 0; c < columns; ++c) {
        const TraceColumn &col = s.columns[size_t(c)];
        const bool decimals = showsDecimals(s, c);
        const QString code = spreadsheetFormat(col.kind, decimals);
        formats.push_back(book.format(code, false));
        totalFormats.push_back(book.format(code, true));
        // As wide as the heading and the first rows as shown.
        int width = int(col.heading.size());
        for (size_t r = 0; r < std::min<size_t>(s.rows.size(), 200); ++r)
            width = std::max(width, shownLength(s.rows[r].value(c), col.kind, decimals));
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(width + 2, 6, 60), nullptr);
    }
    lxw_error e = LXW_NO_ERROR;
    for (int c = 0; c < columns && !e; ++c)
        e = worksheet_write_string(sheet, 0, lxw_col_t(c), s.columns[size_t(c)].heading.toUtf8().constData(),
                                   book.bold());
    lxw_row_t row = 1;
    for (const QVariantList &values : s.rows) {
        for (int c = 0; c < columns && !e; ++c)
            e = writeCell(sheet, row, lxw_col_t(c), values.value(c), s.columns[size_t(c)].kind, formats[size_t(c)]);
        ++row;
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(s.rows.size()), lxw_col_t(columns - 1));
    // Totals under the rows: a SUBTOTAL of the visible rows, so a filter
    // shows the total of what it keeps; the value of every row is stored
    // with it for readers that do not calculate.
    const bool anyTotal = std::any_of(s.columns.begin(), s.columns.end(), [](const TraceColumn &c) { return c.totalled; });
    if (anyTotal && !s.rows.empty()) {
        if (!s.columns.front().totalled && !e)
            e = worksheet_write_string(sheet, row, 0, "Total", book.bold());
        for (int c = 0; c < columns && !e; ++c) {
            if (!s.columns[size_t(c)].totalled)
                continue;
            char range[LXW_MAX_CELL_RANGE_LENGTH];
            lxw_rowcol_to_range(range, 1, lxw_col_t(c), row - 1, lxw_col_t(c));
            const QByteArray formula = QByteArrayLiteral("=SUBTOTAL(109,") + range + ')';
            e = worksheet_write_formula_num(sheet, row, lxw_col_t(c), formula.constData(), totalFormats[size_t(c)],
                                            s.total(c).toDouble());
        }
    }
    return e ? lxwMessage(e) : QString();
}

} // namespace

QString writeTraceWorkbook(const RecallTrace &trace, const QByteArray &path)
{
    Book book(path);
    if (!book.isValid())
        return QStringLiteral("a planilha não pôde ser iniciada.");
    SheetNames names;
    lxw_worksheet *parameters = book.sheet(names.take(QStringLiteral("Parâmetros")));
    if (!parameters)
        return QStringLiteral("a planilha dos parâmetros não pôde ser criada.");
    if (QString why = writeParameters(book, parameters, trace); !why.isEmpty())
        return why;
    for (const TraceSection &s : trace.sections) {
        lxw_worksheet *sheet = book.sheet(names.take(s.title));
        if (!sheet)
            return QStringLiteral("a planilha da seção \"%1\" não pôde ser criada.").arg(s.title);
        if (QString why = writeSection(book, sheet, s); !why.isEmpty())
            return why;
    }
    if (const lxw_error closed = book.close())
        return lxwMessage(closed);
    return {};
}

} // namespace recall::trace::detail
