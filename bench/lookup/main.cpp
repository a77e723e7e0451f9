// Lookup dialog benchmark: the single-pick dialog over every slaughter lot
// of a generated year-long plant (365 days, two companies, 1,200 heads a
// day: some 13,700 lots) on SQLite and PostgreSQL. Prints the medians of the
// time to show the dialog with its rows, of a search and of a re-sort by a
// column title, each until the grid is painted.
//
//   bench_lookup [--work DIR] [--pg-uri URI] [--runs N] [--screenshots DIR]
//
// --screenshots DIR also saves pictures of both dialogs over the SQLite
// plant's lots: lookup-single.png (after a search) and lookup-multi.png (the
// mark column, a few rows marked, inactive lots in red).
//
// DIR (default ./bench-query-data, shared with the query benchmark) keeps
// the generated SQLite plant between runs; on PostgreSQL the plant is the
// database recall_bench_365 of the server of --pg-uri (default:
// $RECALL_BENCH_PG_URI, then $RECALL_TEST_PG_URI; none: SQLite only), a
// superuser URI. A plant that already holds slaughter rows is reused.
#include "bench/common/BenchPlant.h"
#include "lookup/TF_PesquisaGlobal7Report.h"
#include "lookup/ResultSet.h"
#include "lookup/TF_PesquisaGlobal7.h"
#include "session/GlobalLibrary.h"
#include "tools/recall-db/PlantAdmin.h"
#include "session/SessionError.h"
#include "process/GuiEnvironment.h"
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <vector>

using namespace recall;
using session::SessionError;

namespace {

// Every lot with its supplier and farm, as a lot lookup lists them.
const QString kLotsSql =
    QStringLiteral("SELECT la.id_lote_abate AS \"Código\", la.numero_lote AS \"Nº Lote\",\n"
                   "       o.nome_pecuarista AS \"Pecuarista\", o.propriedade_rural AS \"Propriedade\",\n"
                   "       o.codigo_empresa AS \"Empresa\"\n"
                   "FROM tulmo_pec.lote_abate la\n"
                   "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado");

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Seconds from `start` until `dialog` is up with its grid painted, then
// `inside` runs in the open dialog and the dialog is cancelled.
double timeOpen(lookup::TF_PesquisaGlobal7 &dialog, const std::function<void()> &inside)
{
    double shown = -1;
    QElapsedTimer t;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (shown >= 0 || QApplication::activeModalWidget() != &dialog)
            return;
        poll.stop();
        dialog.repaint(); // what the user sees, painted now
        shown = t.nsecsElapsed() / 1e9;
        inside();
        dialog.reject();
    });
    poll.start();
    t.start();
    dialog.Open(kLotsSql, 1, 3, 3, lookup::pgWordSearch, QString());
    return shown;
}

double timed(QWidget &dialog, const std::function<void()> &step)
{
    QElapsedTimer t;
    t.start();
    step();
    dialog.repaint();
    return t.nsecsElapsed() / 1e9;
}

void benchBackend(const QString &backend, const QString &admin, const QString &server, int runs)
{
    benchplant::ensureDemoPlant(QStringLiteral(RECALL_DB_BIN), admin, 365);
    session::GlobalLibrary lib;
    benchplant::openSession(lib, server);
    lookup::TF_PesquisaGlobal7 dialog(lib);

    std::vector<double> opens, searches, sorts;
    int rows = 0, found = 0;
    for (int i = 0; i <= runs; ++i) { // the first run warms caches and is not counted
        double search = 0, sort = 0;
        const double open = timeOpen(dialog, [&] {
            rows = dialog.rows()->rowCount();
            auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("Word_Search"));
            auto *column = dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
            column->setCurrentIndex(column->findText(QStringLiteral("Pecuarista")));
            text->setText(QStringLiteral("silva"));
            search = timed(dialog, [&] { dialog.B_LocalizaClick(); });
            found = dialog.rows()->rowCount();
            sort = timed(dialog, [&] { dialog.DBGrid1TitleClick(3); }); // "Propriedade"
            text->clear();
        });
        if (i > 0) {
            opens.push_back(open);
            searches.push_back(search);
            sorts.push_back(sort);
        }
    }
    auto s = [](double v) { return QString::number(v, 'f', 3); };
    out() << "\n[" << backend << "] medianas de " << runs << " execuções, " << rows << " lotes\n";
    out() << "  abrir a pesquisa com as linhas:         " << s(benchplant::median(opens)) << " s\n";
    out() << "  pesquisa (Pecuarista contendo SILVA):   " << s(benchplant::median(searches)) << " s (" << found
          << " linhas)\n";
    out() << "  reordenar pelo título (Propriedade):    " << s(benchplant::median(sorts)) << " s\n" << Qt::flush;
}

