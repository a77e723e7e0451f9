/*
 * Keeps the pages of a generated report in a screen device and draws one of them in a scroll area.
 * printToDevices() fills the device, showPage() picks the page number, and paintEvent() unpacks
 * that page when it differs from the one last decoded. Layout and hit testing rest on paperMm()
 * and scale(), so a change of page, zoom or window size has to be followed by updateScrollBars().
 * Printing reuses the stored pages without generating again.
 */
#include "reportengine/Viewer.h"

#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "process/HeapTuning.h"
#include "reportengine/Print.h"
#include "reportengine/Report.h"

namespace rpt {

ReportViewer::ReportViewer(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

ReportViewer::~ReportViewer()
{
    // What the pages and the exports of this showing used goes back to the
    // system with the window.
    m_screen.clear();
    m_decoded = Page();
    // Has to follow the two releases above: members are destroyed only after this body ends, so
    // their memory would still be in use here.
    recall::process::returnFreedHeap();
}

void ReportViewer::setReport(Report *report) { m_report = report; }

void ReportViewer::setStatus(const QString &s)
{
    if (s == m_status)
        return;
    m_status = s;
    emit statusChanged(s);
}

bool ReportViewer::printToDevices()
{
    m_error.clear();
    if (!m_report) {
        m_error = QStringLiteral("Nenhum relatório foi indicado ao visualizador.");
        setStatus(m_error);
        return false;
    }
    m_page = 0;
    // Forces a fresh decode. Otherwise page 1 of this run would match the cached number and the
    // previous run's page would be painted.
    m_decodedPage = 0;
    m_decoded = Page();
    auto previous = m_report->onStatus;
    // Chains to the callback the report already had. It is put back after generate(), so the
    // report does not keep a lambda that captures this viewer.
    m_report->onStatus = [this, previous](const QString &s) {
        setStatus(s);
        if (previous)
            previous(s);
    };
    // Selects page 1 as soon as the device reports it, while later pages are still being
    // generated.
    m_screen.onPageAdded = [this](int count) {
        if (count == 1)
            showPage(1);
    };
    const bool ok = m_report->generate(m_screen);
    m_report->onStatus = previous;
    m_screen.onPageAdded = nullptr;
    if (!ok) {
        // The screen device dropped the pages of the failed run.
        m_error = m_report->errorString();
        m_page = 0;
        setStatus(m_error);
        updateScrollBars();
        viewport()->update();
        return false;
    }
    updateScrollBars();
    if (m_page == 0 && m_screen.pageCount() > 0)
        showPage(1);
    viewport()->update();
    return true;
}

void ReportViewer::showPage(int page)
{
    // The paging methods rely on this check: prior on page 1, next on the last page and lastPage()
    // with no pages (which passes 0) change nothing.
    if (page < 1 || page > m_screen.pageCount())
        return;
    const bool changed = page != m_page;
    m_page = page;
    updateScrollBars();
    viewport()->update();
    // Emitted last, so a slot that reads the viewer finds the new page number and scroll ranges.
    if (changed)
        emit pageChanged(page);
}

void ReportViewer::firstPage() { showPage(1); }

void ReportViewer::priorPage() { showPage(m_page - 1); }

void ReportViewer::nextPage() { showPage(m_page + 1); }

void ReportViewer::lastPage() { showPage(m_screen.pageCount()); }

void ReportViewer::gotoPage(int page) { showPage(page); }

void ReportViewer::setZoomSetting(ZoomSetting setting)
{
    m_zoomSetting = setting;
    updateScrollBars();
    viewport()->update();
}

void ReportViewer::setZoomPercentage(int percent)
{
    m_zoomSetting = Percentage;
    // Keeping at least 1 percent keeps the scale above zero, which setZoomPercentageAt() divides
    // by.
    m_percent = qBound(1, percent, 1000);
    updateScrollBars();
    viewport()->update();
}

QSizeF ReportViewer::paperMm() const
{
    // Pages may differ in paper size, so the page shown comes first. Without one, the device's
    // setup is used, then A4, which gives scale() a usable divisor before anything is generated.
    if (m_page >= 1 && m_page <= m_screen.pageCount())
        return m_screen.pages().paperMm(m_page - 1);
    if (!m_screen.setup().paperMm.isEmpty())
        return m_screen.setup().paperMm;
    return QSizeF(210, 297);
}

double ReportViewer::scale() const
{
    const QSizeF paper = paperMm();
    // Leaves the margin free on both sides. A 900 px view with a margin of 30 gives 840, so a 210
    // mm page fitted to the width gets 4 pixels per mm.
    const double w = qMax(1, viewport()->width() - 2 * deadSpace);
    const double h = qMax(1, viewport()->height() - 2 * deadSpace);
    switch (m_zoomSetting) {
    case PageWidth:
        return w / paper.width();
    case WholePage:
        return qMin(w / paper.width(), h / paper.height());
    case Percentage:
        break;
    }
    // At 96 dpi, 100 percent gives 96 / 25.4, about 3.78 pixels per mm.
    return m_percent / 100.0 * logicalDpiX() / 25.4;
}

void ReportViewer::updateScrollBars()
{
    const QSizeF paper = paperMm();
    const double k = scale();
    const int contentW = int(paper.width() * k) + 2 * deadSpace;
    const int contentH = int(paper.height() * k) + 2 * deadSpace;
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, contentW - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, qMax(0, contentH - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
}

void ReportViewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The fitted zoom settings take their scale from the viewport, so a resize changes the page's
    // size in pixels as well as the visible part.
    updateScrollBars();
}

// The offsets are not needed, because paintEvent() reads the scroll bar values itself.
void ReportViewer::scrollContentsBy(int, int) { viewport()->update(); }

void ReportViewer::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), surroundColor);
    if (m_page < 1 || m_page > m_screen.pageCount())
        return;
    // Scrolling and zooming repaint the same page without unpacking it again.
    if (m_decodedPage != m_page) {
        m_decoded = m_screen.page(m_page - 1);
        m_decodedPage = m_page;
    }
    const Page &page = m_decoded;
    const double k = scale();
    if (!m_painter || !qFuzzyCompare(m_painter->unitsPerMm(), k))
        m_painter = std::make_unique<PagePainter>(k);
    const double pageW = page.paperMm.width() * k;
    const double pageH = page.paperMm.height() * k;
    double x = deadSpace - horizontalScrollBar()->value();
    // Centres a page that fits with its margins: 840 px in a 1000 px view starts at 80.
    // pageOrigin() repeats this rule and must stay in step, or clicks map to the wrong place.
    if (pageW + 2 * deadSpace < viewport()->width())
        x = (viewport()->width() - pageW) / 2;
    const double y = deadSpace - verticalScrollBar()->value();
    p.fillRect(QRectF(x, y, pageW, pageH), pageColor);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    m_painter->paint(p, page, QPointF(x, y));
    if (m_highlightPage == m_page && !m_highlights.empty()) {
        p.setPen(Qt::NoPen);
        for (size_t i = 0; i < m_highlights.size(); ++i) {
            const QRectF &b = m_highlights[i];
            const bool current = int(i) == m_currentHighlight;
            p.setBrush(current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 100));
            // Grown by one pixel on each side: a box 10 mm wide at 4 pixels per mm is drawn 42 px
            // wide. The translucent brush lets the page show through.
            p.drawRect(QRectF(x + b.left() * k - 1, y + b.top() * k - 1, b.width() * k + 2, b.height() * k + 2));
        }
    }
}

