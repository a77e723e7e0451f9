/*
 * Lays a recall trace out as A4 landscape pages of texts, lines and rectangles placed in
 * millimetres. Building a Layout measures the cells of each section and settles the column widths,
 * splitting a table too wide for the page into parts. run() then goes through those plans from top
 * to bottom with a cursor, opening pages as room runs out. layTracePages() runs the same Layout
 * twice, first to count pages and then to hand them over, so the cursor must move alike in both
 * runs although nothing is drawn in the first.
 */
#include "TracePages.h"
#include "TraceValues_p.h"
#include "values/ValueText.h"
#include "reportengine/DisplayFormat.h"
#include "reportengine/Fonts.h"
#include <QLocale>
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <optional>

namespace recall::trace {

using rpt::Align;
using rpt::FontCatalog;
using rpt::FontId;

namespace {

// A4 landscape with the report's margins; header positions are the report's.
constexpr double kPaperWidth = 297.0;
constexpr double kPaperHeight = 210.0;
constexpr double kMargin = 6.35;
// What the two side margins leave: 297 - 2 * 6.35 = 284.30. It has to change along with the paper
// or the margin.
constexpr double kWidth = 284.30; // printable
constexpr double kHeaderHeight = 39.42;
// 6.35 + 39.42 + 2 = 47.77, while the body ends at 210 - 6.35 = 203.65, so a page has 155.88 mm
// for its tables.
constexpr double kBodyTop = kMargin + kHeaderHeight + 2.0;
constexpr double kBodyBottom = kPaperHeight - kMargin;
constexpr double kPad = 0.8; // a cell's text from its sides
constexpr double kRowPad = 0.8; // above and below a row's lines
constexpr int kMaxLines = 3; // a text cell's lines at most
// An explanation's: enough for every sentence the trace writes, while a row
// still fits a page whole.
constexpr int kProseLines = 24;
constexpr int kHeadingLines = 5; // a heading's: never cut short of its words
constexpr double kTextWidest = 70.0; // a text column's widest, before wrapping
constexpr double kTextNarrowest = 18.0; // a text column's narrowest when shrunk
constexpr double kProseWidest = 120.0; // an explanation's: read as sentences
constexpr double kProseNarrowest = 70.0;
constexpr double kSectionGap = 5.0;
constexpr QRgb kHeadingGrey = 0xffd1d1d1;
constexpr QRgb kRuleGrey = 0xffb4b4b4;
const QChar kEllipsis(0x2026);

// Font ids interned once for each Layout. Measuring and drawing must use the same id for a given
// text, or the widths settled in plan() would not match what is drawn.
struct Fonts {
    FontId caption, value, title, header, heading, cell, total, section, note;
    Fonts()
    {
        FontCatalog &fc = FontCatalog::instance();
        caption = fc.intern(rpt::font(8, false, true));
        value = fc.intern(rpt::font(8));
        title = fc.intern(rpt::font(14, true));
        header = fc.intern(rpt::font(8));
        heading = fc.intern(rpt::font(7, true));
        cell = fc.intern(rpt::font(7));
        total = fc.intern(rpt::font(7, true));
        section = fc.intern(rpt::font(10, true));
        note = fc.intern(rpt::font(7, false, true));
    }
};

double widthOf(FontId font, QStringView text) { return FontCatalog::instance().textWidthMm(font, text); }
double lineHeight(FontId font) { return FontCatalog::instance().lineHeightMm(font); }

// The longest start of `text` (at least `least` characters) whose width
// with `tail` after it fits `width`: a width grows with every character, so
// it is found by halves, in a few measures however long the text (a list of
// thousands of lots).
qsizetype fittingLength(FontId font, QStringView text, QStringView tail, double width, qsizetype least)
{
    // `fits` is the longest length accepted so far and `over` one known to be too long, at first
    // one past the end. For 10 characters and least 0 the first try is 5; if it fits, the next is
    // 8. `least` itself is returned without being measured, even when it is too wide.
    qsizetype fits = least, over = text.size() + 1;
    while (over - fits > 1) {
        const qsizetype n = fits + (over - fits) / 2;
        QString candidate = text.left(n).toString();
        candidate.append(tail);
        if (widthOf(font, candidate) <= width)
            fits = n;
        else
            over = n;
    }
    return fits;
}

// `text` cut to `width` with "…" at its end when longer.
QString elided(FontId font, const QString &text, double width)
{
    if (widthOf(font, text) <= width)
        return text;
    const QString ellipsis(kEllipsis);
    // Trimmed so that no blank stands before the ellipsis. When not even one character fits beside
    // it, the ellipsis is returned alone.
    return text.left(fittingLength(font, text, ellipsis, width, 0)).trimmed() + kEllipsis;
}

// Lines of `text` within `width`, broken at blanks (and inside a word longer
// than a line), at most `maxLines`: the last one cut with "…" when more
// would follow. Line breaks in the text are kept.
QStringList wrapped(FontId font, const QString &text, double width, int maxLines)
{
    QStringList lines;
    // Set when text is left out, so that the last line kept gets its ellipsis. Lines are gathered
    // past `maxLines` on purpose: the extra one is the proof that more would follow.
    bool more = false;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString line;
        // Runs of blanks inside a paragraph become one. A paragraph without words still adds an
        // empty line below, which keeps blank lines between paragraphs.
        const QStringList words = paragraph.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            if (lines.size() > maxLines)
                break;
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (widthOf(font, joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line.clear();
            if (lines.size() > maxLines)
                break; // what follows is cut anyway
            // A word wider than the line goes on in pieces.
            while (widthOf(font, word) > width && word.size() > 1) {
                // At least one character is taken and at least one is left, so the word gets
                // shorter each time and the loop ends. With equal characters, a word of 30 in a
                // line that holds 12 gives pieces of 12 and 12, and the last 6 start the next
                // line, where other words may join them.
                const qsizetype n = fittingLength(font, word.left(word.size() - 1), {}, width, 1);
                lines << word.left(n);
                word = word.mid(n);
            }
            line = word;
        }
        lines << line;
        if (lines.size() > maxLines) {
            more = true;
            break;
        }
    }
    // Blank lines at the end would only make the row taller. One line is kept, so an empty text
    // gives one empty line and back() below has something to work on.
    while (lines.size() > 1 && lines.back().isEmpty())
        lines.pop_back();
    if (lines.size() > maxLines) {
        lines = lines.mid(0, maxLines);
        more = true;
    }
    // The ellipsis is added before cutting, so a last line that is short enough gets one too; a
    // longer one is cut back until it fits with a single ellipsis.
    if (more)
        lines.back() = elided(font, lines.back() + kEllipsis, width);
    return lines;
}

// The columns that name a row, repeated in every part of a section too wide
// for the page.
QStringList keyHeadings(TraceSectionId id)
{
    // These words are looked up among the section's headings by plan(), so they must match them
    // exactly: a heading not found is skipped without notice and its column is not repeated.
    switch (id) {
    case TraceSectionId::Origem:
        return {QStringLiteral("Lote"), QStringLiteral("ID do lote")};
    case TraceSectionId::Animais:
        return {QStringLiteral("Lote"), QStringLiteral("Registro de abate")};
    case TraceSectionId::Quartos:
        return {QStringLiteral("Registro de abate"), QStringLiteral("Quarteio")};
    case TraceSectionId::ItensPedido:
        return {QStringLiteral("Item de pedido")};
    case TraceSectionId::Etiquetas:
        return {QStringLiteral("Lote"), QStringLiteral("Pesagem da carcaça")};
    case TraceSectionId::Conferencia:
        return {QStringLiteral("ID do lote"), QStringLiteral("Empresa"), QStringLiteral("Data de abate"), QStringLiteral("Lote"),
                QStringLiteral("Sequência"), QStringLiteral("Espécie")};
    case TraceSectionId::Inconsistencias:
        return {QStringLiteral("Inconsistência"), QStringLiteral("Identificador")};
    }
    return {};
}

// Columns of one table on the page, left to right, with their widths.
struct Part {
    // Indexes into the section's columns, with `widths` running parallel to them. Code that walks
    // a part uses the position for the width and the index for the value, the format and the
    // alignment.
    std::vector<int> columns;
    std::vector<double> widths;
    double width() const
    {
        double w = 0;
        for (double x : widths)
            w += x;
        return w;
    }
};

// How one section is printed: its values' forms and its parts.
struct SectionPlan {
    // Points into the trace. `formats` and `right` are indexed by the section's column, not by the
    // position in a part, because several parts share them.
    const TraceSection *section = nullptr;
    std::vector<rpt::DisplayFormat> formats;
    std::vector<bool> right; // numbers, identifiers, days and moments
    std::vector<Part> parts;
    // True when at least one column is totalled. The total row is then laid under each part of the
    // section, even a part that has no totalled column.
    bool totals = false;
};

// Lays out one trace, as often as run() is called. It keeps a reference to the trace and its plans
// point at the sections, so the trace must outlive it and stay unchanged meanwhile.
class Layout {
public:
    Layout(const RecallTrace &trace, const QDateTime &printed)
        : m_trace(trace), m_printed(printed.isValid() ? printed : QDateTime::currentDateTime()),
          m_locale(rpt::FormatLocale::from(QLocale()))
    {
        // Done in the constructor's body because plan() measures with m_fonts and m_locale, which
        // must be ready by then.
        for (const TraceSection &s : trace.sections)
            m_plans.push_back(plan(s));
    }

