/*
 * Shows a recall trace in a window of its own, one tab per section, and lets the user search,
 * export and print it. The window either receives a finished trace or builds one on a worker
 * thread, whose result comes back through members that the window's thread reads once the worker
 * has ended. Both ways meet in showTrace, which fills the tabs and enables the controls. Each
 * table reads the shared trace through a filtering proxy, and the totals under it follow what the
 * proxy shows. Closing during a build hides the window and puts off its deletion until the worker
 * stops.
 */
#include "RecallTraceWindow.h"
#include "TraceTableModel.h"
#include "files/StagedFile.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
#include "values/ValueText.h"
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <exception>

namespace recall::trace {

using ui::MessageKind;
using ui::showMessage;

namespace {

// The replaceable build function, created on first use and shared by every window. setTraceBuild
// changes it, and startBuild takes a copy for its own run.
TraceBuild &buildFunction()
{
    static TraceBuild build = buildRecallTrace;
    return build;
}

// The writer of a whole file (writeTrace has a second form, for a staged file).
void writeTraceFile(const RecallTrace &trace, TraceOutputKind kind, const QString &path)
{
    writeTrace(trace, kind, path);
}

// The write and paint functions that exportTrace and printTrace call, held in one shared object so
// that setTraceOutputCalls can replace either.
TraceOutputCalls &outputCalls()
{
    static TraceOutputCalls calls{writeTraceFile, paintTrace};
    return calls;
}

struct ExportKind {
    TraceOutputKind kind;
    const char *suffix;
    const char *filter;
};
// The first entry is the fallback when neither the name nor the filter settles the kind. The
// filter texts are compared whole to find the chosen kind, so they must stay different from one
// another.
const ExportKind kExportKinds[] = {
    {TraceOutputKind::Xlsx, "xlsx", "Planilha Excel (*.xlsx)"},
    {TraceOutputKind::Pdf, "pdf", "Documento PDF (*.pdf)"},
    {TraceOutputKind::Csv, "csv", "Texto separado por vírgulas (*.csv)"},
};

QString dayText(const QDate &d) { return d.toString(valuetext::shortDateFormat()); }

// Names at most twelve lots and counts the rest, to keep the summary short: 15 lots give twelve
// identifiers and " e mais 3".
QString lotsText(const std::vector<qint64> &lots)
{
    QStringList shown;
    for (size_t i = 0; i < lots.size() && i < 12; ++i)
        shown << QString::number(lots[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (lots.size() > 12)
        text += QStringLiteral(" e mais %1").arg(lots.size() - 12);
    return text;
}

QString withoutAmpersand(QString text) { return text.remove(QLatin1Char('&')); }

// The accessible name is derived from the caption without its mnemonic mark and dots, so
// "&Exportar..." is announced as "Exportar".
QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &tip)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(withoutAmpersand(caption).remove(QStringLiteral("...")));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Returns the function that was in place so that a caller can restore it later. An empty argument
// puts buildRecallTrace back, so the stored function is not left empty. A build already started
// keeps its own copy.
TraceBuild setTraceBuild(TraceBuild build)
{
    TraceBuild previous = buildFunction();
    buildFunction() = build ? std::move(build) : TraceBuild(buildRecallTrace);
    return previous;
}

// Each of the two calls falls back by itself: passing only `write` replaces the writer and resets
// painting to paintTrace.
TraceOutputCalls setTraceOutputCalls(TraceOutputCalls calls)
{
    TraceOutputCalls previous = outputCalls();
    outputCalls().write = calls.write ? std::move(calls.write) : writeTraceFile;
    outputCalls().paint = calls.paint ? std::move(calls.paint) : paintTrace;
    return previous;
}

// The request is copied out of the trace first, because buildWindow composes the title and summary
// from m_request and the trace is moved away afterwards.
RecallTraceWindow::RecallTraceWindow(RecallTrace trace, QWidget *parent) : QWidget(parent, Qt::Window)
{
    m_request.parameters = trace.parameters;
    m_request.header = trace.header;
    m_request.lots = trace.lots;
    buildWindow();
    showTrace(std::move(trace));
}

// The widgets must exist before the build starts, since startBuild sets the progress and the busy
// state at once.
RecallTraceWindow::RecallTraceWindow(LibraryAccess library, TraceRequest request, QWidget *parent)
    : QWidget(parent, Qt::Window), m_library(std::move(library)), m_request(std::move(request))
{
    buildWindow();
    startBuild();
}

// The worker's function captures this window and writes to its members, so they must outlive it.
// The wait blocks until the build has noticed the stop request and returned.
RecallTraceWindow::~RecallTraceWindow()
{
    if (m_worker) {
        m_stop.request_stop();
        m_worker->wait();
    }
}

// The window deletes itself once it closes, so the returned pointer must not be used after that
// and the caller must not delete it.
RecallTraceWindow *RecallTraceWindow::open(LibraryAccess library, TraceRequest request, QWidget *parent)
{
    auto *w = new RecallTraceWindow(std::move(library), std::move(request), parent);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void RecallTraceWindow::buildWindow()
{
    setObjectName(QStringLiteral("F_RastreamentoLote"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a subject from the caller the title is made from the lots: a single lot gives its
    // identifier, as in "Lote 123", and any other number gives the count, as in "3 lotes".
    const QString subject = m_request.subject.isEmpty()
                                ? (m_request.lots.size() == 1 ? QStringLiteral("Lote %1").arg(m_request.lots.front())
                                                              : QStringLiteral("%1 lotes").arg(m_request.lots.size()))
                                : m_request.subject;
    setWindowTitle(QStringLiteral("Rastreamento - %1").arg(subject));
    setAccessibleName(windowTitle());
    resize(980, 600);

    auto *layout = new QVBoxLayout(this);
    const reports::RecallParameters &p = m_request.parameters;
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblResumo"));
    // The values go into a single arg() call, which fills the places in one pass; a "%1" inside a
    // company name is therefore not taken for a place to fill.
    m_summary->setText(QStringLiteral("Empresa: %1   Abate: %2 a %3   Data base: %4   Lotes: %5")
                           .arg(m_request.header.empresa.isEmpty() ? QString::number(qint64(p.codigoEmpresa))
                                                                   : m_request.header.empresa,
                                dayText(p.dataInicial), dayText(p.dataFinal), dayText(p.dataBase),
                                lotsText(m_request.lots)));
    if (p.sequenciaAbate != 0)
        m_summary->setText(m_summary->text() + QStringLiteral("   Sequência: %1").arg(qint64(p.sequenciaAbate)));
    m_summary->setAccessibleName(QStringLiteral("Parâmetros do rastreamento"));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto *searchRow = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("&Localizar:"), this);
    caption->setObjectName(QStringLiteral("lblLocalizar"));
    caption->setAccessibleName(QStringLiteral("Localizar"));
    m_searchBox = new QLineEdit(this);
    m_searchBox->setObjectName(QStringLiteral("edtLocalizar"));
    m_searchBox->setAccessibleName(QStringLiteral("Localizar nas linhas da aba"));
    m_searchBox->setPlaceholderText(QStringLiteral("Palavras a localizar nas linhas da aba (Ctrl+F)"));
    m_searchBox->setToolTip(QStringLiteral("Mostra só as linhas com todas as palavras; Esc limpa"));
    m_searchBox->setClearButtonEnabled(true);
    // The filter sees the box's keys before the box does, which eventFilter needs to settle Esc
    // and the window's shortcuts.
    m_searchBox->installEventFilter(this);
    caption->setBuddy(m_searchBox);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAccessibleName(QStringLiteral("Situação"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbProgresso"));
    m_progress->setAccessibleName(QStringLiteral("Progresso do rastreamento"));
    m_progress->setMaximumWidth(200);
    // The bar itself replaces %v with its value and %m with its maximum, the numbers set in
    // showProgress.
    m_progress->setFormat(QStringLiteral("%v de %m lotes"));
    m_cancelButton = button(this, "btnCancelar", QStringLiteral("&Cancelar"), QStringLiteral("Parar o rastreamento"));
    searchRow->addWidget(caption);
    searchRow->addWidget(m_searchBox, 2);
    searchRow->addWidget(m_status, 3);
    searchRow->addWidget(m_progress);
    searchRow->addWidget(m_cancelButton);
    layout->addLayout(searchRow);

    m_sections = new QTabWidget(this);
    m_sections->setObjectName(QStringLiteral("tabSecoes"));
    m_sections->setAccessibleName(QStringLiteral("Seções do rastreamento"));
    layout->addWidget(m_sections, 1);

    auto *bottom = new QHBoxLayout;
    m_checkSummary = new QLabel(this);
    m_checkSummary->setObjectName(QStringLiteral("lblConferencia"));
    m_checkSummary->setAccessibleName(QStringLiteral("Conferência"));
    m_checkSummary->setWordWrap(true);
    m_exportButton = button(this, "btnExportar", QStringLiteral("&Exportar..."),
                            QStringLiteral("Exportar o rastreamento em planilha, PDF ou CSV (Ctrl+E)"));
    m_printButton =
        button(this, "btnImprimir", QStringLiteral("&Imprimir..."), QStringLiteral("Imprimir o rastreamento (Ctrl+P)"));
    m_closeButton = button(this, "btnFechar", QStringLiteral("&Fechar"), QStringLiteral("Fechar a janela (Esc)"));
    bottom->addWidget(m_checkSummary, 1);
    bottom->addWidget(m_exportButton);
    bottom->addWidget(m_printButton);
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);

    // This is the order while there are no tables; showTrace later threads the tables in between
    // the tabs and the export button.
    setTabOrder(m_searchBox, m_cancelButton);
    setTabOrder(m_cancelButton, m_sections);
    setTabOrder(m_sections, m_exportButton);
    setTabOrder(m_exportButton, m_printButton);
    setTabOrder(m_printButton, m_closeButton);

    // Adding the action to the window makes its key work wherever the focus is inside it, and also
    // puts it in actions(), the list eventFilter compares pressed keys with.
    auto shortcut = [this](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
    };
    shortcut("actLocalizar", QStringLiteral("Localizar"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        m_searchBox->setFocus(Qt::ShortcutFocusReason);
        m_searchBox->selectAll();
    });
    // The action stays enabled during a build, so the button's state is what keeps the shortcut
    // from exporting too early. Printing does the same.
    shortcut("actExportar", QStringLiteral("Exportar"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
        if (m_exportButton->isEnabled())
            exportTrace();
    });
    shortcut("actImprimir", QStringLiteral("Imprimir"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (m_printButton->isEnabled())
            printTrace();
    });
    shortcut("actFechar", QStringLiteral("Fechar"), QKeySequence(Qt::Key_Escape), [this] { close(); });

    connect(m_searchBox, &QLineEdit::textChanged, this, [this] { applySearch(); });
    // A search is applied just to the tab in view, so a tab that comes into view must catch up
    // with the text in the box.
    connect(m_sections, &QTabWidget::currentChanged, this, [this] { applySearch(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &RecallTraceWindow::cancelBuild);
    connect(m_exportButton, &QPushButton::clicked, this, &RecallTraceWindow::exportTrace);
    connect(m_printButton, &QPushButton::clicked, this, &RecallTraceWindow::printTrace);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
}

// Switches between building and idle. The order matters to callers: the status text has to be set
// before this call, because when idle the label is shown only if it has text.
void RecallTraceWindow::setBusy(bool busy)
{
    m_status->setVisible(busy || !m_status->text().isEmpty());
    m_progress->setVisible(busy);
    m_cancelButton->setVisible(busy);
    // Being idle is not enough: after a cancelled or failed build there is no trace, and
    // searching, exporting and printing stay disabled.
    for (QWidget *w : std::initializer_list<QWidget *>{m_searchBox, m_sections, m_exportButton, m_printButton})
        w->setEnabled(!busy && m_trace);
    if (busy)
        m_cancelButton->setFocus();
}

// Starts the build on a worker thread with a connection of its own. What depends on the window's
// thread, the library lookup and the progress widgets, is handled before the worker starts.
void RecallTraceWindow::startBuild()
{
    session::GlobalLibrary *lib = m_library ? m_library() : nullptr;
    // The session's own connection belongs to this thread: asked here.
    const bool open = lib && lib->isOpen();
    // A stop source cannot be reset once a stop was requested, so each run gets a new one.
    m_stop = std::stop_source();
    const std::stop_token stop = m_stop.get_token();
    const TraceBuild build = buildFunction();
    const int total = int(m_request.lots.size());
    showProgress(0, total);
    // The build calls this on the worker thread, while widgets may be touched only on the window's
    // own. The queued call carries the numbers over and does not hold up the build.
    auto progress = [this](int done, int all) {
        QMetaObject::invokeMethod(this, [this, done, all] { showProgress(done, all); }, Qt::QueuedConnection);
    };
    // The worker leaves its result in m_built or its error in m_failure without a lock. That holds
    // because finishBuild reads them after waiting for the thread, and nothing else should read
    // them while it runs.
    m_worker.reset(QThread::create([this, lib, open, stop, build, progress] {
        try {
            // The missing session is reported from inside the worker so that it takes the same way
            // as any other failure, through m_failure and finishBuild.
            if (!open)
                throw session::SessionError(QStringLiteral("A sessão do módulo não está aberta (DBSyncXE/LibExit)."));
            // The sibling connection is opened on the worker thread and lives until the build
            // returns or throws. It receives the stop token too, so a cancel can reach the opening
            // as well as the build.
            const std::unique_ptr<session::GlobalLibrary::Sibling> sibling =
                lib->openSibling(m_request.parameters.codigoEmpresa, stop);
            m_built = build(sibling->database(), lib->backend(), m_request.parameters, m_request.header,
                            m_request.lots, stop, progress);
        } catch (const session::SessionError &e) {
            m_failure = e.message();
            m_failureWasStop = e.end() == session::StatementEnd::Cancelled;
        } catch (const std::exception &e) {
            // An exception leaving the thread's function would end the program, so its text is
            // kept here and shown later by finishBuild.
            m_failure = QString::fromLocal8Bit(e.what());
        }
    }));
    // Connected before the start so that a build ending at once is not missed. The window lives in
    // another thread than the worker, so the slot runs from the window's event loop.
    connect(m_worker.get(), &QThread::finished, this, &RecallTraceWindow::finishBuild);
    setBusy(true);
    m_worker->start();
}

void RecallTraceWindow::showProgress(int done, int total)
{
    // startBuild calls this with zero before m_worker exists, and that first call must pass; hence
    // the test on `done` beside the one on the worker.
    if (!m_worker && done > 0)
        return; // a last report arriving after the end
    // A range from 0 to 0 would turn the bar into an endless busy indicator, so the maximum is at
    // least 1.
    m_progress->setRange(0, qMax(total, 1));
    m_progress->setValue(done);
    // After a cancel the bar may still move, but the text "Cancelando..." must not be overwritten
    // by a late report.
    if (m_stop.stop_requested())
        return;
    // `done` counts finished lots, so the one in progress is the next: 2 of 5 reads "Rastreando
    // lote 3 de 5...". At 5 of 5, or with no lots, the final text appears.
    m_status->setText(done < total ? QStringLiteral("Rastreando lote %1 de %2...").arg(done + 1).arg(total)
                                   : QStringLiteral("Montando o rastreamento..."));
}

// Only asks for the stop; the window returns to idle in finishBuild, when the thread has ended.
// Calling it without a build, or a second time, does nothing.
void RecallTraceWindow::cancelBuild()
{
    if (!m_worker || m_stop.stop_requested())
        return;
    m_status->setText(QStringLiteral("Cancelando..."));
    m_cancelButton->setEnabled(false);
    m_stop.request_stop(); // every statement of the build's connection stops; never blocks
}

// Runs on the window's thread after the worker's last step and decides between four outcomes:
// deletion, cancelled, shown or failed.
void RecallTraceWindow::finishBuild()
{
    // The finished signal is emitted shortly before the thread has really ended, and destroying a
    // running QThread is fatal, so the wait must come before the reset.
    m_worker->wait();
    m_worker.reset();
    m_cancelButton->setEnabled(true);
    const bool stopped = m_stop.stop_requested();
    // closeEvent has already hidden the window and left its deletion to this point. It is deferred
    // because this code still runs inside the object; buildEnded is not emitted on this way.
    if (m_closeWhenStopped) {
        deleteLater();
        return;
    }
    // The stop request wins over a result: a build that completed just as the user cancelled is
    // discarded, not shown.
    if (stopped) {
        m_built.reset();
        m_status->setText(QStringLiteral("Rastreamento cancelado."));
    } else if (m_built) {
        m_status->clear();
        RecallTrace t = std::move(*m_built);
        m_built.reset();
        showTrace(std::move(t));
    } else {
        m_status->setText(QStringLiteral("O rastreamento falhou."));
        showMessage(this, MessageKind::Error, QStringLiteral("Erro"), m_failure);
    }
    // Needed for the cancelled and failed outcomes; after a success showTrace has already done it.
    // It comes before buildEnded so that listeners find the controls in their final state.
    setBusy(false);
    emit buildEnded();
}

// Takes over the trace and builds a tab per section. m_tables and m_totals are filled in step with
// the sections, so one index serves the tab, its table, its totals label and the trace's section.
void RecallTraceWindow::showTrace(RecallTrace trace)
{
    // The trace becomes constant and shared, since each table model is given the pointer and the
    // section's index.
    m_trace = std::make_shared<const RecallTrace>(std::move(trace));
    m_sections->clear();
    m_tables.clear();
    m_totals.clear();
    for (size_t index = 0; index < m_trace->sections.size(); ++index) {
        const TraceSection &section = m_trace->sections[index];
        auto *page = new QWidget(m_sections);
        const QString name = sectionTitle(section.id);
        // Object names without spaces or accents: "Quartos e lotes de entrada" -> "Quartoselotesdeentrada".
        QString key;
        for (QChar c : withoutAccents(name))
            if (c.isLetterOrNumber())
                key += c;
        page->setObjectName(QStringLiteral("tab") + key);
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(2, 2, 2, 2);
        auto *table = new QTableView(page);
        table->setObjectName(QStringLiteral("grd") + key);
        table->setAccessibleName(section.title);
        auto *model = new TraceTableModel(m_trace, index, table);
        // The proxy does the sorting and filtering, so the trace's own rows keep their order for
        // exporting and printing. The table is the parent of both objects and deletes them with
        // itself.
        auto *sorted = new TraceSortFilterProxy(table);
        sorted->setSourceModel(model);
        table->setModel(sorted);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setAlternatingRowColors(true);
        table->setTabKeyNavigation(false); // Tab leaves the table for the buttons
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        // Enabling sorting sorts at once by the indicated column, so the indicator must be cleared
        // before that call. Being clearable, it also lets the user return to the original order by
        // clicking the heading.
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // the build's order at first
        table->horizontalHeader()->setSortIndicatorClearable(true);
        table->setSortingEnabled(true);
        // Column widths are measured on a limited number of rows, which keeps long sections quick
        // to open; it must be set before the columns are resized.
        table->horizontalHeader()->setResizeContentsPrecision(200);
        table->resizeColumnsToContents();
        auto *totals = new QLabel(page);
        totals->setObjectName(QStringLiteral("lblTotais") + key);
        totals->setAccessibleName(QStringLiteral("Totais de %1").arg(section.title));
        totals->setWordWrap(true);
        totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(table, 1);
        v->addWidget(totals);
        // Adding the first tab makes it current and triggers applySearch while m_tables is still
        // empty. proxy() then returns null and the call does nothing, which is why the search is
        // applied again at the end.
        m_sections->addTab(page, QStringLiteral("%1 (%2)").arg(section.title).arg(section.rows.size()));
        m_tables.push_back(table);
        m_totals.push_back(totals);
    }
    // Tab goes from the sections' tabs into the table shown, then on to
    // the buttons (the hidden tables are passed over).
    QWidget *previous = m_sections->tabBar();
    // Each call places one table after the previous widget, making a chain from the tab bar
    // through the tables to the export button.
    for (QTableView *table : m_tables) {
        setTabOrder(previous, table);
        previous = table;
    }
    setTabOrder(previous, m_exportButton);
    for (int i = 0; i < int(m_tables.size()); ++i)
        showTotals(i);
    // The sums and the records that make a balance impossible are two facts:
    // both are said.
    const bool balanced = m_trace->balanced();
    const size_t odd = m_trace->section(TraceSectionId::Inconsistencias).rows.size();
    QString check = balanced ? QStringLiteral("Conferência: os registros listados somam os números do relatório.")
                             : QStringLiteral("Conferência: há linhas em que os registros não somam os números do "
                                              "relatório (aba Conferência).");
    if (odd > 0)
        check += QStringLiteral(" %1 inconsistência(s) listada(s) (aba Inconsistências).").arg(odd);
    m_checkSummary->setText(check);
    QPalette pal = m_checkSummary->palette();
    // Green needs both facts to be good: a trace whose sums agree but which lists one
    // inconsistency is still shown in red.
    pal.setColor(QPalette::WindowText, balanced && odd == 0 ? QColor(0, 100, 0) : QColor(170, 0, 0));
    m_checkSummary->setPalette(pal);
    setBusy(false);
    applySearch();
}

// Gives null for an index without a table, such as the -1 of an empty tab widget. The cast relies
// on showTrace giving each table a TraceSortFilterProxy as its model.
TraceSortFilterProxy *RecallTraceWindow::proxy(int tab) const
{
    if (tab < 0 || size_t(tab) >= m_tables.size())
        return nullptr;
    return static_cast<TraceSortFilterProxy *>(m_tables[size_t(tab)]->model());
}

// Filters the current tab and then recounts its totals, in that order, because the totals are
// taken from the rows the proxy shows. Other tabs keep their earlier filter until they are
// selected.
void RecallTraceWindow::applySearch()
{
    const int tab = m_sections->currentIndex();
    TraceSortFilterProxy *p = proxy(tab);
    if (!p)
        return;
    p->setSearch(m_searchBox->text());
    showTotals(tab);
}

void RecallTraceWindow::showTotals(int tab)
{
    TraceSortFilterProxy *p = proxy(tab);
    if (!p)
        return;
    // The totals are computed on the section as filtered, so they match the visible rows. With 3
    // of 10 rows left the label starts "3 de 10 linha(s)" and the sums cover those 3.
    const TraceSection shown = p->shownSection();
    const size_t all = m_trace->sections[size_t(tab)].rows.size();
    QString text = shown.rows.size() == all
                       ? QStringLiteral("%1 linha(s)").arg(all)
                       : QStringLiteral("%1 de %2 linha(s)").arg(shown.rows.size()).arg(all);
    QStringList sums;
    for (int c = 0; c < int(shown.columns.size()); ++c) {
        const TraceColumn &column = shown.columns[size_t(c)];
        if (!column.totalled)
            continue;
        const QVariant total = shown.total(c);
        // A column without a total is left out rather than shown as zero.
        if (!total.isNull())
            sums << QStringLiteral("%1: %2").arg(column.heading, traceDisplayText(column, total));
    }
    if (!sums.isEmpty())
        text += QStringLiteral(" — Totais: ") + sums.join(QStringLiteral("   "));
    m_totals[size_t(tab)]->setText(text);
}

// Asks for a name and kind, settles the final path, confirms a replacement and then writes the
// file on the window's thread. The whole trace is written, whatever the search currently hides.
void RecallTraceWindow::exportTrace()
{
    if (!m_trace) {
        showMessage(this, MessageKind::Warning, QStringLiteral("Exportar"),
                    QStringLiteral("ATENÇÃO! Não há rastreamento para exportar."));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Exportar rastreamento"));
    dialog.setObjectName(QStringLiteral("dlgExportar"));
    dialog.setOption(QFileDialog::DontUseNativeDialog); // Qt's own, in the module's language
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const ExportKind &k : kExportKinds)
        filters << QString::fromUtf8(k.filter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // The question before a file is replaced is asked below, about the file
    // written: the dialog would ask about the name typed, and an ending may
    // still be added to it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The documents folder may be undefined or not exist, and the home folder then takes its
    // place.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    dialog.setDirectory(folder);
    const reports::RecallParameters &p = m_trace->parameters;
    QString base = QStringLiteral("Rastreamento %1 a %2")
                       .arg(p.dataInicial.toString(QStringLiteral("dd-MM-yyyy")),
                            p.dataFinal.toString(QStringLiteral("dd-MM-yyyy")));
    dialog.selectFile(base + QStringLiteral(".xlsx"));
    // Keeps the default ending and the proposed name in step with the filter. Only the last ending
    // is exchanged, so "lista.v2.xlsx" becomes "lista.v2.pdf".
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        for (const ExportKind &k : kExportKinds) {
            if (filter != QString::fromUtf8(k.filter))
                continue;
            const QString suffix = QString::fromLatin1(k.suffix);
            dialog.setDefaultSuffix(suffix);
            // The proposed name follows the chosen kind.
            const QStringList chosen = dialog.selectedFiles();
            if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir())
                dialog.selectFile(QFileInfo(chosen.first()).completeBaseName() + QLatin1Char('.') + suffix);
        }
    });
    const int answer = dialog.exec();
    activateWindow();
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().first();
    // The name's ending says the kind; without a known one, the kind chosen
    // in the dialog does, and its ending is added.
    const ExportKind *kind = nullptr;
    // The comparison ignores case, so a name typed as "LISTA.PDF" is a PDF even when the
    // spreadsheet filter is selected.
    for (const ExportKind &k : kExportKinds)
        if (QFileInfo(path).suffix().compare(QLatin1String(k.suffix), Qt::CaseInsensitive) == 0)
            kind = &k;
    // An unknown ending is kept as part of the name: "lista.txt" with the CSV filter becomes
    // "lista.txt.csv".
    if (!kind) {
        kind = &kExportKinds[0];
        for (const ExportKind &k : kExportKinds)
            if (dialog.selectedNameFilter() == QString::fromUtf8(k.filter))
                kind = &k;
        path += QLatin1Char('.') + QString::fromLatin1(kind->suffix);
    }
    // exists() follows a link and is false when its target is gone, so links are tested separately
    // and a broken one also brings up the question. This check needs the final path, after any
    // ending was added.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        const auto replace = showMessage(this, MessageKind::Confirmation, QStringLiteral("Exportar"),
                                         QStringLiteral("\"%1\" já existe. Deseja substituí-lo?")
                                             .arg(QDir::toNativeSeparators(path)),
                                         QMessageBox::Yes | QMessageBox::No);
        if (replace != QMessageBox::Yes)
            return;
    }
    try {
        m_status->setText(QStringLiteral("Exportando..."));
        m_status->show();
        // The write occupies this thread and the event loop does not run meanwhile, so the label
        // is painted immediately; otherwise "Exportando..." would not appear.
        m_status->repaint();
        outputCalls().write(*m_trace, kind->kind, path);
        m_status->setText(QStringLiteral("Rastreamento exportado para %1").arg(QDir::toNativeSeparators(path)));
    } catch (const files::OutputError &e) {
        m_status->setText(e.message());
        showMessage(this, MessageKind::Warning, QStringLiteral("Exportar"), QStringLiteral("ATENÇÃO! %1").arg(e.message()));
    } catch (const std::exception &e) {
        m_status->setText(QString::fromLocal8Bit(e.what()));
        showMessage(this, MessageKind::Error, QStringLiteral("Exportar"), QString::fromLocal8Bit(e.what()));
    }
}

// Prints the whole trace, regardless of the search. The dialog works on the same printer object
// that is then passed to the paint call, so the user's choices reach it.
void RecallTraceWindow::printTrace()
{
    if (!m_trace) {
        showMessage(this, MessageKind::Warning, QStringLiteral("Imprimir"),
                    QStringLiteral("ATENÇÃO! Não há rastreamento para imprimir."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgImprimir"));
    const int answer = dialog.exec();
    activateWindow();
    if (answer != QDialog::Accepted)
        return;
    try {
        outputCalls().paint(*m_trace, printer);
    } catch (const std::exception &e) {
        const QString text = [&] {
            // One handler serves both kinds of exception: an output error gives its own text, and
            // any other is converted from the local encoding.
            if (const auto *o = dynamic_cast<const files::OutputError *>(&e))
                return o->message();
            return QString::fromLocal8Bit(e.what());
        }();
        showMessage(this, MessageKind::Error, QStringLiteral("Imprimir"), text);
    }
}

void RecallTraceWindow::closeEvent(QCloseEvent *event)
{
    // A build still uses the window: it stops, and the window goes once it has.
    if (m_worker) {
        // Set apart from the cancel request because the user may have cancelled already, in which
        // case cancelBuild returns at once and finishBuild must still learn that the window is to
        // go.
        m_closeWhenStopped = true;
        cancelBuild();
        hide();
        // An ignored close does not trigger deletion on close, so the window stays alive, though
        // hidden, until finishBuild deletes it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Settles the search box's conflicts with the window's shortcuts. Qt first sends a
// ShortcutOverride, where accepting claims the key for the box, and sends a KeyPress if no
// shortcut took it; returning true keeps the event from the box.
bool RecallTraceWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchBox && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Esc first clears a search; the window closes on the next one.
        if (key->key() == Qt::Key_Escape && !m_searchBox->text().isEmpty()) {
            // Accepting the override stops Esc from triggering the close action, so the key
            // arrives again as a KeyPress, and that second event clears the text. With an empty
            // box this branch is skipped and Esc closes the window.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                m_searchBox->clear();
            return true;
        }
        // The window's keys win over the line's own (Ctrl+E moves to the end).
        if (event->type() == QEvent::ShortcutOverride) {
            const QKeySequence pressed(key->keyCombination());
            for (const QAction *a : actions())
                if (a->shortcut() == pressed) {
                    // Ignored yet reported as handled: the box gets no chance to claim the key,
                    // and Qt goes on to run the window's action.
                    event->ignore();
                    return true;
                }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace recall::trace
