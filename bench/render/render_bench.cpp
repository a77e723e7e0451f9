// Rendering benchmark: a full-year recall report (~1000 pages, ~45 detail
// lines a page) laid out and written to PDF, against the ReportLab peer on
// the same rows.
//
//   recall_render_bench [ROWS.csv] [--peer PATH] [--out DIR] [--days N]
//
// Without a CSV the rows are synthesized (deterministically) and written to a
// CSV in the output folder so the peer reads the same rows.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "../common/ProcessMemory.h"
#include <reportengine/Devices.h>
#include "process/GuiEnvironment.h"
#include "process/HeapTuning.h"
#include "reports/recalllayout/RecallCsvReader.h"
#include "reports/recalllayout/RecallRequest.h"
#include "reports/recalllayout/RecallReport.h"

using benchtools::currentRssMb;
using benchtools::peakRssMb;

namespace {

// A plant's year made up deterministically: every day the same shape of
// lots, sequences and species, with values from a fixed pseudo-random series.
QByteArray synthesizeCsv(int days, int rowsPerDay)
{
    // A fixed seed makes each run give the same series, so results from different runs are
    // measured on the same rows.
    quint64 seed = 20240101;
    auto rnd = [&seed](int n) {
        // Unsigned arithmetic wraps modulo 2^64, which this generator relies on. The shift by 33
        // drops the low bits, whose periods are short, and leaves 31, so the result fits an int.
        // The value lies in 0 to n - 1, and n must be above zero.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((seed >> 33) % quint64(n));
    };
    const char *species[] = {"BOVINOS MACHOS", "BOVINOS FÊMEAS", "BUBALINOS"};
    QByteArray out;
    out.reserve(days * rowsPerDay * 300);
    out += recall::recallColumns().join(QLatin1Char(',')).toUtf8();
    out += "\r\n";
    const QDate first(2024, 1, 1);
    const QDate last = first.addDays(days - 1);
    const QByteArray pInicial = first.toString(Qt::ISODate).toUtf8();
    const QByteArray pFinal = last.toString(Qt::ISODate).toUtf8();
    const QByteArray pBase = last.addDays(30).toString(Qt::ISODate).toUtf8();
    auto num = [](double v) { return QByteArray::number(v, 'f', 2); };
    for (int d = 0; d < days; ++d) {
        const QDate day = first.addDays(d);
        const QByteArray iso = day.toString(Qt::ISODate).toUtf8();
        // The day plus four U+00D8 characters, each two bytes in UTF-8: 1 January 2024 gives
        // 01012024ØØØØ. This puts text outside ASCII in every row.
        const QByteArray sif = day.toString(QStringLiteral("ddMMyyyy")).toUtf8() + QString(4, QChar(0xd8)).toUtf8();
        for (int i = 0; i < rowsPerDay; ++i) {
            // Twenty rows fill a lot, so 95 rows a day make lots 1 to 5, the last with 15 rows.
            // The species changes every 7 rows, so a lot mixes species. The lot number written out
            // is shifted by d % 7, so the numbers vary from day to day.
            const int lot = 1 + i / 20;
            const int seq = 1 + i % 20;
            const int sp = (i / 7) % 3;
            // Heads run from 10 to 39.5. About one row in ten has a half head, which gives an odd
            // number of pieces: 12.5 heads make 25.
            const double heads = 10 + rnd(30) + (rnd(10) == 0 ? 0.5 : 0.0);
            const int pieces = int(heads * 2);
            const double peso = pieces * (110 + rnd(9000) / 100.0);
            const int quarteadas = rnd(pieces + 1);
            const double pesoQ = peso * quarteadas / qMax(1, pieces);
            // Each quartered piece counts as two. With quarteadas 10 there are 20 to share out:
            // desossa 12 leaves at most 8 for expedido, and expedido 5 leaves a balance of 3.
            // About one row in fifteen loses 3 more, so the balance can also be negative.
            const int desossa = rnd(quarteadas * 2 + 1);
            const int expedido = rnd(quarteadas * 2 + 1 - desossa);
            const int saldoQ = quarteadas * 2 - desossa - expedido - (rnd(15) == 0 ? 3 : 0);
            QList<QByteArray> f;
            // Values are matched to the header by position, so their order has to follow
            // recallColumns(). They are joined without quoting, so none may contain a comma.
            f << iso << QByteArray::number(1 + sp) << species[sp] << num(peso) << QByteArray::number(pieces)
              << QByteArray::number(heads) << num(pesoQ) << QByteArray::number(quarteadas * 2)
              << QByteArray::number(expedido) << num(expedido * 55.3) << num(desossa * 54.1)
              << QByteArray::number(desossa) << num(rnd(500) / 10.0) << QByteArray::number(saldoQ) << num(saldoQ * 56.7)
              << pBase << pInicial << pFinal << "OPERADOR" << num(pesoQ) << QByteArray::number(quarteadas) << num(pesoQ)
              << sif << "1" << QByteArray::number(pieces - quarteadas) << num(peso - pesoQ)
              << QByteArray::number(lot + d % 7) << QByteArray::number(lot + d % 7) << QByteArray::number(seq)
              << num(peso - pesoQ) << QByteArray::number(pieces - quarteadas) << num(peso - pesoQ)
              << QByteArray::number(pieces - quarteadas) << num(pesoQ) << QByteArray::number(quarteadas * 2);
            out += f.join(',');
            out += "\r\n";
        }
    }
    return out;
}

// Counts pages and lets them go: the layout alone.
class CountingSink : public rpt::PageSink {
public:
    bool addPage(rpt::Page &&) override
    {
        ++pages;
        return true;
    }
    int pages = 0;
};

// PDF device that samples the process's memory as pages go out.
class SampledPdf : public rpt::PdfDevice {
public:
    using rpt::PdfDevice::PdfDevice;
    bool addPage(rpt::Page &&page) override
    {
        // Read before the move below, after which the page's contents can't be relied on.
        const int n = page.number;
        const bool ok = rpt::PdfDevice::addPage(std::move(page));
        // Sampled after the device has taken the page, so the figure includes what it still holds.
        // The sampling runs inside the timed pass, and one page in fifty keeps its cost low.
        if (n % 50 == 0)
            samples.push_back({n, currentRssMb()});
        return ok;
    }
    std::vector<std::pair<int, double>> samples;
};

} // namespace