QPointF ReportViewer::pageOrigin() const
{
    const double pageW = paperMm().width() * scale();
    double x = deadSpace - horizontalScrollBar()->value();
    if (pageW + 2 * deadSpace < viewport()->width())
        x = (viewport()->width() - pageW) / 2;
    return QPointF(x, deadSpace - verticalScrollBar()->value());
}

double ReportViewer::effectivePercentage() const { return scale() * 25.4 / logicalDpiX() * 100.0; }

void ReportViewer::setZoomPercentageAt(int percent, QPointF anchor)
{
    // Scale and origin are read before the zoom changes, since both depend on it.
    const double before = scale();
    const QPointF origin = pageOrigin();
    const QPointF mm((anchor.x() - origin.x()) / before, (anchor.y() - origin.y()) / before);
    // Must come before the scrolling below: it sets the new ranges, and a scroll bar clamps its
    // value to its range.
    setZoomPercentage(percent);
    const double after = scale();
    // Scroll values at which the same point is under the anchor again (a
    // page narrower than the view is centred, whatever the value).
    horizontalScrollBar()->setValue(qRound(deadSpace + mm.x() * after - anchor.x()));
    // With a margin of 30, a point 50 mm down at 8 pixels per mm and an anchor at 200, the value
    // is 30 + 400 - 200 = 230.
    verticalScrollBar()->setValue(qRound(deadSpace + mm.y() * after - anchor.y()));
}

