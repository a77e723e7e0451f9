// The report viewer: shows the pages a report generated to the screen, one at
// a time, with paging, zoom and printing. A preview window hosts it.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <memory>
#include <vector>

#include "reportengine/Devices.h"

namespace rpt {

class Report;
struct PrintSettings;

class ReportViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomSetting { PageWidth, WholePage, Percentage };

    explicit ReportViewer(QWidget *parent = nullptr);
    ~ReportViewer() override;

    void setReport(Report *report);
    Report *report() const { return m_report; }

    // Generates the report into this viewer (its screen device) and shows
    // page 1. False with errorString() on a failure.
    bool printToDevices();
    QString errorString() const { return m_error; }

    const ScreenDevice &screenDevice() const { return m_screen; }
    int pageCount() const { return m_screen.pageCount(); }
    // The page shown, from 1 (0 while there is none).
    int absolutePageNo() const { return m_page; }
    QString status() const { return m_status; }

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    // Pages outside the report are ignored; the page shown stays.
    void gotoPage(int page);

    void setZoomSetting(ZoomSetting setting);
    ZoomSetting zoomSetting() const { return m_zoomSetting; }
    void setZoomPercentage(int percent);
    int zoomPercentage() const { return m_percent; }
    // Pixels per millimetre at the current zoom.
    double scale() const;

    // The print dialog, then the pages generated for the screen go to the
    // chosen printer or file. False when cancelled or on a failure.
    bool print();
    // The same, leaving the failure's message to the caller: false with
    // `error` empty when cancelled, set on a failure.
    bool print(QString *error);
    // The same, the dialog proposing `choice` (printer, file name) and
    // `choice` then holding what the user chose.
    bool print(QString *error, PrintSettings *choice);

    // Zooms to `percent` keeping the point of the page under `anchor`
    // (viewport pixels) where it is.
    void setZoomPercentageAt(int percent, QPointF anchor);
    // The zoom in effect as a percentage of the page's real size (also under
    // the page-width and whole-page settings).
    double effectivePercentage() const;
    // Where the page's top-left corner is drawn (viewport pixels).
    QPointF pageOrigin() const;
    // The data row whose detail band is drawn under `viewportPos` on the
    // page shown; -1 for none (a header, a total, outside the page).
    int dataRowAt(QPointF viewportPos) const;
    // Scrolls so that the box (millimetres on the page shown) is in view.
    void ensureVisibleMm(const QRectF &boxMm);

    // Boxes (millimetres) marked on `page`, e.g. the hits of a search;
    // `current` is drawn stronger (-1: none). Empty `boxes` clears them.
    void setHighlights(int page, const std::vector<QRectF> &boxesMm, int current = -1);

    QColor pageColor = Qt::white;
    QColor surroundColor = QColor(128, 128, 128);
    int deadSpace = 30;

signals:
    void pageChanged(int page);
    void statusChanged(const QString &status);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void setStatus(const QString &s);
    void showPage(int page);
    void updateScrollBars();
    QSizeF paperMm() const;

    Report *m_report = nullptr;
    ScreenDevice m_screen;
    int m_page = 0;
    QString m_status;
    QString m_error;
    ZoomSetting m_zoomSetting = PageWidth;
    int m_percent = 100;
    std::unique_ptr<PagePainter> m_painter;
    // The page shown, decoded from the screen device's packed pages.
    Page m_decoded;
    int m_decodedPage = 0;
    int m_highlightPage = 0;
    std::vector<QRectF> m_highlights;
    int m_currentHighlight = -1;
};

} // namespace rpt