// Loads the rows, lays the report out twice, first into a counter and then into a PDF, and last
// runs the peer on the same CSV. A failure on our side returns 1; a missing or failing peer only
// drops the ratio and returns 0.
int main(int argc, char **argv)
{
    // Comes before QGuiApplication because Qt chooses its platform plugin in that constructor.
    recall::process::prepareGuiEnvironment();
    QGuiApplication app(argc, argv);
    recall::process::keepFreedHeapForStreaming(); // this process is ours to tune

    QString csvPath;
    QString peer = QStringLiteral(RECALL_SOURCE_DIR "/../shared/bench/peer_reportlab.py");
    QString outDir;
    int days = 365;
    int rowsPerDay = 95;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--peer") && i + 1 < args.size())
            peer = args[++i];
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            outDir = args[++i];
        else if (args[i] == QLatin1String("--days") && i + 1 < args.size())
            days = args[++i].toInt();
        else if (args[i] == QLatin1String("--rows-per-day") && i + 1 < args.size())
            rowsPerDay = args[++i].toInt();
        else
            csvPath = args[i];
    }
    // Lives until main returns and then deletes its folder, so without --out the CSV and both PDFs
    // go with it.
    QTemporaryDir tmp;
    if (outDir.isEmpty())
        outDir = tmp.path();
    QDir().mkpath(outDir);

    if (csvPath.isEmpty()) {
        csvPath = QDir(outDir).filePath(QStringLiteral("recall_rows.csv"));
        // The file closes at the end of this block, which flushes the rows before the reader and
        // the peer open it.
        QFile f(csvPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(synthesizeCsv(days, rowsPerDay)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(csvPath));
            return 1;
        }
        std::printf("rows: synthesized, %d days x %d rows -> %s\n", days, rowsPerDay, qPrintable(csvPath));
    } else {
        std::printf("rows: %s\n", qPrintable(csvPath));
    }

    QElapsedTimer timer;
    timer.start();
    rpt::MemoryTable rows;
    QString error;
    if (!recall::readRecallCsv(csvPath, rows, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double loadS = timer.nsecsElapsed() / 1e9;
    const double rssRows = currentRssMb();
    std::printf("loaded %d rows in %.3f s (rss %.1f MB)\n", rows.rowCount(), loadS, rssRows);

    recall::RecallReport report;
    recall::reports::RecallRequest request; // every company, lot and sequence, by lot
    request.header = recall::reports::headerForAll();
    // The report gets the table by address; rows is declared before it and outlives both passes.
    recall::reports::configureRecallReport(report, request, &rows, {});
    report.report().locale = QLocale(QLocale::Portuguese, QLocale::Brazil);

    // Layout alone.
    CountingSink counter;
    timer.restart();
    if (!report.generate(counter)) {
        std::fprintf(stderr, "%s\n", qPrintable(report.errorString()));
        return 1;
    }
    const double layoutS = timer.nsecsElapsed() / 1e9;
    const int pages = counter.pages;

    // Layout + PDF, streamed to the file.
    const QString pdfPath = QDir(outDir).filePath(QStringLiteral("recall_bench.pdf"));
    const double rssBeforePdf = currentRssMb();
    SampledPdf pdf(pdfPath);
    timer.restart();
    if (!report.generate(pdf)) {
        std::fprintf(stderr, "%s\n", qPrintable(report.errorString()));
        return 1;
    }
    const double totalS = timer.nsecsElapsed() / 1e9;
    // Found by subtraction, taking the layout to cost the same in both passes: 5 s in total less 2
    // s of layout gives 3 s of writing.
    const double pdfS = totalS - layoutS;
    // A high-water mark for the whole process so far, including the synthesis, the load and both
    // passes.
    const double peak = peakRssMb();
    const double ours = pages / totalS;

    std::printf("pages: %d\n", pages);
    std::printf("layout: %.3f s (%.0f pages/s)\n", layoutS, pages / layoutS);
    std::printf("pdf writing: %.3f s (layout + pdf %.3f s)\n", pdfS, totalS);
    std::printf("ours: %.1f pages/s (layout + pdf); %.1f pages/s counting the CSV load\n", ours,
                pages / (totalS + loadS));
    std::printf("pdf size: %.1f MB\n", QFileInfo(pdfPath).size() / (1024.0 * 1024.0));
    std::printf("peak memory (ru_maxrss): %.1f MB; rows alone: %.1f MB\n", peak, rssRows);
    // Empty when no page number reached a multiple of 50; n - 1 is unsigned and would wrap.
    if (!pdf.samples.empty()) {
        std::printf("rss while writing the PDF (page: MB):");
        const size_t n = pdf.samples.size();
        // First, quarter, half, three quarters and last: 20 samples give indexes 0, 5, 10, 15 and
        // 19. With few samples some repeat.
        for (size_t i : {size_t(0), n / 4, n / 2, 3 * n / 4, n - 1})
            std::printf(" %d: %.1f", pdf.samples[i].first, pdf.samples[i].second);
        std::printf(" (before: %.1f)\n", rssBeforePdf);
    }

    if (!QFileInfo::exists(peer)) {
        std::printf("peer: %s not found, no ratio\n", qPrintable(peer));
        return 0;
    }
    QProcess proc;
    const QString peerPdf = QDir(outDir).filePath(QStringLiteral("recall_peer.pdf"));
    timer.restart();
    proc.start(QStringLiteral("/usr/bin/python3"), {peer, csvPath, peerPdf});
    // The limit is 30 minutes in milliseconds. A peer that can't be started also ends up here.
    if (!proc.waitForFinished(30 * 60 * 1000) || proc.exitCode() != 0) {
        std::printf("peer failed: %s\n", proc.readAllStandardError().constData());
        return 0;
    }
    const double peerS = timer.nsecsElapsed() / 1e9;
    const QString peerOut = QString::fromUtf8(proc.readAllStandardOutput());
    const int peerPages = QRegularExpression(QStringLiteral("pages (\\d+)")).match(peerOut).captured(1).toInt();
    const double theirs = peerPages / peerS;
    std::printf("peer (ReportLab): %d pages in %.3f s (%.1f pages/s, whole run incl. CSV)\n", peerPages, peerS, theirs);
    // The peer's time includes reading the CSV, so the second ratio compares like with like. At
    // 250 pages/s, or 200 with the load, against 50, they are 5.00x and 4.00x.
    std::printf("ratio ours/peer: %.2fx (layout + pdf); %.2fx counting our CSV load too\n", ours / theirs,
                (pages / (totalS + loadS)) / theirs);
    return 0;
}