    // Lays every page out; `take` gets them when set (else they are only
    // counted). False when `take` refused one.
    bool run(const std::function<bool(rpt::Page &&)> &take, int pageCount)
    {
        // Everything a run changes is set back first, so that a second run takes the same page
        // breaks as the first. The plans and the cut header values do not depend on the run and
        // are kept.
        m_take = take;
        m_pageCount = pageCount;
        m_pageNumber = 0;
        m_page.reset();
        m_failed = false;
        for (const SectionPlan &p : m_plans)
            for (size_t i = 0; i < p.parts.size() && !m_failed; ++i)
                layPart(p, i);
        if (!m_page)
            newPage(); // a trace of no section still has its header
        // A page is handed over only when the next one starts, so the last one is still waiting
        // here.
        finishPage();
        return !m_failed;
    }
    // The number of the last page opened. It stays after run() until the next one starts, which is
    // how the first run's count is read.
    int pagesLaid() const { return m_pageNumber; }

private:
    QString text(const SectionPlan &p, int column, const QVariant &v) const
    {
        // A missing value prints as an empty cell, so it can be told from a zero. plan() measures
        // through this same method, so the widths are those of the printed forms.
        if (v.isNull())
            return {};
        if (p.section->columns[size_t(column)].kind == TraceValueKind::Text)
            return v.toString();
        return p.formats[size_t(column)].format(v, m_locale);
    }

