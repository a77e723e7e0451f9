#include "ui/TCF_Preview7.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <climits>
#include <cmath>

#include <reportengine/Devices.h>
#include <reportengine/Print.h>
#include <reportengine/Report.h>
#include <reportengine/Viewer.h>
#include <reportengine/XlsxExport.h>

#include "files/Inputs.h"
#include "ui/Messages.h"
#include "ui/PreviewIcons.h"
#include "ui/TNumEdit.h"
#include "ui/WindowFonts.h"

namespace recall::ui {

namespace {

// The zoom list: item texts and the zoom each sets (0: a setting).
struct ZoomItem {
    const char *text;
    int percent;
    rpt::ReportViewer::ZoomSetting setting;
};

const ZoomItem kZoomItems[] = {
    {"Largura da Página", 0, rpt::ReportViewer::PageWidth},
    {"Página Inteira", 0, rpt::ReportViewer::WholePage},
    {"Tamanho Normal", 100, rpt::ReportViewer::Percentage},
    {"10%", 10, rpt::ReportViewer::Percentage},
    {"25%", 25, rpt::ReportViewer::Percentage},
    {"50%", 50, rpt::ReportViewer::Percentage},
    {"75%", 75, rpt::ReportViewer::Percentage},
    {"100%", 100, rpt::ReportViewer::Percentage},
    {"150%", 150, rpt::ReportViewer::Percentage},
};

// Steps of the Ctrl+wheel zoom, in percent.
const int kWheelSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400};

const QString kPdfFilter = QStringLiteral("Documento PDF (*.pdf)");
const QString kXlsxFilter = QStringLiteral("Planilha Excel (*.xlsx)");

void setNavy(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, navyColor());
    pal.setColor(QPalette::ButtonText, navyColor());
    w->setPalette(pal);
}

QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption, const QString &hint,
                         PreviewIcon icon, const QRect &geometry)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setIcon(previewIcon(icon));
    b->setAutoRaise(true); // flat
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(hint);
    if (caption.isEmpty()) {
        b->setIconSize(QSize(20, 20));
        b->setAccessibleName(hint);
    } else {
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(24, 24));
        b->setFont(windowFont(true));
        setNavy(b);
        b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    }
    return b;
}

QFrame *panel(QWidget *parent, const char *name, const QRect &geometry, bool lowered)
{
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(geometry);
    if (lowered) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
    }
    return p;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QPoint at)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(at);
    l->adjustSize();
    return l;
}

} // namespace

TCF_Preview7::TCF_Preview7(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CF_Preview7"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setFont(windowFont());
    buildWindow();
    buildMenu();
}

TCF_Preview7::~TCF_Preview7() = default;

