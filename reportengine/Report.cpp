/*
 * Lays a banded report out into pages in one pass over its data rows and hands finished pages to a
 * sink. Elements turn themselves into page primitives relative to their band; bands own elements,
 * and groups own a header and a footer band. Report::generate() builds a Generator, which runs the
 * report's hook, resolves field names to indexes, begins the sink, then walks the rows closing and
 * opening groups, adding to sums and printing details. Its steps share the vertical position, the
 * count of open groups and the failed and stop flags. Fields must be resolved by prepare() before
 * elements render.
 */
#include "reportengine/Report.h"

#include <cmath>

namespace rpt {

// ---------------------------------------------------------------- PageSetup

QSizeF PageSetup::paperMm() const
{
    // QPageSize gives the size upright, so landscape swaps the sides: A4 is 210 x 297 mm in
    // portrait and 297 x 210 mm in landscape.
    QSizeF s = pageSize.size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        s.transpose();
    return s;
}

QPageLayout PageSetup::pageLayout() const
{
    // With zero margins and full-page mode, coordinates start at the paper's corner. The report's
    // margins are already part of each item's position, so a margin here would count twice.
    QPageLayout layout(pageSize, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// ---------------------------------------------------------------- elements

Element::Element(const QString &name) : m_name(name) { }

Element::~Element() = default;

// Elements that read no field have nothing to resolve, so they succeed even without data.
bool Element::prepare(const DataPipeline *, QString *) { return true; }

// Takes the text as an rvalue and moves it into the page, so a caller that still needs its string
// must pass a copy. Empty text adds no item.
static void addText(RenderContext &ctx, const QRectF &box, QString &&text, FontId font, Align align)
{
    if (text.isEmpty())
        return;
    TextItem t;
    t.box = box;
    t.text = std::move(text);
    t.font = font;
    t.align = align;
    ctx.page->texts.push_back(std::move(t));
}

// Turns a field name into the index used for every later row, so names are looked up once per run.
// Null data or an unknown name leaves -1 in `index` and fails. `element` only fills the message;
// group break fields pass the group's name there.
static bool resolveField(const DataPipeline *data, const QString &field, const QString &element, int *index,
                         QString *error)
{
    *index = data ? data->fieldIndex(field) : -1;
    if (*index < 0) {
        if (error)
            *error = QStringLiteral("O campo \"%1\" usado por \"%2\" não existe nos dados do relatório.")
                         .arg(field, element);
        return false;
    }
    return true;
}

Label::Label(const QString &name, const QString &text_, FontId font_, Align align_, double anchorX_, double top_)
    : Element(name), text(text_), font(font_), align(align_), anchorX(anchorX_), top(top_)
{
}

QRectF Label::boxMm() const
{
    const FontCatalog &fc = FontCatalog::instance();
    // The width is measured again only when the text differs from the last measured one, since a
    // label may be rendered on every page. The second test covers a non-empty text whose stored
    // width is still zero.
    if (m_measured != text || (m_width == 0 && !text.isEmpty())) {
        m_measured = text;
        m_width = fc.textWidthMm(font, text);
    }
    // The anchor is the edge or centre that stays put as the text grows. With anchorX 100 and a
    // width of 30, the box starts at 100 when left-aligned, 70 when right-aligned and 85 when
    // centred.
    double left = anchorX;
    if (align == Align::Right)
        left = anchorX - m_width;
    else if (align == Align::Center)
        left = anchorX - m_width / 2;
    return QRectF(left, top, m_width, fc.lineHeightMm(font));
}

void Label::render(RenderContext &ctx, QPointF origin)
{
    // Passes a copy because addText() moves from its argument; the label needs its own text again
    // on later pages.
    addText(ctx, boxMm().translated(origin), QString(text), font, align);
}

DataField::DataField(const QString &name, const QString &field_, const QRectF &box_, FontId font_, Align align_,
                     const QString &format_)
    : Element(name), field(field_), box(box_), font(font_), align(align_), format(format_)
{
}

bool DataField::prepare(const DataPipeline *data, QString *error)
{
    return resolveField(data, field, name(), &m_index, error);
}

void DataField::render(RenderContext &ctx, QPointF origin)
{
    // Without a current row there is no value to show, so nothing is added. Otherwise m_index must
    // come from a successful prepare().
    if (ctx.row < 0 || !ctx.data)
        return;
    addText(ctx, box.translated(origin), format.format(shownValue(ctx.data->value(ctx.row, m_index)), *ctx.locale), font,
            align);
}

RunningSum::RunningSum(const QString &name, const QString &field_, const QRectF &box_, FontId font_, Align align_,
                       const QString &format_, Group *resetGroup_)
    : Element(name), field(field_), box(box_), font(font_), align(align_), format(format_), resetGroup(resetGroup_)
{
}

// Null, non-numeric, infinite and NaN values count as 0. A single NaN or infinity would otherwise
// spoil the total for all rows that follow it.
double RunningSum::addend(const QVariant &v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = toNumber(v, &ok);
    return ok && std::isfinite(d) ? d : 0;
}

void RunningSum::add(const QVariant &v) { m_sum += addend(v); }

bool RunningSum::prepare(const DataPipeline *data, QString *error)
{
    return resolveField(data, field, name(), &m_index, error);
}

void RunningSum::render(RenderContext &ctx, QPointF origin)
{
    // Shows the sum as it stands now: a group footer sees the whole group because its rows were
    // added before it prints, while a header sees it just after the reset.
    addText(ctx, box.translated(origin), format.format(QVariant(m_sum), *ctx.locale), font, align);
}

SystemField::SystemField(const QString &name, Kind kind_, const QRectF &box_, FontId font_, Align align_,
                         const QString &format_)
    : Element(name), kind(kind_), box(box_), font(font_), align(align_), format(format_)
{
}

void SystemField::render(RenderContext &ctx, QPointF origin)
{
    QString text;
    // An empty format gives the page number as plain digits, without going through the locale. The
    // date-time goes through the display format in either case.
    if (kind == PageNumber)
        text =
            format.isEmpty() ? QString::number(ctx.pageNumber) : format.format(QVariant(ctx.pageNumber), *ctx.locale);
    else
        text = format.format(QVariant(ctx.printTime), *ctx.locale);
    addText(ctx, box.translated(origin), std::move(text), font, align);
}

Picture::Picture(const QString &name, const QRectF &box_) : Element(name), box(box_) { }

QRectF Picture::imageRect() const
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || box.isEmpty())
        return QRectF();
    // The smaller ratio fits both sides without distortion. An 800 x 400 image in a 40 x 30 mm box
    // gives min(0.05, 0.075) = 0.05, hence 40 x 20 mm; the spare 10 mm stay empty below it.
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    return QRectF(box.left(), box.top(), image.width() * scale, image.height() * scale);
}

void Picture::render(RenderContext &ctx, QPointF origin)
{
    const QRectF r = imageRect();
    if (r.isEmpty())
        return;
    // The image is stored with the page and the shape refers to it by index, so it must be added
    // before the shape.
    const int index = ctx.page->addImage(image);
    ctx.page->shapes.push_back(ShapeItem::picture(r.translated(origin), index));
}

LineElement::LineElement(const QString &name, QPointF from_, QPointF to_, double weightPt_)
    : Element(name), from(from_), to(to_), weightPt(weightPt_)
{
}

void LineElement::render(RenderContext &ctx, QPointF origin)
{
    ctx.page->shapes.push_back(ShapeItem::line(from + origin, to + origin, weightPt, color));
}

ShapeElement::ShapeElement(const QString &name, const QRectF &box_, bool filled_, QRgb fill_, bool outlined_,
                           double weightPt_)
    : Element(name), box(box_), filled(filled_), fill(fill_), outlined(outlined_), weightPt(weightPt_)
{
}

void ShapeElement::render(RenderContext &ctx, QPointF origin)
{
    if (!filled && !outlined)
        return;
    ctx.page->shapes.push_back(ShapeItem::rectangle(box.translated(origin), filled, fill, outlined, weightPt, pen));
}

// ---------------------------------------------------------------- bands

Band::Band(Kind kind, const QString &name_, double heightMm) : name(name_), height(heightMm), m_kind(kind) { }

// This and the add functions below leave ownership with the band; the returned pointer is for
// further setup and lives as long as the band. Those that take a font style intern it first, so
// elements hold only a FontId.
Label *Band::addLabel(const QString &elementName, const QString &text, const FontStyle &f, Align align, double anchorX,
                      double top)
{
    return add(std::make_unique<Label>(elementName, text, FontCatalog::instance().intern(f), align, anchorX, top));
}

DataField *Band::addField(const QString &elementName, const QString &field, const QRectF &box, const FontStyle &f,
                          Align align, const QString &format)
{
    return add(std::make_unique<DataField>(elementName, field, box, FontCatalog::instance().intern(f), align, format));
}

RunningSum *Band::addSum(const QString &elementName, const QString &field, const QRectF &box, const FontStyle &f,
                         Align align, const QString &format, Group *resetGroup)
{
    return add(std::make_unique<RunningSum>(elementName, field, box, FontCatalog::instance().intern(f), align, format,
                                            resetGroup));
}

SystemField *Band::addSystemField(const QString &elementName, SystemField::Kind kind, const QRectF &box,
                                  const FontStyle &f, Align align, const QString &format)
{
    return add(std::make_unique<SystemField>(elementName, kind, box, FontCatalog::instance().intern(f), align, format));
}

Picture *Band::addPicture(const QString &elementName, const QRectF &box)
{
    return add(std::make_unique<Picture>(elementName, box));
}

LineElement *Band::addHLine(const QString &elementName, double left, double top, double length, double weightPt)
{
    return add(std::make_unique<LineElement>(elementName, QPointF(left, top), QPointF(left + length, top), weightPt));
}

LineElement *Band::addVLine(const QString &elementName, double left, double top, double length, double weightPt)
{
    return add(std::make_unique<LineElement>(elementName, QPointF(left, top), QPointF(left, top + length), weightPt));
}

ShapeElement *Band::addRect(const QString &elementName, const QRectF &box, bool filled, QRgb fill, bool outlined,
                            double weightPt)
{
    return add(std::make_unique<ShapeElement>(elementName, box, filled, fill, outlined, weightPt));
}

// Ignores case. When names repeat within the band, the element added first is returned; null when
// none matches.
Element *Band::find(const QString &elementName) const
{
    for (const auto &e : m_elements) {
        if (e->name().compare(elementName, Qt::CaseInsensitive) == 0)
            return e.get();
    }
    return nullptr;
}

// Band names derive from the group's: a group "City" gets "CityHeader" and "CityFooter", which are
// the names findBand() matches.
Group::Group(const QString &name_, const QString &breakField_)
    : name(name_), breakField(breakField_), header(Band::GroupHeader, name_ + QStringLiteral("Header")),
      footer(Band::GroupFooter, name_ + QStringLiteral("Footer"))
{
}

// ---------------------------------------------------------------- report

Report::Report()
    : m_pageHeader(Band::PageHeader, QStringLiteral("PageHeader")), m_detail(Band::Detail, QStringLiteral("Detail")),
      m_pageFooter(Band::PageFooter, QStringLiteral("PageFooter")), m_summary(Band::Summary, QStringLiteral("Summary"))
{
}

Report::~Report() = default;

Group &Report::addGroup(const QString &name, const QString &breakField)
{
    m_groups.push_back(std::make_unique<Group>(name, breakField));
    return *m_groups.back();
}

Group &Report::addOuterGroup(const QString &name, const QString &breakField)
{
    // Inserting in front raises the index of every existing group by one. References to groups
    // stay valid, since the vector holds pointers and the groups themselves don't move.
    m_groups.insert(m_groups.begin(), std::make_unique<Group>(name, breakField));
    return *m_groups.front();
}

Band *Report::findBand(const QString &name)
{
    // The four fixed bands are searched before the groups, so they win when a group's band has the
    // same name.
    for (Band *b : {&m_pageHeader, &m_detail, &m_pageFooter, &m_summary}) {
        if (b->name.compare(name, Qt::CaseInsensitive) == 0)
            return b;
    }
    for (auto &g : m_groups) {
        if (g->header.name.compare(name, Qt::CaseInsensitive) == 0)
            return &g->header;
        if (g->footer.name.compare(name, Qt::CaseInsensitive) == 0)
            return &g->footer;
    }
    return nullptr;
}

Element *Report::findElement(const QString &name)
{
    // Searches the fixed bands first, then each group's header and footer from the outermost group
    // inward. The first match wins, so a name repeated across bands reaches only the earliest.
    std::vector<Band *> bands = {&m_pageHeader, &m_detail, &m_pageFooter, &m_summary};
    for (auto &g : m_groups) {
        bands.push_back(&g->header);
        bands.push_back(&g->footer);
    }
    for (Band *b : bands) {
        if (Element *e = b->find(name))
            return e;
    }
    return nullptr;
}

// ---------------------------------------------------------------- layout

// Lays the rows out page by page. Group bookkeeping: `m_open` counts the
// groups whose header has printed and that are still open; those headers are
// printed again under the page header of every new page, which also puts a
// group's header above a footer that would otherwise start a page alone.
class Generator {
public:
    // Good for one run only: prepare() appends to the vectors without clearing them, so each
    // generation needs a new Generator.
    Generator(Report &r, PageSink &sink) : m_r(r), m_sink(sink) { }
    bool run();

private:
    std::vector<Band *> allBands();
    bool prepare();
    int breakLevel(int row) const;
    void openGroups(int from, int row);
    void closeGroups(int downTo, int row);
    bool printBand(Band &band, int row, bool checkRoom = true);
    void renderBand(Band &band, int row);
    void ensureRoom(double height, int row);
    void startPage(int row);
    bool finishPage(int row);
    double visibleHeight(const Band &b) const { return b.visible ? b.height : 0.0; }