    SectionPlan plan(const TraceSection &s) const
    {
        SectionPlan p;
        p.section = &s;
        const int n = int(s.columns.size());
        const size_t count = static_cast<size_t>(n);
        // Four widths for each column, padding included: `natural` holds its widest cell line and
        // its longest heading word, `oneLine` also the whole heading unbroken, `want` is the width
        // asked for first and `need` the least it may be shrunk to.
        std::vector<double> need(count), want(count), natural(count), oneLine(count);
        std::vector<bool> isText(count);
        for (int c = 0; c < n; ++c) {
            const TraceColumn &col = s.columns[size_t(c)];
            // Appended before the column's cells are measured below, since text() looks the format
            // up by column index.
            p.formats.emplace_back(detail::displayPattern(col.kind, detail::showsDecimals(s, c)));
            p.right.push_back(col.kind != TraceValueKind::Text);
            p.totals = p.totals || col.totalled;
            isText[size_t(c)] = col.kind == TraceValueKind::Text;
            // A heading may break at its blanks, so its longest word, not its whole length, sets
            // the least width it asks for.
            double headingWord = 0;
            for (const QString &word : col.heading.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                headingWord = std::max(headingWord, widthOf(m_fonts.heading, word));
            double widest = 0;
            for (const QVariantList &row : s.rows) {
                const QString t = text(p, c, row.value(c));
                for (const QString &line : t.split(QLatin1Char('\n')))
                    widest = std::max(widest, widthOf(m_fonts.cell, line));
            }
            // The sum can have more digits than any single cell and is printed in bold, so it is
            // measured on its own.
            if (col.totalled) {
                const QVariant total = s.total(c);
                widest = std::max(widest, widthOf(m_fonts.total, text(p, c, total)));
            }
            natural[size_t(c)] = std::max(widest, headingWord) + 2 * kPad;
            oneLine[size_t(c)] = std::max(natural[size_t(c)], widthOf(m_fonts.heading, col.heading) + 2 * kPad);
            if (isText[size_t(c)]) {
                const double narrowest = col.prose ? kProseNarrowest : kTextNarrowest;
                // A text column whose widest line takes 90 mm and whose longest heading word takes
                // 12 mm may shrink to max(12 + 1.6, 18) = 18 mm, and asks for min(90, 70) = 70 mm.
                need[size_t(c)] = std::min(natural[size_t(c)], std::max(headingWord + 2 * kPad, narrowest));
                want[size_t(c)] = std::min(natural[size_t(c)], col.prose ? kProseWidest : kTextWidest);
            } else {
                // Numbers and dates are printed on one line without wrapping, so their columns
                // neither shrink nor ask for less than their widest value.
                need[size_t(c)] = want[size_t(c)] = natural[size_t(c)];
            }
        }
        // Texts give up width first, down to their narrowest.
        std::vector<double> width = want;
        double sum = 0, give = 0;
        for (int c = 0; c < n; ++c) {
            sum += want[size_t(c)];
            give += want[size_t(c)] - need[size_t(c)];
        }
        if (sum > kWidth && give > 0) {
            // Each text gives up the same fraction of what it can spare. If 310 mm are wanted and
            // 100 can be given, the share is 25.7 / 100 = 0.257, and a column between 70 and 18 mm
            // ends near 56.6. At a share of 1 the texts are at their narrowest, and the table may
            // still be too wide and be split below.
            const double share = std::min(1.0, (sum - kWidth) / give);
            for (int c = 0; c < n; ++c)
                width[size_t(c)] = want[size_t(c)] - share * (want[size_t(c)] - need[size_t(c)]);
        } else if (sum < kWidth) {
            // Room to spare goes to texts that would wrap, then to headings
            // that would.
            for (const std::vector<double> *target : {&natural, &oneLine}) {
                // Worked out anew for each round, as the first may have used up the room. With 30
                // mm to spare and 40 lacking in all, the share is 0.75 and a column short of 20 mm
                // gets 15. The share is at most spare / wraps, so the table does not outgrow the
                // page.
                double spare = kWidth, wraps = 0;
                for (int c = 0; c < n; ++c) {
                    spare -= width[size_t(c)];
                    wraps += std::max(0.0, (*target)[size_t(c)] - width[size_t(c)]);
                }
                if (wraps <= 0 || spare <= 0)
                    continue;
                const double share = std::min(1.0, spare / wraps);
                for (int c = 0; c < n; ++c)
                    width[size_t(c)] += share * std::max(0.0, (*target)[size_t(c)] - width[size_t(c)]);
            }
        }
        double total = 0;
        for (double w : width)
            total += w;
        // The tolerance absorbs rounding: a table shrunk to exactly the page's width must not be
        // split because its sum came out a hair above it.
        if (total <= kWidth + 1e-6) {
            Part all;
            for (int c = 0; c < n; ++c) {
                all.columns.push_back(c);
                all.widths.push_back(width[size_t(c)]);
            }
            p.parts.push_back(std::move(all));
            return p;
        }
        // Too wide: parts of the page's width, each starting with the key
        // columns.
        std::vector<int> keys;
        for (const QString &h : keyHeadings(s.id))
            if (const int c = s.columnOf(h); c >= 0)
                keys.push_back(c);
        // Back in the order of the section's columns, which may differ from the order
        // keyHeadings() lists them in.
        std::sort(keys.begin(), keys.end());
        double keyWidth = 0;
        for (int k : keys)
            keyWidth += width[size_t(k)];
        // More than 142.15 mm. With the list emptied, the loop below no longer skips these columns
        // and places them once, like the others.
        if (keyWidth > kWidth / 2) { // keys that leave too little room are not repeated
            keys.clear();
            keyWidth = 0;
        }
        Part part;
        auto startPart = [&] {
            part = Part();
            for (int k : keys) {
                part.columns.push_back(k);
                part.widths.push_back(width[size_t(k)]);
            }
        };
        startPart();
        // Columns in the current part besides the keys. A part is closed only when it has one, so
        // none is made of repeated keys alone.
        size_t own = 0;
        for (int c = 0; c < n; ++c) {
            if (std::find(keys.begin(), keys.end(), c) != keys.end())
                continue;
            // Limited to the room beside the keys, so that a column wider than that still fits in
            // a part of its own.
            const double w = std::min(width[size_t(c)], kWidth - keyWidth);
            // With 40 mm of keys and columns of 100, 120 and 90 mm, the first part reaches 260 mm;
            // the third column would make it 350, so it opens a second part of 40 + 90 = 130 mm.
            if (own > 0 && part.width() + w > kWidth + 1e-6) {
                p.parts.push_back(std::move(part));
                startPart();
                own = 0;
            }
            part.columns.push_back(c);
            part.widths.push_back(w);
            ++own;
        }
        if (own > 0 || p.parts.empty())
            p.parts.push_back(std::move(part));
        return p;
    }

    void newPage()
    {
        // The page before is handed over first; for the very first page there is none and this
        // does nothing.
        finishPage();
        if (m_failed)
            return;
        m_page.emplace();
        m_page->number = ++m_pageNumber;
        m_page->paperMm = QSizeF(kPaperWidth, kPaperHeight);
        // The header has a fixed height, so leaving it out of the counting run moves nothing: the
        // body starts at kBodyTop either way.
        if (m_take)
            drawHeader();
        m_y = kBodyTop;
    }

    void finishPage()
    {
        if (!m_page)
            return;
        // In the counting run there is no receiver and the page is simply dropped; its number has
        // already been counted.
        if (m_take && !m_failed && !m_take(std::move(*m_page)))
            m_failed = true;
        m_page.reset();
    }

    void textAt(double left, double top, double width, const QString &t, FontId font, Align align = Align::Left)
    {
        // Adds nothing while counting. The cursor is therefore moved by the callers, outside this
        // check, so that both runs agree.
        if (!m_take || t.isEmpty())
            return;
        rpt::TextItem item;
        item.box = QRectF(left, top, width, lineHeight(font));
        item.text = t;
        item.font = font;
        item.align = align;
        m_page->texts.push_back(std::move(item));
    }

    // A label sized to itself, anchored as the report's labels are.
    void label(double anchorX, double top, const QString &t, FontId font, Align align)
    {
        const double w = widthOf(font, t);
        // The anchor is the text's right edge, centre or left edge: a 20 mm text anchored at 100
        // starts at 80, 90 or 100.
        const double left = align == Align::Right ? anchorX - w : align == Align::Center ? anchorX - w / 2 : anchorX;
        textAt(left, top, w, t, font, align);
    }

    void hline(double left, double y, double length, double weightPt, QRgb color = 0xff000000)
    {
        if (m_take)
            m_page->shapes.push_back(rpt::ShapeItem::line(QPointF(left, y), QPointF(left + length, y), weightPt, color));
    }

    void drawHeader()
    {
        const double x = kMargin, y = kMargin;
        const QString dateFormat = valuetext::shortDateFormat();
        label(x + 282.84, y + 11.91, QStringLiteral("Rastreamento de Lotes - Recall"), m_fonts.title, Align::Right);
        hline(x, y + 18.79, kWidth, 0.75);
        const double captionRight = x + 27.78, valueLeft = x + 28.84;
        // The values are the same on every page: cut to their room once.
        if (m_headerValues.empty()) {
            const reports::RecallParameters &p = m_trace.parameters;
            for (const QString &value :
                 {m_trace.header.empresa, p.dataInicial.toString(dateFormat), m_trace.header.lote,
                  m_trace.header.sequencia, p.dataBase.toString(dateFormat)})
                m_headerValues.push_back(elided(m_fonts.value, value, kHeaderValueWidth));
            for (const QString &value :
                 {detail::groupingText(p.quebraSequenciaAbate),
                  QStringLiteral("%1 (%2)").arg(m_trace.lots.size()).arg(detail::lotsText(m_trace)),
                  m_printed.toString(valuetext::shortDateTimeFormat())})
                m_headerValues.push_back(elided(m_fonts.value, value, kHeaderSideWidth));
        }
        // The caption ends at one fixed position and its value starts 1.06 mm after it, so
        // captions of different lengths line up on the value's side.
        auto line = [&](double top, const QString &caption, size_t value) {
            label(captionRight, y + top, caption, m_fonts.caption, Align::Right);
            textAt(valueLeft, y + top, kHeaderValueWidth, m_headerValues[value], m_fonts.value);
        };
        line(18.79, QStringLiteral("Empresa:"), 0);
        line(22.75, QStringLiteral("Data Abate:"), 1);
        // The period's end stands on the same line as its start, which line() has just drawn; that
        // is why it is placed by hand and is not among the header values.
        label(x + 49.19, y + 22.75, QStringLiteral("à"), m_fonts.caption, Align::Right);
        textAt(x + 51.06, y + 22.75, 20.0, m_trace.parameters.dataFinal.toString(dateFormat), m_fonts.value);
        line(26.46, QStringLiteral("Lote:"), 2);
        line(30.43, QStringLiteral("Sequência:"), 3);
        line(34.24, QStringLiteral("Data Base Produção:"), 4);

        const double rightCaption = x + 236.0, rightValue = x + 237.0;
        auto side = [&](double top, const QString &caption, size_t value) {
            label(rightCaption, y + top, caption, m_fonts.caption, Align::Right);
            textAt(rightValue, y + top, kHeaderSideWidth, m_headerValues[value], m_fonts.value);
        };
        side(18.79, QStringLiteral("Agrupamento:"), 5);
        side(22.75, QStringLiteral("Lotes rastreados:"), 6);
        side(26.46, QStringLiteral("Emissão:"), 7);
        // The total comes from the counting run, which must therefore be over before any header is
        // drawn.
        label(x + 282.84, y + 34.24, QStringLiteral("Página %1 de %2").arg(m_pageNumber).arg(m_pageCount),
              m_fonts.value, Align::Right);
        hline(x, y + 38.36, kWidth, 0.75);
    }

    // The section title's line and the gap under it. Both the drawing and the check in layPart()
    // for room to open a table use it, so the two cannot disagree.
    double titleHeight() const { return lineHeight(m_fonts.section) + 1.5; }

    QStringList headingLines(const SectionPlan &p, const Part &part, size_t i) const
    {
        // Called for measuring as well as for drawing, with the same font, width and line limit,
        // so the grey band is as tall as the headings written on it.
        return wrapped(m_fonts.heading, p.section->columns[size_t(part.columns[i])].heading, part.widths[i] - 2 * kPad,
                       kHeadingLines);
    }

    double headingHeight(const SectionPlan &p, const Part &part) const
    {
        // The tallest heading sets the height for all: one broken into three lines makes the band
        // three lines high plus 1.6 mm of padding.
        qsizetype lines = 1;
        for (size_t i = 0; i < part.columns.size(); ++i)
            lines = std::max(lines, headingLines(p, part, i).size());
        return double(lines) * lineHeight(m_fonts.heading) + 2 * kRowPad;
    }

    std::vector<QStringList> rowLines(const SectionPlan &p, const Part &part, const QVariantList &row) const
    {
        // One entry for each column of the part, in the part's order. A row with fewer values than
        // columns gives empty cells for the rest.
        std::vector<QStringList> cells;
        for (size_t i = 0; i < part.columns.size(); ++i) {
            const int c = part.columns[i];
            const QString t = text(p, c, row.value(c));
            if (p.right[size_t(c)])
                cells.push_back({t}); // never cut: the column is as wide as its widest
            else
                cells.push_back(wrapped(m_fonts.cell, t, part.widths[i] - 2 * kPad,
                                        p.section->columns[size_t(c)].prose ? kProseLines : kMaxLines));
        }
        return cells;
    }

    static double linesHeight(const std::vector<QStringList> &cells, double perLine)
    {
        // Starts at one, so a row of empty cells, or no cells at all, still has a line's height.
        // Cells of 1, 3 and 2 lines make a row of three lines plus 1.6 mm.
        qsizetype lines = 1;
        for (const QStringList &c : cells)
            lines = std::max(lines, c.size());
        return double(lines) * perLine + 2 * kRowPad;
    }

    QString titleOf(const SectionPlan &p, size_t part, bool continued) const
    {
        QString t = p.section->title;
        // Only a section that was split names its part, counted from one: index 1 of three parts
        // reads "(parte 2 de 3)". The number of records is given where the part begins and not on
        // its continuations.
        if (p.parts.size() > 1)
            t += QStringLiteral(" (parte %1 de %2)").arg(part + 1).arg(p.parts.size());
        if (continued)
            return t + QStringLiteral(" - continuação");
        const size_t n = p.section->rows.size();
        return t + (n == 1 ? QStringLiteral(" - 1 registro") : QStringLiteral(" - %1 registros").arg(n));
    }

    void drawTitleAndHeadings(const SectionPlan &p, size_t partIndex, bool continued)
    {
        const Part &part = p.parts[partIndex];
        textAt(kMargin, m_y, kWidth, titleOf(p, partIndex, continued), m_fonts.section);
        // The cursor moves whether or not anything is drawn, first past the title and then past
        // the band, and is left at the top of the first row.
        m_y += titleHeight();
        const double h = headingHeight(p, part);
        if (m_take)
            m_page->shapes.push_back(
                rpt::ShapeItem::rectangle(QRectF(kMargin, m_y, part.width(), h), true, kHeadingGrey, true, 0.5));
        double x = kMargin;
        for (size_t i = 0; i < part.columns.size(); ++i) {
            const QStringList lines = headingLines(p, part, i);
            const Align align = p.right[size_t(part.columns[i])] ? Align::Right : Align::Left;
            for (qsizetype l = 0; l < lines.size(); ++l)
                textAt(x + kPad, m_y + kRowPad + double(l) * lineHeight(m_fonts.heading), part.widths[i] - 2 * kPad,
                       lines[l], m_fonts.heading, align);
            x += part.widths[i];
        }
        m_y += h;
    }

    void drawCells(const SectionPlan &p, const Part &part, const std::vector<QStringList> &cells, FontId font)
    {
        // Leaves m_y alone: the caller adds the row's height afterwards. `cells` must have an
        // entry for each column of the part.
        double x = kMargin;
        for (size_t i = 0; i < part.columns.size(); ++i) {
            const Align align = p.right[size_t(part.columns[i])] ? Align::Right : Align::Left;
            for (qsizetype l = 0; l < cells[i].size(); ++l)
                textAt(x + kPad, m_y + kRowPad + double(l) * lineHeight(font), part.widths[i] - 2 * kPad, cells[i][l],
                       font, align);
            x += part.widths[i];
        }
    }

    // Room for `height` below the section's headings; else the section goes
    // on on a new page under its title and headings again.
    void roomFor(const SectionPlan &p, size_t partIndex, double height)
    {
        // Rows are not split between pages. With m_y at 200 a row of 5 mm would end at 205, past
        // 203.65, so it goes whole to the next page; the tolerance keeps one that ends just on the
        // limit.
        if (m_y + height <= kBodyBottom + 1e-6)
            return;
        newPage();
        drawTitleAndHeadings(p, partIndex, true);
    }

    void layPart(const SectionPlan &p, size_t partIndex)
    {
        const Part &part = p.parts[partIndex];
        const TraceSection &s = *p.section;
        const double perLine = lineHeight(m_fonts.cell);
        // The title, the headings and the first line stay together.
        double first = linesHeight({}, perLine);
        // The real height of the first row, since one wrapped to several lines needs more room
        // than the single line assumed for an empty section.
        if (!s.rows.empty())
            first = linesHeight(rowLines(p, part, s.rows.front()), perLine);
        const double opening = titleHeight() + headingHeight(p, part) + first;
        // A table that would not fit even at the top of a page is not moved there again, which
        // would only leave an empty page behind; hence the test that something already stands on
        // this one. The gap is added only between two tables on the same page.
        if (!m_page || (m_y > kBodyTop && m_y + kSectionGap + opening > kBodyBottom))
            newPage();
        else if (m_y > kBodyTop)
            m_y += kSectionGap;
        drawTitleAndHeadings(p, partIndex, false);

        if (s.rows.empty()) {
            // An empty section still prints its title, its headings and this note, and ends here
            // without a total row.
            textAt(kMargin + kPad, m_y + kRowPad, kWidth - 2 * kPad, QStringLiteral("Nenhum registro."), m_fonts.note);
            m_y += linesHeight({}, lineHeight(m_fonts.note));
            return;
        }
        for (const QVariantList &row : s.rows) {
            const std::vector<QStringList> cells = rowLines(p, part, row);
            const double h = linesHeight(cells, perLine);
            roomFor(p, partIndex, h);
            if (m_failed)
                return;
            drawCells(p, part, cells, m_fonts.cell);
            m_y += h;
            // Drawn on the border between two rows; it takes no height of its own, so the row
            // heights alone decide the page breaks.
            hline(kMargin, m_y, part.width(), 0.25, kRuleGrey);
        }
        if (!p.totals)
            return;
        std::vector<QStringList> totals;
        bool labelled = false;
        for (size_t i = 0; i < part.columns.size(); ++i) {
            const int c = part.columns[i];
            // The word "Total" goes in the part's first column, unless that column is itself
            // totalled and shows its sum there. The other columns stay empty but keep their entry,
            // since drawCells() goes by position.
            if (s.columns[size_t(c)].totalled) {
                totals.push_back({text(p, c, s.total(c))});
            } else if (!labelled && i == 0) {
                totals.push_back({QStringLiteral("Total")});
                labelled = true;
            } else {
                totals.push_back({});
            }
        }
        const double h = linesHeight(totals, lineHeight(m_fonts.total));
        // The total row may be the only one left over; it then goes to a new page under the
        // repeated title and headings.
        roomFor(p, partIndex, h);
        hline(kMargin, m_y, part.width(), 0.75);
        drawCells(p, part, totals, m_fonts.total);
        m_y += h;
    }

    static constexpr double kHeaderValueWidth = 170.0; // a value of the header's left column
    // From where the right column's values start to where the title ends: 45.84 mm.
    static constexpr double kHeaderSideWidth = 282.84 - 237.0; // of its right column

    const RecallTrace &m_trace;
    QDateTime m_printed;
    std::vector<QString> m_headerValues; // as drawHeader() shows them
    rpt::FormatLocale m_locale;
    Fonts m_fonts;
    std::vector<SectionPlan> m_plans;
    std::function<bool(rpt::Page &&)> m_take;
    // The page being filled. It is empty before the first page and once a page has been handed
    // over.
    std::optional<rpt::Page> m_page;
    int m_pageNumber = 0;
    int m_pageCount = 0;
    // The top of whatever is laid next, in millimetres from the paper's upper edge. Heights are
    // added to it after each row, title or note.
    double m_y = kBodyTop;
    bool m_failed = false;
};

} // namespace

rpt::PageSetupInfo tracePageSetup()
{
    rpt::PageSetupInfo setup;
    setup.paperMm = QSizeF(kPaperWidth, kPaperHeight);
    // No margins and full page mode, because the positions in the pages already include kMargin;
    // margins of the device would be added to them.
    setup.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                               QPageLayout::Millimeter);
    setup.layout.setMode(QPageLayout::FullPageMode);
    setup.jobName = QStringLiteral("Rastreamento de Lotes - Recall");
    return setup;
}

bool layTracePages(const RecallTrace &trace, const std::function<bool(rpt::Page &&)> &take, const QDateTime &printed)
{
    // One Layout serves both runs, so the columns are measured once and a printing moment taken
    // from the clock is the same for every page.
    Layout layout(trace, printed);
    // Counted first, so every page can say how many there are.
    layout.run({}, 0);
    const int count = layout.pagesLaid();
    return layout.run(take, count);
}

std::vector<rpt::Page> tracePages(const RecallTrace &trace, const QDateTime &printed)
{
    std::vector<rpt::Page> pages;
    // The result can be ignored, as this receiver accepts every page. All pages are held in memory
    // at once, unlike with layTracePages().
    layTracePages(
        trace,
        [&pages](rpt::Page &&page) {
            pages.push_back(std::move(page));
            return true;
        },
        printed);
    return pages;
}

} // namespace recall::trace
