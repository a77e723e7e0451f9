// Preview benchmark: the recall report of a generated plant's whole year in
// the preview window, grouped by lot (about 1,000 pages) and by slaughter
// sequence (some 12,700 pages). Prints, for each, the time from Execute to
// the first page painted and to the last page painted after Ctrl+End, the
// time of painting every page in turn, the XLSX export of the report's
// rows, and the process's memory: with the rows, its peak while the window
// is open, and once it has closed. Checks that the pages the preview keeps
// are those the layout made (exit 3 when not).
//
//   bench_preview [--work DIR] [--days N] [--agrupamento 0|1|0,1] [--screenshots]
//
// DIR (default ./bench-query-data, shared with the query benchmark) keeps
// the generated SQLite plant (sqlite-365);
// --screenshots saves PNGs of the window there.
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <reportengine/Archive.h>
#include <reportengine/Devices.h>
#include "process/HeapTuning.h"
#include <reportengine/Print.h>
#include <reportengine/Viewer.h>
#include <reportengine/XlsxExport.h>

#include "reports/recalllayout/RecallRequest.h"
#include "reports/recalllayout/RecallReport.h"
#include "reports/recall/RecallQuery.h"
#include "session/GlobalLibrary.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SessionError.h"
#include "process/GuiEnvironment.h"
#include "ui/TCF_Preview7.h"
#include "ui/TNumEdit.h"
#include "bench/common/BenchPlant.h"
#include "../common/ProcessMemory.h"
#include "values/ValueText.h"

using namespace recall;

using benchtools::currentRssMb;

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

// The process's resident memory high-water mark (MB), and its reset, so that
// each report's peak is its own.
double highWaterMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetHighWater()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// SHA-256 of pages as the archive writes them: every coordinate, text, font
// and colour of every page, exactly.
class ArchiveHash : public QIODevice {
public:
    ArchiveHash() { open(QIODevice::WriteOnly); }
    QByteArray result() const { return m_hash.result().toHex().left(16); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        m_hash.addData(QByteArrayView(data, len));
        return len;
    }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// Feeds the stored pages of the preview to a sink, as the export does.
QByteArray hashOfStored(const rpt::ScreenDevice &screen)
{
    ArchiveHash hash;
    rpt::ArchiveDevice archive(&hash, QStringLiteral("hash"));
    archive.begin(screen.setup());
    for (int i = 0; i < screen.pageCount(); ++i)
        archive.addPage(screen.page(i));
    archive.end();
    return hash.result();
}

QByteArray hashOfLayout(RecallReport &report)
{
    ArchiveHash hash;
    rpt::ArchiveDevice archive(&hash, QStringLiteral("hash"));
    report.generate(archive);
    return hash.result();
}

void key(QWidget *to, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(to, &release);
}

} // namespace

struct Options {
    QString work;
    int days = 365;
    bool screenshots = false;
};

