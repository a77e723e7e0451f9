// Preview benchmark: the recall report of a generated plant's whole year
// (about 1,000 pages) in the preview window. Prints the time from Execute to
// the first page painted, from the first page to the last (Ctrl+End), the
// time and peak memory of painting every page in turn, and the XLSX export
// of the report's rows.
//
//   bench_preview [--work DIR] [--days N] [--screenshots]
//
// DIR (default ./bench-query-data, shared with the query benchmark) keeps
// the generated SQLite plant (sqlite-365);
// --screenshots saves PNGs of the window there.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <reportengine/Devices.h>
#include <reportengine/Viewer.h>
#include <reportengine/XlsxExport.h>

#include "reports/recall/RecallRequest.h"
#include "reports/recall/RecallLayout.h"
#include "reports/recall/RecallQuery.h"
#include "session/GlobalLibrary.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SessionError.h"
#include "ui/GuiEnvironment.h"
#include "ui/TCF_Preview7.h"
#include "ui/TNumEdit.h"
#include "bench/common/BenchPlant.h"
#include "../common/ProcessMemory.h"

using namespace recall;

using benchtools::currentRssMb;
using benchtools::peakRssMb;

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Processor time of this process: what the figures take apart from the
// other programs sharing the machine.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Notes when the viewer's viewport has finished painting a page for the
// first time: the paint event is handed on from inside the filter, so the
// time taken is the page's painting done.
class FirstPaint : public QObject {
public:
    FirstPaint(rpt::ReportViewer *viewer, const QElapsedTimer &clock) : m_viewer(viewer), m_clock(clock)
    {
        viewer->viewport()->installEventFilter(this);
    }
    qint64 at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || at >= 0 || m_inside || m_viewer->absolutePageNo() < 1)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        at = m_clock.elapsed();
        return true;
    }

private:
    rpt::ReportViewer *m_viewer;
    const QElapsedTimer &m_clock;
    bool m_inside = false;
};

void key(QWidget *to, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(to, &release);
}

} // namespace

