// The report viewer: shows the pages a report generated to the screen, one at
// a time, with paging, zoom and printing. A preview window hosts it.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <memory>

#include "reportengine/Devices.h"

namespace rpt {

class Report;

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
};

} // namespace rpt