// Pictures of both dialogs over the plant's lots, taken while they are open.
void saveScreenshots(session::GlobalLibrary &lib, const QString &dir)
{
    QDir().mkpath(dir);
    lookup::TF_PesquisaGlobal7 single(lib);
    timeOpen(single, [&] {
        auto *column = single.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        column->setCurrentIndex(column->findText(QStringLiteral("Pecuarista")));
        single.findChild<QLineEdit *>(QStringLiteral("Word_Search"))->setText(QStringLiteral("silva"));
        single.B_LocalizaClick();
        single.grab().save(QDir(dir).filePath(QStringLiteral("lookup-single.png")));
    });

    lookup::TF_PesquisaGlobal7Report multi(lib);
    multi.parametrosPesquisa.Sql =
        QStringLiteral("SELECT 0 AS SEL, la.id_lote_abate AS \"Código\", la.numero_lote AS \"Nº Lote\",\n"
                       "       o.nome_pecuarista AS \"Pecuarista\",\n"
                       "       CASE WHEN la.id_lote_abate % 4 = 0 THEN 0 ELSE 1 END AS ATIVO\n"
                       "FROM tulmo_pec.lote_abate la\n"
                       "JOIN tulmo_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado\n"
                       "WHERE la.id_lote_abate <= 40");
    multi.parametrosPesquisa.utilizaMultiplasSelecao = true;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &multi, [&] {
        if (QApplication::activeModalWidget() != &multi)
            return;
        poll.stop();
        multi.findChild<QCheckBox *>(QStringLiteral("chkInativos"))->setChecked(true);
        lookup::ResultSet *rows = multi.rows();
        for (int r : {1, 2, 5})
            rows->setMark(r, true);
        multi.grab().save(QDir(dir).filePath(QStringLiteral("lookup-multi.png")));
        multi.reject();
    });
    poll.start();
    multi.Open();
    out() << "  imagens em " << dir << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    recall::process::prepareGuiEnvironment();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    benchplant::addCommonOptions(parser, QStringLiteral("bench-query-data"));
    parser.addOption(
        {QStringLiteral("screenshots"), QStringLiteral("pasta das imagens dos diálogos"), QStringLiteral("DIR")});
    parser.process(app);

    const QString work = benchplant::workDir(parser);
    const int runs = benchplant::runs(parser);
    const QString pgUri = benchplant::pgUri(parser);
    benchplant::useBenchModuleSettings(work);

    try {
        const QString folder = QDir(work).filePath(QStringLiteral("sqlite-365"));
        benchBackend(QStringLiteral("sqlite"), folder, folder, runs);
        if (parser.isSet(QStringLiteral("screenshots"))) {
            session::GlobalLibrary lib;
            benchplant::openSession(lib, folder);
            saveScreenshots(lib, parser.value(QStringLiteral("screenshots")));
        }
        if (!pgUri.isEmpty()) {
            const benchplant::PgPlant p = benchplant::pgPlant(pgUri, 365);
            benchBackend(QStringLiteral("postgres"), p.admin, p.server, runs);
        } else {
            out() << "\n[postgres] sem servidor: use --pg-uri ou RECALL_BENCH_PG_URI\n";
        }
    } catch (const SessionError &e) {
        QTextStream(stderr) << "bench_lookup: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
