// A banded report: page header, detail, page footer, summary and nested
// groups with a header and a footer each. One pass over the pipeline's rows
// lays out pages of primitives (PageModel.h) and hands them one by one to a
// PageSink (a device). The engine knows nothing of any particular report.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

#include "rows/DataPipeline.h"
#include "reportengine/DisplayFormat.h"
#include "reportengine/Fonts.h"
#include "reportengine/PageModel.h"

namespace rpt {

class Band;
class Group;
class Report;

struct PageSetup {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm = QMarginsF(6.35, 6.35, 6.35, 6.35);

    QSizeF paperMm() const; // with the orientation applied
    QPageLayout pageLayout() const; // zero margins: pages carry their own
};

// What an element needs while it is laid out.
struct RenderContext {
    Page *page = nullptr;
    const DataPipeline *data = nullptr;
    int row = -1; // current row, -1 when there is none
    const FormatLocale *locale = nullptr;
    int pageNumber = 0;
    QDateTime printTime;
};

class Element {
public:
    explicit Element(const QString &name);
    virtual ~Element();

    const QString &name() const { return m_name; }
    Band *band() const { return m_band; }

    bool visible = true;
    // Free for the report's own use (e.g. a "loaded" marker).
    int tag = 0;

    // Resolves field names against the pipeline; false with a message when
    // a field does not exist.
    virtual bool prepare(const DataPipeline *data, QString *error);
    // Adds the element's primitives; `origin` is the band's top-left on the
    // page, in millimetres.
    virtual void render(RenderContext &ctx, QPointF origin) = 0;

private:
    friend class Band;
    QString m_name;
    Band *m_band = nullptr;
};

// Fixed text sized to itself: a left-aligned label keeps its left edge, a
// right-aligned one its right edge, a centred one its centre (`anchorX`).
class Label : public Element {
public:
    Label(const QString &name, const QString &text, FontId font, Align align, double anchorX, double top);
    QString text;
    FontId font;
    Align align;
    double anchorX;
    double top;

    QRectF boxMm() const; // relative to the band
    void render(RenderContext &ctx, QPointF origin) override;

private:
    mutable QString m_measured;
    mutable double m_width = 0;
};

// A field of the current row in a fixed box, formatted and aligned in it.
class DataField : public Element {
public:
    DataField(const QString &name, const QString &field, const QRectF &box, FontId font, Align align = Align::Left,
              const QString &format = QString());
    QString field;
    QRectF box;
    FontId font;
    Align align;
    DisplayFormat format;
    // The labels that head this field's column on the page, outer tier
    // first: exports that read like the page put them over the column.
    std::vector<const Label *> headings;
    // What the field shows of its value (a code by its name, say); unset,
    // the value itself. Page and exports alike.
    std::function<QVariant(const QVariant &)> shown;
    QVariant shownValue(const QVariant &value) const { return shown ? shown(value) : value; }

    bool prepare(const DataPipeline *data, QString *error) override;
    void render(RenderContext &ctx, QPointF origin) override;

private:
    int m_index = -1;
};

// Sum of a field over the rows of a group (or of the whole report when
// `resetGroup` is null), restarted when the group starts. Missing values add
// nothing; only detail rows count, so a reprinted header never adds.
class RunningSum : public Element {
public:
    RunningSum(const QString &name, const QString &field, const QRectF &box, FontId font, Align align,
               const QString &format, Group *resetGroup);
    QString field;
    QRectF box;
    FontId font;
    Align align;
    DisplayFormat format;
    Group *resetGroup;

    double value() const { return m_sum; }
    void reset() { m_sum = 0; }
    void add(const QVariant &v);
    // What one value adds to a sum: nothing when missing or not a number.
    static double addend(const QVariant &v);
    bool prepare(const DataPipeline *data, QString *error) override;
    void render(RenderContext &ctx, QPointF origin) override;
    int fieldIndex() const { return m_index; }

private:
    double m_sum = 0;
    int m_index = -1;
};

// Print date-time (with a display format) or page number (from 1).
class SystemField : public Element {
public:
    enum Kind { PrintDateTime, PageNumber };
    SystemField(const QString &name, Kind kind, const QRectF &box, FontId font, Align align = Align::Left,
                const QString &format = QString());
    Kind kind;
    QRectF box;
    FontId font;
    Align align;
    DisplayFormat format;

    void render(RenderContext &ctx, QPointF origin) override;
};

// An image stretched to its box keeping its aspect ratio, anchored top-left.
class Picture : public Element {
public:
    Picture(const QString &name, const QRectF &box);
    QRectF box;
    QImage image;

    QRectF imageRect() const; // relative to the band; empty without an image
    void render(RenderContext &ctx, QPointF origin) override;
};

class LineElement : public Element {
public:
    LineElement(const QString &name, QPointF from, QPointF to, double weightPt = 0.75);
    QPointF from;
    QPointF to;
    double weightPt;
    QRgb color = 0xff000000;

    void render(RenderContext &ctx, QPointF origin) override;
};

class ShapeElement : public Element {
public:
    ShapeElement(const QString &name, const QRectF &box, bool filled, QRgb fill, bool outlined, double weightPt = 0.75);
    QRectF box;
    bool filled;
    QRgb fill;
    bool outlined;
    double weightPt;
    QRgb pen = 0xff000000;