void TCF_Preview7::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolBar = new QFrame(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setFixedHeight(55);
    toolBar->setStyleSheet(QStringLiteral("#ToolBar1 { border-bottom: 1px solid palette(dark); }"));
    layout->addWidget(toolBar);

    B_Sair = speedButton(toolBar, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                         PreviewIcon::Close, QRect(0, 2, 65, 50));
    B_Imprime = speedButton(toolBar, "B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                            PreviewIcon::Print, QRect(65, 2, 65, 50));
    auto *divider = new QFrame(toolBar);
    divider->setObjectName(QStringLiteral("ToolButton7"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setGeometry(130, 6, 8, 42);

    QFrame *panel4 = panel(toolBar, "Panel4", QRect(138, 3, 543, 50), false);

    // Liberation Sans is wider than the face the layout was drawn for: the
    // page box and the zoom list are 10 and 12 pixels wider, so "1.000" and
    // "Largura da Página" show whole.
    QFrame *paging = panel(panel4, "Panel2", QRect(0, 0, 165, 49), true);
    setNavy(label(paging, "Label2", QStringLiteral("Paginação"), QPoint(58, 2)));
    QToolButton *first = speedButton(paging, "SpeedButton3", QString(), QStringLiteral("Primeira página"),
                                     PreviewIcon::First, QRect(7, 20, 25, 25));
    QToolButton *prior = speedButton(paging, "SpeedButton4", QString(), QStringLiteral("Página anterior"),
                                     PreviewIcon::Prior, QRect(34, 20, 25, 25));
    NumEdit1 = new TNumEdit(paging);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setGeometry(61, 19, 44, 24);
    NumEdit1->setAlignment(TNumEdit::taCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    QFont pageFont = windowFont(true);
    pageFont.setPixelSize(13);
    NumEdit1->setFont(pageFont);
    NumEdit1->setValue(1);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAccessibleName(QStringLiteral("Ir para a página"));
    QToolButton *next = speedButton(paging, "SpeedButton5", QString(), QStringLiteral("Próxima página"),
                                    PreviewIcon::Next, QRect(108, 20, 25, 25));
    QToolButton *last = speedButton(paging, "SpeedButton6", QString(), QStringLiteral("Última página"),
                                    PreviewIcon::Last, QRect(135, 20, 25, 25));

    QFrame *zoom = panel(panel4, "Panel3", QRect(168, 0, 150, 49), true);
    setNavy(label(zoom, "Label3", QStringLiteral("Zoom"), QPoint(57, 3)));
    AdrockComboBox1 = new QComboBox(zoom);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setGeometry(7, 21, 136, 21);
    AdrockComboBox1->setEditable(false);
    for (const ZoomItem &z : kZoomItems)
        AdrockComboBox1->addItem(QString::fromUtf8(z.text));
    AdrockComboBox1->setMaxVisibleItems(int(std::size(kZoomItems)));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    AdrockComboBox1->setAccessibleName(QStringLiteral("Zoom"));

    B_Exporta = speedButton(panel4, "B_Exporta", QStringLiteral("&Exportar"),
                            QStringLiteral("Exportar o relatório em PDF ou planilha"), PreviewIcon::Export,
                            QRect(324, 0, 65, 50));

    ppViewer1 = new rpt::ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFocusPolicy(Qt::NoFocus);
    ppViewer1->surroundColor = palette().color(QPalette::Dark);
    ppViewer1->pageColor = palette().color(QPalette::Base);
    ppViewer1->deadSpace = 30;
    ppViewer1->setZoomSetting(rpt::ReportViewer::PageWidth);
    ppViewer1->setAccessibleName(QStringLiteral("Página do relatório"));
    ppViewer1->viewport()->installEventFilter(this);
    layout->addWidget(ppViewer1, 1);

    auto *status = new QFrame(this);
    status->setObjectName(QStringLiteral("Panel1"));
    status->setFixedHeight(15);
    layout->addWidget(status);
    L_Status = label(status, "L_Status", QStringLiteral("..."), QPoint(11, 2));
    L_Status->setFont(windowFont(true));
    QPalette black = L_Status->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    L_Status->setPalette(black);
    L_Status->setAccessibleName(QStringLiteral("Situação"));
    L_Status->setFixedWidth(4000); // grows with the window; the panel clips it
    // The data note sits on top of the status label's far end, in the
    // panel's own layout so it follows the window's right edge.
    L_DataNote = new QLabel(status);
    L_DataNote->setObjectName(QStringLiteral("L_DataNote"));
    L_DataNote->setFont(windowFont(true));
    L_DataNote->setPalette(black);
    L_DataNote->setAutoFillBackground(true);
    L_DataNote->setAccessibleName(QStringLiteral("Dados do relatório"));
    L_DataNote->hide();
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 11, 0);
    statusLayout->addStretch();
    statusLayout->addWidget(L_DataNote);

    setTabOrder(NumEdit1, AdrockComboBox1);

    connect(B_Sair, &QToolButton::clicked, this, &TCF_Preview7::B_SairClick);
    connect(B_Imprime, &QToolButton::clicked, this, &TCF_Preview7::B_ImprimeClick);
    connect(B_Exporta, &QToolButton::clicked, this, &TCF_Preview7::B_ExportaClick);
    connect(first, &QToolButton::clicked, ppViewer1, &rpt::ReportViewer::firstPage);
    connect(prior, &QToolButton::clicked, ppViewer1, &rpt::ReportViewer::priorPage);
    connect(next, &QToolButton::clicked, ppViewer1, &rpt::ReportViewer::nextPage);
    connect(last, &QToolButton::clicked, ppViewer1, &rpt::ReportViewer::lastPage);
    connect(NumEdit1, &TNumEdit::OnEnter, this, &TCF_Preview7::NumEdit1Enter);
    connect(NumEdit1, &TNumEdit::OnExit, this, &TCF_Preview7::NumEdit1Exit);
    NumEdit1->OnKeyDown = [this](TNumEdit *, int &key, Qt::KeyboardModifiers shift) { NumEdit1KeyDown(key, shift); };
    connect(ppViewer1, &rpt::ReportViewer::pageChanged, this, &TCF_Preview7::ppViewer1PageChange);
    connect(ppViewer1, &rpt::ReportViewer::statusChanged, this, &TCF_Preview7::ppViewer1StatusChange);
    connect(AdrockComboBox1, &QComboBox::activated, this, &TCF_Preview7::AdrockComboBox1Change);

    // Normal size: a 941 x 658 client area; it opens maximised.
    resize(941, 658);
}

void TCF_Preview7::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, const QString &caption, const QKeySequence &key, auto slot) {
        QAction *a = PopupMenu1->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // The window's own: the keys work wherever the focus is in it.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item("Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { B_Imprime->click(); });
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    item("Irparapgina1", QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G),
         [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    item("Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z),
         [this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); });
    item("Localizar1", QStringLiteral("Localizar ..."), QKeySequence(Qt::CTRL | Qt::Key_F),
         [this] { Localizar1Click(); });
    item("LocalizarProxima1", QStringLiteral("Localizar próxima"), QKeySequence(Qt::Key_F3),
         [this] { LocalizarProxima1Click(); });
    item("Exportar1", QStringLiteral("Exportar ..."), QKeySequence(Qt::CTRL | Qt::Key_E),
         [this] { B_Exporta->click(); });
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N3"));
    item("Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape), [this] { B_Sair->click(); });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(mapToGlobal(pos)); });
    // The edits would take some of these keys for themselves (Ctrl+Z undoes,
    // Ctrl+E moves to the end): the menu's keys win.
    NumEdit1->installEventFilter(this);
    AdrockComboBox1->installEventFilter(this);
}

void TCF_Preview7::Execute(rpt::Report &report)
{
    ppViewer1->setReport(&report);
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TCF_Preview7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TCF_Preview7::FormShow()
{
    Executed = false;
    m_generationPending = false; // a showing closed before its run
    AdrockComboBox1->setCurrentIndex(0);
    ppViewer1->setZoomSetting(rpt::ReportViewer::PageWidth);
    // The report is generated when the page box first gets the focus; a
    // window that is never activated (no window manager) gets no focus, so
    // the report is generated after the first events all the same. Either
    // way exactly once per showing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                NumEdit1Enter();
        },
        Qt::QueuedConnection);
}

void TCF_Preview7::message(MessageKind kind, const QString &title, const QString &text)
{
    showMessage(this, kind, title, text);
    activateWindow();
}

int TCF_Preview7::runDialog(QDialog &dialog)
{
    const int result = dialog.exec();
    activateWindow();
    return result;
}

void TCF_Preview7::NumEdit1Enter()
{
    if (Executed)
        return;
    // Set first: a message box during generation takes the focus away and
    // gives it back, which must not start another run.
    Executed = true;
    // The window shows at once, then the pages come in: the run starts
    // after the viewer's first paint (or a moment later for a window that
    // is never exposed), and page 1 shows while the rest is laid out.
    m_generationPending = true;
    QTimer::singleShot(300, this, &TCF_Preview7::generate);
    if (windowHandle() && windowHandle()->isExposed())
        QMetaObject::invokeMethod(this, &TCF_Preview7::generate, Qt::QueuedConnection);
}

void TCF_Preview7::generate()
{
    if (!m_generationPending || !isVisible())
        return;
    m_generationPending = false;
    m_findText.clear();
    m_hits.clear();
    m_hit = -1;
    ppViewer1->setHighlights(0, {});
    m_generating = true;
    m_statusPainted.start();
    const bool ok = ppViewer1->printToDevices();
    m_generating = false;
    NumEdit1->setValue(ppViewer1->absolutePageNo());
    if (!ok)
        message(MessageKind::Error, windowTitle(), ppViewer1->errorString());
}

void TCF_Preview7::NumEdit1Exit()
{
    const double value = NumEdit1->Value();
    const int shown = ppViewer1->absolutePageNo();
    if (!std::isfinite(value) || value != std::trunc(value) || value < INT_MIN || value > INT_MAX) {
        const QString text = NumEdit1->text();
        // The box shows the page shown again before the message takes the
        // focus (and this handler runs again on the way out).
        NumEdit1->setValue(shown);
        message(MessageKind::Warning, windowTitle(),
                QStringLiteral("ATENÇÃO! \"%1\" não é um número de página válido.").arg(text));
        return;
    }
    const int page = int(value);
    ppViewer1->gotoPage(page);
    // A page outside the report: the viewer stays, the box says where.
    if (ppViewer1->absolutePageNo() != page)
        NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TCF_Preview7::NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    QScrollBar *v = ppViewer1->verticalScrollBar();
    QScrollBar *h = ppViewer1->horizontalScrollBar();
    // The vertical range already excludes the client height.
    auto bottom = [v] { return v->maximum(); };
    const bool ctrlAlone =
        (shift & ~Qt::KeypadModifier) == Qt::ControlModifier && QGuiApplication::mouseButtons() == Qt::NoButton;
    const int page = ppViewer1->absolutePageNo();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit();
        break;
    case Qt::Key_PageUp:
        if (v->value() != 0) {
            v->setValue(v->value() - 10 * v->singleStep());
        } else {
            ppViewer1->priorPage();
            // At the first page there is no prior page to show from its bottom.
            if (ppViewer1->absolutePageNo() != page)
                v->setValue(bottom());
        }
        break;
    case Qt::Key_PageDown:
        if (v->value() == bottom()) {
            ppViewer1->nextPage();
            if (ppViewer1->absolutePageNo() != page)
                v->setValue(0);
        } else {
            v->setValue(v->value() + 10 * v->singleStep());
        }
        break;
    case Qt::Key_End:
        if (ctrlAlone)
            ppViewer1->lastPage();
        else
            v->setValue(bottom());
        break;
    case Qt::Key_Home:
        if (ctrlAlone)
            ppViewer1->firstPage();
        else
            v->setValue(0);
        break;
    case Qt::Key_Left:
        h->setValue(h->value() - h->singleStep());
        break;
    case Qt::Key_Up:
        v->setValue(v->value() - v->singleStep());
        break;
    case Qt::Key_Right:
        h->setValue(h->value() + h->singleStep());
        break;
    case Qt::Key_Down:
        v->setValue(v->value() + v->singleStep());
        break;
    default:
        break;
    }
}

void TCF_Preview7::setDataNote(const QString &note)
{
    L_DataNote->setText(note);
    L_DataNote->setVisible(!note.isEmpty());
}

void TCF_Preview7::ppViewer1PageChange()
{
    NumEdit1->setValue(ppViewer1->absolutePageNo());
    markHits();
    if (m_generating) {
        // The first page shows while the rest are still being laid out.
        ppViewer1->viewport()->repaint();
        NumEdit1->repaint();
    }
}

void TCF_Preview7::ppViewer1StatusChange(const QString &status)
{
    L_Status->setText(status);
    if (m_generating && m_statusPainted.elapsed() >= 100) {
        L_Status->repaint();
        m_statusPainted.restart();
    }
}

void TCF_Preview7::AdrockComboBox1Change()
{
    const QString chosen = AdrockComboBox1->currentText();
    for (const ZoomItem &z : kZoomItems) {
        if (chosen != QString::fromUtf8(z.text))
            continue;
        if (z.setting == rpt::ReportViewer::Percentage)
            ppViewer1->setZoomPercentage(z.percent);
        else
            ppViewer1->setZoomSetting(z.setting);
        break;
    }
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::B_ImprimeClick()
{
    QString error;
    const bool printed = ppViewer1->print(&error);
    activateWindow();
    if (!printed && !error.isEmpty())
        message(MessageKind::Warning, QStringLiteral("Imprimir"), QStringLiteral("ATENÇÃO! %1").arg(error));
}

void TCF_Preview7::B_SairClick() { close(); }

void TCF_Preview7::B_ExportaClick()
{
    if (ppViewer1->pageCount() == 0 || !ppViewer1->report()) {
        message(MessageKind::Warning, QStringLiteral("Exportar"),
                QStringLiteral("ATENÇÃO! Não há relatório gerado para exportar."));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Exportar relatório"));
    dialog.setObjectName(QStringLiteral("dlgExportar"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kPdfFilter, kXlsxFilter});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(ppViewer1->report()->jobName + QStringLiteral(".pdf"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        const bool xlsx = filter == kXlsxFilter;
        dialog.setDefaultSuffix(xlsx ? QStringLiteral("xlsx") : QStringLiteral("pdf"));
        // The proposed name follows the chosen kind.
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo info(chosen.first());
            if (!info.isDir())
                dialog.selectFile(info.completeBaseName() + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".pdf")));
        }
    });
    if (runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().first();
    const bool spreadsheet = fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
                             || (!fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                                 && dialog.selectedNameFilter() == kXlsxFilter);
    exportTo(fileName, spreadsheet);
}

void TCF_Preview7::exportTo(const QString &fileName, bool spreadsheet)
{
    L_Status->setText(QStringLiteral("Exportando..."));
    L_Status->repaint();
    QString error;
    bool ok = false;
    if (spreadsheet) {
        // Staged, checked and put in place as every output file is.
        ok = files::writeWhole(
            fileName,
            [this](files::StagedFile &file, QString *why) { return rpt::exportXlsx(*ppViewer1->report(), file, why); },
            &error);
    } else {
        // The pages already on screen, through the PDF device (staged and
        // checked by the engine's file target).
        rpt::PrintSettings pdf;
        pdf.target = rpt::PrintSettings::PdfFile;
        pdf.fileName = fileName;
        const rpt::ScreenDevice &screen = ppViewer1->screenDevice();
        ok = rpt::printPages(screen.pages(), screen.setup(), pdf, &error);
    }
    if (ok) {
        L_Status->setText(QStringLiteral("Relatório exportado para %1").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    L_Status->setText(error);
    message(MessageKind::Warning, QStringLiteral("Exportar"), QStringLiteral("ATENÇÃO! %1").arg(error));
}

void TCF_Preview7::Localizar1Click()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgLocalizar"));
    dialog.setWindowTitle(QStringLiteral("Localizar"));
    dialog.setLabelText(QStringLiteral("Texto a localizar:"));
    dialog.setTextValue(m_findText);
    if (runDialog(dialog) != QDialog::Accepted || dialog.textValue().isEmpty())
        return;
    find(dialog.textValue());
}

void TCF_Preview7::LocalizarProxima1Click()
{
    if (m_findText.isEmpty()) {
        Localizar1Click();
        return;
    }
    if (m_hits.empty()) {
        beep();
        return;
    }
    showHit((m_hit + 1) % int(m_hits.size()));
}

void TCF_Preview7::find(const QString &text)
{
    m_findText = text;
    m_hits = rpt::findText(ppViewer1->screenDevice().pages(), text);
    m_hit = -1;
    if (m_hits.empty()) {
        markHits();
        L_Status->setText(QStringLiteral("\"%1\" não encontrado.").arg(text));
        beep();
        return;
    }
    showHit(0);
}

void TCF_Preview7::showHit(int index)
{
    m_hit = index;
    const rpt::TextHit &hit = m_hits[size_t(index)];
    ppViewer1->gotoPage(hit.page);
    markHits();
    ppViewer1->ensureVisibleMm(hit.boxMm);
    L_Status->setText(QStringLiteral("%1 de %2: \"%3\"").arg(index + 1).arg(m_hits.size()).arg(m_findText));
}

void TCF_Preview7::markHits()
{
    const int page = ppViewer1->absolutePageNo();
    std::vector<QRectF> boxes;
    int current = -1;
    for (size_t i = 0; i < m_hits.size(); ++i) {
        if (m_hits[i].page != page)
            continue;
        if (int(i) == m_hit)
            current = int(boxes.size());
        boxes.push_back(m_hits[i].boxMm);
    }
    ppViewer1->setHighlights(page, boxes, current);
}

void TCF_Preview7::zoomStep(bool in, QPointF anchor)
{
    const double now = ppViewer1->effectivePercentage();
    int target = in ? kWheelSteps[std::size(kWheelSteps) - 1] : kWheelSteps[0];
    if (in) {
        for (int step : kWheelSteps)
            if (step > now + 0.5) {
                target = step;
                break;
            }
    } else {
        for (int step : kWheelSteps)
            if (step < now - 0.5)
                target = step;
    }
    ppViewer1->setZoomPercentageAt(target, anchor);
    showZoomItem(target);
    L_Status->setText(QStringLiteral("Zoom: %1%").arg(target));
}

void TCF_Preview7::showZoomItem(int percent)
{
    const int index = AdrockComboBox1->findText(QStringLiteral("%1%").arg(percent));
    AdrockComboBox1->setCurrentIndex(index);
}

bool TCF_Preview7::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction *a : PopupMenu1->actions()) {
            if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    } else if (event->type() == QEvent::Paint && watched == ppViewer1->viewport() && m_generationPending) {
        QMetaObject::invokeMethod(this, &TCF_Preview7::generate, Qt::QueuedConnection);
    } else if (event->type() == QEvent::Wheel && watched == ppViewer1->viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A notch is 120; touchpads send finer steps, which add up.
            m_wheelDelta += wheel->angleDelta().y();
            while (qAbs(m_wheelDelta) >= 120) {
                zoomStep(m_wheelDelta > 0, wheel->position());
                m_wheelDelta -= m_wheelDelta > 0 ? 120 : -120;
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace recall::ui