int main(int argc, char **argv)
{
    ui::prepareGuiEnvironment();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("work"), QStringLiteral("pasta da planta gerada"), QStringLiteral("DIR"),
                      QStringLiteral("bench-query-data")});
    parser.addOption(
        {QStringLiteral("days"), QStringLiteral("dias do relatório"), QStringLiteral("N"), QStringLiteral("365")});
    parser.addOption({QStringLiteral("screenshots"), QStringLiteral("grava imagens da janela na pasta")});
    parser.process(app);
    const QString work = benchplant::workDir(parser);
    const int days = qMax(1, parser.value(QStringLiteral("days")).toInt());
    benchplant::useBenchModuleSettings(work);

    session::GlobalLibrary library;
    rpt::MemoryTable rows(reports::RecallQuery::columnNames());
    RecallReport recallReport;
    try {
        const QString plant = QDir(work).filePath(QStringLiteral("sqlite-365"));
        benchplant::ensureDemoPlant(QStringLiteral(RECALL_DB_BIN), plant, 365);
        benchplant::openSession(library, plant);
        QElapsedTimer t;
        t.start();
        // Every company, as the window asks for it.
        reports::RecallAsk ask;
        ask.empresa = 0;
        ask.dataFinal = benchplant::endDate().toString(QStringLiteral("dd/MM/yyyy"));
        ask.dataInicial = benchplant::endDate().addDays(-(days - 1)).toString(QStringLiteral("dd/MM/yyyy"));
        ask.dataBase = ask.dataFinal;
        const reports::RecallValidation checked = reports::validateRecallRequest(library, ask);
        if (checked.problem)
            throw session::SessionError(checked.problem->message);
        reports::RecallQuery query;
        query.setParameters(checked.request->parameters);
        query.open(library);
        while (query.next()) {
            const QVariantList v = query.row();
            rows.appendRow(std::vector<QVariant>(v.cbegin(), v.cend()));
        }
        query.close();
        out() << "consulta de " << days << " dias: " << rows.rowCount() << " linhas em " << t.elapsed() << " ms"
              << Qt::endl;
        reports::configureRecallReport(recallReport, *checked.request, &rows,
                                       [&library] { return library.getLogotipoEmpresa(); });
    } catch (const session::SessionError &e) {
        QTextStream(stderr) << "bench_preview: " << e.message() << Qt::endl;
        return 1;
    }
    const double rssBefore = currentRssMb();

    ui::TCF_Preview7 window;
    auto *viewer = window.findChild<rpt::ReportViewer *>(QStringLiteral("ppViewer1"));
    auto *pageBox = window.findChild<ui::TNumEdit *>(QStringLiteral("NumEdit1"));
    QElapsedTimer clock;
    FirstPaint firstPaint(viewer, clock);
    qint64 generated = -1;
    const bool screenshots = parser.isSet(QStringLiteral("screenshots"));
    auto shot = [&](const char *name) {
        if (screenshots)
            window.grab().save(QDir(work).filePath(QLatin1String(name)));
    };

    QTimer::singleShot(0, &window, [&] {
        while (!viewer->screenDevice().isComplete() && !viewer->report()->errorString().size())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        generated = clock.elapsed();
        while (firstPaint.at < 0 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int pages = viewer->pageCount();
        out() << "páginas: " << pages << Qt::endl;
        out() << "Execute -> primeira página pintada: " << firstPaint.at << " ms (alvo < 500)" << Qt::endl;
        out() << "Execute -> todas as páginas geradas: " << generated << " ms" << Qt::endl;
        if (screenshots) {
            window.setWindowState(Qt::WindowNoState);
            window.resize(1280, 860);
            QCoreApplication::processEvents();
        }
        shot("preview-1.png");

        QElapsedTimer t;
        t.start();
        key(pageBox, Qt::Key_End, Qt::ControlModifier);
        viewer->viewport()->repaint();
        out() << "primeira -> última página (Ctrl+End, pintada): " << QString::number(t.nsecsElapsed() / 1e6, 'f', 1)
              << " ms (alvo < 100)" << Qt::endl;
        shot("preview-last.png");

        key(pageBox, Qt::Key_Home, Qt::ControlModifier);
        t.restart();
        const double pagingCpu = cpuMs();
        for (int p = 1; p <= pages; ++p) {
            viewer->gotoPage(p);
            viewer->viewport()->repaint();
        }
        const double paging = t.elapsed();
        out() << "pintar cada página em ordem: " << paging << " ms ("
              << QString::number(paging / qMax(1, pages), 'f', 2) << " ms/página; processador "
              << QString::number(cpuMs() - pagingCpu, 'f', 0) << " ms)" << Qt::endl;
        out() << "memória: " << QString::number(rssBefore, 'f', 0) << " MB com as linhas, "
              << QString::number(currentRssMb(), 'f', 0) << " MB ao fim, pico " << QString::number(peakRssMb(), 'f', 0)
              << " MB (alvo < 300)" << Qt::endl;
        if (pages >= 1000) {
            viewer->gotoPage(1000);
            // The zoom list takes the focus: the page box shows its unfocused face.
            window.findChild<QWidget *>(QStringLiteral("AdrockComboBox1"))->setFocus();
            QCoreApplication::processEvents();
            shot("preview-1000.png");
        }

        if (screenshots) {
            // A search for a species, as a user would type it in Ctrl+F.
            QTimer::singleShot(0, [] {
                while (!qobject_cast<QInputDialog *>(QApplication::activeModalWidget()))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
                d->setTextValue(QStringLiteral("bovino femea"));
                d->accept();
            });
            key(pageBox, Qt::Key_F, Qt::ControlModifier);
            key(pageBox, Qt::Key_F3);
            QCoreApplication::processEvents();
            shot("preview-find.png");
        }

        const QString xlsx = QDir(work).filePath(QStringLiteral("recall.xlsx"));
        QString error;
        t.restart();
        const double cpu = cpuMs();
        const bool ok = rpt::exportXlsx(recallReport.report(), xlsx, &error);
        out() << "XLSX de " << rows.rowCount() << " linhas: " << t.elapsed() << " ms (alvo < 2000; processador "
              << QString::number(cpuMs() - cpu, 'f', 0) << " ms), "
              << (ok ? QStringLiteral("%1 KB").arg(QFileInfo(xlsx).size() / 1024) : error) << Qt::endl;
        window.close();
    });
    clock.start();
    window.Execute(recallReport.report());
    return 0;
}