int ReportViewer::dataRowAt(QPointF viewportPos) const
{
    if (m_page < 1 || m_page > pageCount())
        return -1;
    const double perMm = scale();
    if (perMm <= 0)
        return -1;
    const QPointF mm = (viewportPos - pageOrigin()) / perMm;
    const QSizeF paper = m_screen.pages().paperMm(m_page - 1);
    if (mm.x() < 0 || mm.x() > paper.width())
        return -1;
    // Uses the decoded page when it is the one shown, else unpacks a temporary copy, as a const
    // method cannot fill the cache.
    const Page page = m_decodedPage == m_page ? m_decoded : m_screen.page(m_page - 1);
    return page.rowAt(mm.y());
}

void ReportViewer::ensureVisibleMm(const QRectF &boxMm)
{
    const double k = scale();
    const QRectF px(deadSpace + boxMm.left() * k, deadSpace + boxMm.top() * k, boxMm.width() * k, boxMm.height() * k);
    const QSize vp = viewport()->size();
    QScrollBar *v = verticalScrollBar();
    // A box already fully in view causes no scrolling; otherwise it is centred. In a 600 px view
    // at value 0, a box from 700 to 720 scrolls to 710 - 300 = 410, within the bar's range.
    if (px.top() < v->value() || px.bottom() > v->value() + vp.height())
        v->setValue(qRound(px.center().y() - vp.height() / 2.0));
    QScrollBar *h = horizontalScrollBar();
    if (px.left() < h->value() || px.right() > h->value() + vp.width())
        h->setValue(qRound(px.center().x() - vp.width() / 2.0));
}

void ReportViewer::setHighlights(int page, const std::vector<QRectF> &boxesMm, int current)
{
    m_highlightPage = page;
    m_highlights = boxesMm;
    m_currentHighlight = current;
    viewport()->update();
}

bool ReportViewer::print()
{
    QString error;
    if (print(&error))
        return true;
    // An empty error means the dialog was cancelled or there were no pages, so no warning is
    // shown.
    if (!error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Imprimir"), QStringLiteral("ATENÇÃO! %1").arg(error));
    return false;
}

bool ReportViewer::print(QString *error) { return print(error, nullptr); }

bool ReportViewer::print(QString *error, PrintSettings *choice)
{
    // The pointer must not be null. Clearing it first keeps an old message from being taken for a
    // failure when the user cancels.
    error->clear();
    if (m_screen.pageCount() == 0)
        return false;
    ReportPrintDialog dialog(this);
    dialog.setPageCount(m_screen.pageCount());
    if (choice)
        dialog.setSettings(*choice);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Stored before printing starts, so the choice survives a failed print, while a cancelled
    // dialog leaves it untouched.
    if (choice)
        *choice = dialog.settings();
    setStatus(QStringLiteral("Imprimindo..."));
    if (!printPages(m_screen.pages(), m_screen.setup(), dialog.settings(), error)) {
        setStatus(*error);
        return false;
    }
    setStatus(QStringLiteral("Impressão concluída."));
    return true;
}

} // namespace rpt