    Report &m_r;
    PageSink &m_sink;
    const DataPipeline *m_data = nullptr;
    FormatLocale m_locale;
    QDateTime m_printTime;
    // Break field indexes in the same order as the report's groups; a break level found in this
    // list is used directly as a group index.
    std::vector<int> m_breakIndex;
    std::vector<std::vector<RunningSum *>> m_sumsByGroup; // [group] -> sums reset by it
    std::vector<RunningSum *> m_allSums;
    std::vector<RunningSum *> m_reportSums;

    Page m_page;
    bool m_pageOpen = false;
    int m_pageNo = 0;
    double m_y = 0; // next band's top, mm from the paper's top
    double m_yFresh = 0; // m_y right after the page's headers
    double m_bottom = 0; // body limit (top of the page footer)
    int m_open = 0;
    // Set when the run was cancelled or the sink refused a page; run() then aborts the sink.
    bool m_failed = false;
    // Set when the sink wants no more pages. This ends the loops early, but the run still counts
    // as a success.
    bool m_stop = false;
};

std::vector<Band *> Generator::allBands()
{
    std::vector<Band *> bands = {&m_r.m_pageHeader, &m_r.m_detail, &m_r.m_pageFooter, &m_r.m_summary};
    for (auto &g : m_r.m_groups) {
        bands.push_back(&g->header);
        bands.push_back(&g->footer);
    }
    return bands;
}

bool Generator::prepare()
{
    m_data = m_r.m_pipeline;
    if (!m_data) {
        m_r.m_error = QStringLiteral("O relatório não tem fonte de dados.");
        return false;
    }
    QString error;
    for (Band *b : allBands()) {
        for (const auto &e : b->elements()) {
            if (!e->prepare(m_data, &error)) {
                m_r.m_error = error;
                return false;
            }
            if (auto *s = dynamic_cast<RunningSum *>(e.get()))
                m_allSums.push_back(s);
        }
    }
    const int groups = m_r.groupCount();
    m_sumsByGroup.assign(size_t(groups), {});
    for (RunningSum *s : m_allSums) {
        // Sums live in the elements and outlast a run, so totals left from an earlier generation
        // must be cleared here.
        s->reset();
        int gi = -1;
        for (int g = 0; g < groups; ++g) {
            // Matches by identity, not by name. A sum whose group is null or not one of this
            // report's groups is never restarted during the run, so it totals the whole report.
            if (m_r.m_groups[size_t(g)].get() == s->resetGroup)
                gi = g;
        }
        if (gi >= 0)
            m_sumsByGroup[size_t(gi)].push_back(s);
        else
            m_reportSums.push_back(s);
    }
    for (int g = 0; g < groups; ++g) {
        int idx = -1;
        if (!resolveField(m_data, m_r.m_groups[size_t(g)]->breakField, m_r.m_groups[size_t(g)]->name, &idx, &error)) {
            m_r.m_error = error;
            return false;
        }
        m_breakIndex.push_back(idx);
    }
    return true;
}

// Compares the row with the one before it, outermost field first, so an outer change also ends the
// groups inside it even if their own values stay equal. With fields {country, city}, a new city
// alone gives 1, a new country gives 0 and no change gives 2. Row 0 has no predecessor and must
// not be passed.
int groupBreakLevel(const DataPipeline &data, const std::vector<int> &breakFields, int row)
{
    const int groups = int(breakFields.size());
    for (int g = 0; g < groups; ++g) {
        const int f = breakFields[size_t(g)];
        if (data.value(row, f) != data.value(row - 1, f))
            return g;
    }
    return groups;
}

int Generator::breakLevel(int row) const { return groupBreakLevel(*m_data, m_breakIndex, row); }

void Generator::renderBand(Band &band, int row)
{
    RenderContext ctx;
    ctx.page = &m_page;
    ctx.data = m_data;
    ctx.row = row;
    ctx.locale = &m_locale;
    ctx.pageNumber = m_pageNo;
    ctx.printTime = m_printTime;
    // Elements are placed relative to the band, so the left margin and the current m_y are added
    // here.
    const QPointF origin(m_r.page.marginsMm.left(), m_y);
    for (const auto &e : band.elements()) {
        if (e->visible)
            e->render(ctx, origin);
    }
}

void Generator::startPage(int row)
{
    ++m_pageNo;
    // The previous page was moved into the sink, so a new one is built rather than reusing what is
    // left. Reserving space avoids repeated growth on dense pages.
    m_page = Page();
    m_page.number = m_pageNo;
    m_page.paperMm = m_r.page.paperMm();
    m_page.texts.reserve(1024);
    m_page.shapes.reserve(512);
    m_pageOpen = true;
    if (m_r.onStatus)
        m_r.onStatus(QStringLiteral("Gerando página %1...").arg(m_pageNo));
    const QMarginsF &m = m_r.page.marginsMm;
    m_y = m.top();
    Band &footer = m_r.m_pageFooter;
    // The footer's hook runs here and not when the footer prints, because its height and
    // visibility set the body limit for the whole page.
    if (footer.beforePrint)
        footer.beforePrint(footer); // may hide the footer for this page
    // On A4 portrait with 6.35 mm margins and a 10 mm footer, the body ends at 297 - 6.35 - 10 =
    // 280.65 mm.
    m_bottom = m_page.paperMm.height() - m.bottom() - visibleHeight(footer);
    // Headers skip the room check: ensureRoom() could start another page from inside this one.
    // Only groups counted in m_open are repeated.
    printBand(m_r.m_pageHeader, row, false);
    for (int g = 0; g < m_open; ++g)
        printBand(m_r.m_groups[size_t(g)]->header, row, false);
    // Marks where the body begins, so ensureRoom() can tell a page holding only headers from one
    // with content.
    m_yFresh = m_y;
}

bool Generator::finishPage(int row)
{
    Band &footer = m_r.m_pageFooter;
    if (footer.visible) {
        // The footer sits at a fixed place above the bottom margin, however far the body got.
        // Overwriting m_y does no harm, as startPage() sets it again.
        m_y = m_page.paperMm.height() - m_r.page.marginsMm.bottom() - footer.height;
        renderBand(footer, row);
    }
    // Cleared before the page is delivered, so run() doesn't finish the same page twice after a
    // failure or a stop.
    m_pageOpen = false;
    if (m_r.cancelRequested && m_r.cancelRequested()) {
        m_r.m_error = QStringLiteral("Cancelado pelo usuário.");
        m_failed = true;
        return false;
    }
    if (!m_sink.addPage(std::move(m_page))) {
        m_r.m_error = m_sink.errorString();
        m_failed = true;
        return false;
    }
    if (!m_sink.wantsMorePages())
        m_stop = true;
    return true;
}

void Generator::ensureRoom(double height, int row)
{
    // The tolerance absorbs rounding in the summed heights. A band taller than the body prints on
    // a fresh page anyway; without the second test it would first send out a page holding only
    // headers. After the call, callers must check m_failed and m_stop, since no page may be open.
    if (m_y + height <= m_bottom + 1e-6 || m_y <= m_yFresh + 1e-6)
        return; // fits, or the page holds nothing to move away from
    if (!finishPage(row))
        return;
    if (m_stop)
        return;
    startPage(row);
}

bool Generator::printBand(Band &band, int row, bool checkRoom)
{
    // The hook runs before the visibility and room checks, so a band it hides takes no space and a
    // height it changes is the one used.
    if (band.beforePrint)
        band.beforePrint(band);
    if (!band.visible)
        return false;
    if (checkRoom) {
        ensureRoom(band.height, row);
        if (m_failed || m_stop)
            return false;
    }
    renderBand(band, row);
    // Records which data row lies where on the page; it must come before m_y advances, as it
    // stores the band's top.
    if (band.kind() == Band::Detail)
        m_page.rowBands.push_back({row, m_y, band.height});
    m_y += band.height;
    return true;
}

void Generator::openGroups(int from, int row)
{
    const int groups = m_r.groupCount();
    // A header needs the headers under it and one detail line on its page.
    double needed = visibleHeight(m_r.m_detail);
    // Adds up the headers about to print and one detail. With headers of 8 and 6 mm and a 5 mm
    // detail, opening both groups needs 19 mm, while opening only the inner one needs 11 mm.
    for (int g = from; g < groups; ++g)
        needed += visibleHeight(m_r.m_groups[size_t(g)]->header);
    // Set before the room check so that a page started there repeats only the outer groups that
    // stay open, not those about to open.
    m_open = from;
    ensureRoom(needed, row);
    for (int g = from; g < groups && !m_failed && !m_stop; ++g) {
        // Restarts sums only when the group really opens. Headers repeated by startPage() don't
        // pass through here, so a group running over several pages keeps its total.
        for (RunningSum *s : m_sumsByGroup[size_t(g)])
            s->reset();
        // If this header itself starts a page, only the headers outside it are repeated; counting
        // it as open already would print it twice.
        m_open = g;
        printBand(m_r.m_groups[size_t(g)]->header, row);
        m_open = g + 1;
    }
}

void Generator::closeGroups(int downTo, int row)
{
    // Closes from the innermost group outward, down to and including `downTo`, leaving m_open
    // equal to `downTo`.
    for (int g = m_r.groupCount() - 1; g >= downTo && !m_failed && !m_stop; --g) {
        m_open = g + 1; // still open while its footer prints
        printBand(m_r.m_groups[size_t(g)]->footer, row);
        m_open = g;
    }
}

bool Generator::run()
{
    // Taken once, so all pages of a run carry the same date-time.
    m_printTime = m_r.m_fixedPrintTime.isValid() ? m_r.m_fixedPrintTime : QDateTime::currentDateTime();
    // Runs before prepare(), so elements, groups, fields or the pipeline changed by the hook are
    // still picked up.
    if (m_r.beforePrint)
        m_r.beforePrint(m_r);
    if (!prepare())
        return false;
    m_locale = FormatLocale::from(m_r.locale);

    PageSetupInfo info;
    info.paperMm = m_r.page.paperMm();
    info.layout = m_r.page.pageLayout();
    info.jobName = m_r.jobName;
    info.creator = m_r.creator;
    if (!m_sink.begin(info)) {
        m_r.m_error = m_sink.errorString();
        return false;
    }

    const int rows = m_data->rowCount();
    if (rows == 0) {
        // Nothing to print: one blank page, without header or footer.
        Page blank;
        blank.number = 1;
        blank.paperMm = info.paperMm;
        m_pageNo = 1;
        if (!m_sink.addPage(std::move(blank))) {
            m_r.m_error = m_sink.errorString();
            m_sink.abort();
            return false;
        }
    } else {
        const int groups = m_r.groupCount();
        startPage(0);
        Band &detail = m_r.m_detail;
        for (int row = 0; row < rows && !m_failed && !m_stop; ++row) {
            // Row 0 has no row before it, so level 0 opens every group. Later rows reopen groups
            // from the level that broke; a level equal to the group count means no break.
            const int level = row == 0 ? 0 : breakLevel(row);
            // Footers get the previous row, the last of the group being closed, so their fields
            // show that group's values and not the next one's.
            if (row > 0 && level < groups)
                closeGroups(level, row - 1);
            if ((row == 0 || level < groups) && !m_failed && !m_stop)
                openGroups(level, row);
            if (m_failed || m_stop)
                break;
            // Added before the detail prints, so a sum placed in the detail includes its own row:
            // values 5 and 7 show 5, then 12.
            for (RunningSum *s : m_allSums)
                s->add(m_data->value(row, s->fieldIndex()));
            printBand(detail, row);
        }
        if (!m_failed && !m_stop)
            closeGroups(0, rows - 1);
        if (!m_failed && !m_stop)
            printBand(m_r.m_summary, rows - 1);
        // After an early stop the last page has already gone to the sink and none is open, so
        // there is nothing left to finish.
        if (!m_failed && m_pageOpen)
            finishPage(rows - 1);
        // Tested after the last finishPage(), which can itself fail or be cancelled.
        if (m_failed) {
            m_sink.abort();
            return false;
        }
    }
    // Also reached after an early stop, so a sink that wanted only some of the pages is still
    // closed properly.
    if (!m_sink.end()) {
        m_r.m_error = m_sink.errorString();
        return false;
    }
    m_r.m_pageCount = m_pageNo;
    if (m_r.onStatus)
        m_r.onStatus(rows == 0 && !m_r.noRowsStatus.isEmpty() ? m_r.noRowsStatus
                                                              : QStringLiteral("%1 página(s)").arg(m_pageNo));
    return true;
}

bool Report::generate(PageSink &sink)
{
    // Refuses a nested call, for instance from a hook or status callback during a run, which would
    // disturb the sums and the error text in use.
    if (m_running) {
        m_error = QStringLiteral("O relatório já está sendo gerado.");
        return false;
    }
    m_running = true;
    m_error.clear();
    // Stays 0 when the run fails, as the count is set only after the sink has ended well.
    m_pageCount = 0;
    bool ok = false;
    {
        Generator g(*this, sink);
        ok = g.run();
    }
    m_running = false;
    return ok;
}

} // namespace rpt