    void render(RenderContext &ctx, QPointF origin) override;
};

class Band {
public:
    enum Kind { PageHeader, Detail, PageFooter, Summary, GroupHeader, GroupFooter };
    Band(Kind kind, const QString &name, double heightMm = 0);
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    Kind kind() const { return m_kind; }
    QString name;
    double height; // millimetres
    // A hidden band prints nothing and takes no space.
    bool visible = true;
    // Runs each time the band is about to print (it may hide the band).
    std::function<void(Band &)> beforePrint;

    template <class T>
    T *add(std::unique_ptr<T> element)
    {
        T *raw = element.get();
        raw->m_band = this;
        m_elements.push_back(std::move(element));
        return raw;
    }
    Label *addLabel(const QString &elementName, const QString &text, const FontStyle &font, Align align, double anchorX,
                    double top);
    DataField *addField(const QString &elementName, const QString &field, const QRectF &box, const FontStyle &font,
                        Align align = Align::Left, const QString &format = QString());
    RunningSum *addSum(const QString &elementName, const QString &field, const QRectF &box, const FontStyle &font,
                       Align align, const QString &format, Group *resetGroup);
    SystemField *addSystemField(const QString &elementName, SystemField::Kind kind, const QRectF &box,
                                const FontStyle &font, Align align = Align::Left, const QString &format = QString());
    Picture *addPicture(const QString &elementName, const QRectF &box);
    LineElement *addHLine(const QString &elementName, double left, double top, double length, double weightPt = 0.75);
    LineElement *addVLine(const QString &elementName, double left, double top, double length, double weightPt = 0.75);
    ShapeElement *addRect(const QString &elementName, const QRectF &box, bool filled, QRgb fill, bool outlined,
                          double weightPt = 0.75);

    const std::vector<std::unique_ptr<Element>> &elements() const { return m_elements; }
    Element *find(const QString &elementName) const;

private:
    Kind m_kind;
    std::vector<std::unique_ptr<Element>> m_elements;
};

class Group {
public:
    Group(const QString &name, const QString &breakField);
    QString name;
    // The group ends when this field's value differs from the next row's.
    QString breakField;
    Band header;
    Band footer;
};

// The outermost group that ends before `row` (> 0) because its break field,
// or an outer one's, changes there; the group count when none does. Groups
// from it inward close before the row and open again at it. `breakFields`
// holds the groups' break fields as field indexes, outer first.
int groupBreakLevel(const DataPipeline &data, const std::vector<int> &breakFields, int row);

class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    PageSetup page;
    // The report's name: the title of its PDF, the printer's job name.
    QString jobName = QStringLiteral("Report");
    // The program named as the maker (Creator) of the report's PDF files;
    // empty: none.
    QString creator;
    // The name proposed for a file of this report, without folder or
    // extension (the name and its parameters); empty: jobName.
    QString fileBaseName;
    // Separators of the display formats; the user's locale by default.
    QLocale locale;

    void setPipeline(const DataPipeline *pipeline) { m_pipeline = pipeline; }
    const DataPipeline *pipeline() const { return m_pipeline; }

    Band &pageHeader() { return m_pageHeader; }
    Band &detail() { return m_detail; }
    Band &pageFooter() { return m_pageFooter; }
    Band &summary() { return m_summary; }

    // Groups nest in the order they are added, outer first.
    Group &addGroup(const QString &name, const QString &breakField);
    // A group outside every group added so far.
    Group &addOuterGroup(const QString &name, const QString &breakField);
    int groupCount() const { return int(m_groups.size()); }
    Group &group(int i) { return *m_groups[size_t(i)]; }

    Band *findBand(const QString &name);
    Element *findElement(const QString &name);
    template <class T>
    T *element(const QString &name)
    {
        return dynamic_cast<T *>(findElement(name));
    }

    // Runs once per generation, before the first page.
    std::function<void(Report &)> beforePrint;
    // Progress text while pages are produced ("Gerando página 3...").
    std::function<void(const QString &)> onStatus;
    // The last status of a run over no rows (its one blank page), in place
    // of the page count, when set: tells the reader why the page is blank.
    QString noRowsStatus;
    // Asked before each finished page goes to the device: true ends the
    // generation as failed ("Cancelado pelo usuário."), the device aborted,
    // so a cancelled print leaves no partial file.
    std::function<bool()> cancelRequested;

    // Fixes the print date-time (tests, archives); invalid = the clock.
    void setPrintTime(const QDateTime &t) { m_fixedPrintTime = t; }

    // One pass over the rows into `sink`. False with errorString() on a
    // failure (unknown field, device error); the sink is then aborted.
    bool generate(PageSink &sink);
    QString errorString() const { return m_error; }
    int pageCount() const { return m_pageCount; } // of the last generation

private:
    friend class Generator;
    const DataPipeline *m_pipeline = nullptr;
    Band m_pageHeader;
    Band m_detail;
    Band m_pageFooter;
    Band m_summary;
    std::vector<std::unique_ptr<Group>> m_groups;
    QDateTime m_fixedPrintTime;
    QString m_error;
    int m_pageCount = 0;
    bool m_running = false;
};

} // namespace rpt