// One report in the preview window; false when its pages differ from the
// layout's.
bool benchReport(const Options &o, session::GlobalLibrary &library, int agrupamento)
{
    const double rssStart = currentRssMb();
    resetHighWater();
    rpt::PackedTable rows(reports::RecallQuery::columnNames());
    RecallReport recallReport;
    QElapsedTimer t;
    t.start();
    // Every company, as the window asks for it.
    reports::RecallAsk ask;
    ask.empresa = 0;
    ask.dataFinal = benchplant::endDate().toString(valuetext::shortDateFormat());
    ask.dataInicial = benchplant::endDate().addDays(-(o.days - 1)).toString(valuetext::shortDateFormat());
    ask.dataBase = ask.dataFinal;
    ask.agrupamento = agrupamento;
    const reports::RecallValidation checked = reports::validateRecallRequest(library, ask);
    if (checked.problem)
        throw session::SessionError(checked.problem->message);
    reports::RecallQuery query;
    query.setParameters(checked.request->parameters);
    query.open(library);
    while (query.next())
        rows.appendRow(query.row());
    query.close();
    out() << "\n[" << (agrupamento == 1 ? "por sequência de abate" : "por lote") << ", " << o.days
          << " dias] consulta: " << rows.rowCount() << " linhas em " << t.elapsed() << " ms ("
          << QString::number(rows.bytesHeld() / 1048576.0, 'f', 1) << " MB de linhas)" << Qt::endl;
    reports::configureRecallReport(recallReport, *checked.request, &rows,
                                   [&library] { return library.getLogotipoEmpresa(); });
    // One print time for the preview's pages and the layout they are checked against.
    recallReport.report().setPrintTime(QDateTime::currentDateTime());
    const double rssRows = currentRssMb();
    const QString work = o.work;
    bool same = true;

    auto window = std::make_unique<ui::TCF_Preview7>();
    auto *viewer = window->findChild<rpt::ReportViewer *>(QStringLiteral("ppViewer1"));
    auto *pageBox = window->findChild<ui::TNumEdit *>(QStringLiteral("NumEdit1"));
    QElapsedTimer clock;
    FirstPaint firstPaint(viewer, clock);
    qint64 generated = -1;
    auto shot = [&](const char *name) {
        if (o.screenshots)
            window->grab().save(QDir(work).filePath(QLatin1String(name)));
    };

    QTimer::singleShot(0, window.get(), [&] {
        while (!viewer->screenDevice().isComplete() && !viewer->report()->errorString().size())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        generated = clock.elapsed();
        while (firstPaint.at < 0 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int pages = viewer->pageCount();
        out() << "páginas: " << pages << Qt::endl;
        out() << "Execute -> primeira página pintada: " << firstPaint.at << " ms (alvo < 1000)" << Qt::endl;
        out() << "Execute -> todas as páginas geradas: " << generated << " ms" << Qt::endl;
        if (o.screenshots) {
            window->setWindowState(Qt::WindowNoState);
            window->resize(1280, 860);
            QCoreApplication::processEvents();
        }
        shot("preview-1.png");

        QElapsedTimer timer;
        timer.start();
        key(pageBox, Qt::Key_End, Qt::ControlModifier);
        viewer->viewport()->repaint();
        out() << "primeira -> última página (Ctrl+End, pintada): "
              << QString::number(timer.nsecsElapsed() / 1e6, 'f', 1)
              << " ms; Execute -> última página pintada: " << clock.elapsed() << " ms (alvo < 5000)" << Qt::endl;
        shot("preview-last.png");

        key(pageBox, Qt::Key_Home, Qt::ControlModifier);
        timer.restart();
        const double pagingCpu = cpuMs();
        for (int p = 1; p <= pages; ++p) {
            viewer->gotoPage(p);
            viewer->viewport()->repaint();
        }
        const double paging = timer.elapsed();
        out() << "pintar cada página em ordem: " << paging << " ms ("
              << QString::number(paging / qMax(1, pages), 'f', 2) << " ms/página; processador "
              << QString::number(cpuMs() - pagingCpu, 'f', 0) << " ms)" << Qt::endl;
        const double peakShown = highWaterMb();
        if (pages >= 1000) {
            viewer->gotoPage(1000);
            // The zoom list takes the focus: the page box shows its unfocused face.
            window->findChild<QWidget *>(QStringLiteral("AdrockComboBox1"))->setFocus();
            QCoreApplication::processEvents();
            shot("preview-1000.png");
        }

        if (o.screenshots) {
            // A search for a species, as a user would type it in the find bar.
            key(pageBox, Qt::Key_F, Qt::ControlModifier);
            auto *find = window->findChild<QLineEdit *>(QStringLiteral("edtLocalizar"));
            find->setText(QStringLiteral("bovino femea"));
            key(find, Qt::Key_Return);
            QCoreApplication::processEvents();
            shot("preview-find.png");
        }

        const QString xlsx = QDir(work).filePath(QStringLiteral("recall.xlsx"));
        QString error;
        timer.restart();
        const double cpu = cpuMs();
        const bool ok = rpt::exportXlsx(recallReport.report(), xlsx, &error);
        out() << "XLSX de " << rows.rowCount() << " linhas: " << timer.elapsed() << " ms (alvo < 2000; processador "
              << QString::number(cpuMs() - cpu, 'f', 0) << " ms), "
              << (ok ? QStringLiteral("%1 KB").arg(QFileInfo(xlsx).size() / 1024) : error) << Qt::endl;
        const double peakXlsx = highWaterMb();

        // The PDF export of the pages on screen, as the window's button does.
        const QString pdf = QDir(work).filePath(QStringLiteral("recall-preview.pdf"));
        rpt::PrintSettings toPdf;
        toPdf.target = rpt::PrintSettings::PdfFile;
        toPdf.fileName = pdf;
        timer.restart();
        const bool pdfOk =
            rpt::printPages(viewer->screenDevice().pages(), viewer->screenDevice().setup(), toPdf, &error);
        out() << "PDF das páginas da janela: " << timer.elapsed() << " ms, "
              << (pdfOk ? QStringLiteral("%1 KB").arg(QFileInfo(pdf).size() / 1024) : error) << Qt::endl;
        out() << "memória: " << QString::number(rssStart, 'f', 0) << " MB antes, " << QString::number(rssRows, 'f', 0)
              << " MB com as linhas; picos (alvo < 300): " << QString::number(peakShown, 'f', 0)
              << " MB gerando e pintando as páginas, " << QString::number(peakXlsx, 'f', 0) << " MB com o XLSX, "
              << QString::number(highWaterMb(), 'f', 0) << " MB com o PDF" << Qt::endl;

        const QByteArray stored = hashOfStored(viewer->screenDevice());
        const QByteArray laidOut = hashOfLayout(recallReport);
        same = stored == laidOut;
        out() << "páginas guardadas = páginas do leiaute (SHA-256 do arquivo de relatório): " << (same ? "sim" : "NÃO")
              << " (" << stored << ")" << Qt::endl;
        window->close();
    });
    clock.start();
    window->Execute(recallReport.report());
    window.reset();
    QCoreApplication::processEvents();
    out() << "memória depois de fechar a janela: " << QString::number(currentRssMb(), 'f', 0) << " MB" << Qt::endl;
    return same;
}

int main(int argc, char **argv)
{
    recall::process::prepareGuiEnvironment();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("work"), QStringLiteral("pasta da planta gerada"), QStringLiteral("DIR"),
                      QStringLiteral("bench-query-data")});
    parser.addOption(
        {QStringLiteral("days"), QStringLiteral("dias do relatório"), QStringLiteral("N"), QStringLiteral("365")});
    parser.addOption({QStringLiteral("agrupamento"),
                      QStringLiteral("0 = por lote, 1 = por sequência de abate; 0,1 = os dois (padrão)"),
                      QStringLiteral("LISTA"), QStringLiteral("0,1")});
    parser.addOption({QStringLiteral("screenshots"), QStringLiteral("grava imagens da janela na pasta")});
    parser.process(app);
    Options o;
    o.work = benchplant::workDir(parser);
    o.days = qMax(1, parser.value(QStringLiteral("days")).toInt());
    o.screenshots = parser.isSet(QStringLiteral("screenshots"));
    benchplant::useBenchModuleSettings(o.work);

    session::GlobalLibrary library;
    bool same = true;
    try {
        const QString plant = QDir(o.work).filePath(QStringLiteral("sqlite-365"));
        benchplant::ensureDemoPlant(QStringLiteral(RECALL_DB_BIN), plant, 365);
        benchplant::openSession(library, plant);
        for (const QString &a : parser.value(QStringLiteral("agrupamento")).split(QLatin1Char(',')))
            same = benchReport(o, library, a.trimmed() == QLatin1String("1") ? 1 : 0) && same;
    } catch (const session::SessionError &e) {
        QTextStream(stderr) << "bench_preview: " << e.message() << Qt::endl;
        return 1;
    }
    return same ? 0 : 3;
}
