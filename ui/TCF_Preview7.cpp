/*
 * Drives a preview window around an rpt::ReportViewer: paging, zoom, search, printing and export.
 * Execute hands over the report and runs the window modally; on showing, FormShow resets the
 * state, NumEdit1Enter schedules one run and generate() performs it. The viewer's signals bring
 * page, page count and status back to the controls. The search state (m_hits, m_hit, m_findText,
 * m_findOptions) is filled by findStep and shared with showHit and markHits. Choices are read from
 * PreviewChoices when needed and kept after printing, after exporting and on closing.
 */
#include "ui/TCF_Preview7.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <memory>
#include <climits>
#include <cmath>

#include <reportengine/Devices.h>
#include <reportengine/Print.h>
#include <reportengine/Report.h>
#include <reportengine/Viewer.h>
#include <reportengine/XlsxExport.h>

#include "files/Inputs.h"
#include "ui/PreviewChoices.h"
#include "ui/Messages.h"
#include "ui/PreviewIcons.h"
#include "ui/TNumEdit.h"
#include "ui/WindowFonts.h"

namespace recall::ui {

namespace {

// The zoom list: item texts and the zoom each sets (0: a setting).
struct ZoomItem {
    // UTF-8 text, both shown in the list and compared with the chosen entry, so two items must not
    // share a text.
    const char *text;
    // Read only when the setting is Percentage.
    int percent;
    rpt::ReportViewer::ZoomSetting setting;
};

// The order matters: FormShow selects index 0 for page width and 1 for the whole page. Percentages
// are found by their text, so 100 selects "100%" and not "Tamanho Normal", although both set the
// same zoom.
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

// The normal size of the window's client area, when it fits the screen.
const QSize kNormalSize(941, 658);

// The export dialog's selected filter is compared with these two texts to tell the formats apart.
const QString kPdfFilter = QStringLiteral("Documento PDF (*.pdf)");
const QString kXlsxFilter = QStringLiteral("Planilha Excel (*.xlsx)");

// Sets both roles because labels draw their text with WindowText and buttons with ButtonText.
void setNavy(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, navyColor());
    pal.setColor(QPalette::ButtonText, navyColor());
    w->setPalette(pal);
}

// The caption decides the form: with one, the text stands under a 24-pixel icon; without one, a
// 20-pixel icon stands alone and the hint serves as its accessible name.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption, const QString &hint,
                         PreviewIcon icon, const QRect &geometry)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setIcon(previewIcon(icon));
    b->setAutoRaise(true); // flat
    // A click leaves the focus where it is, so using a button does not by itself make the page box
    // lose it and run its exit check.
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
        // Removes the mnemonic mark, so "&Sair" is announced as "Sair".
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
    // Sized at once because title() reads the width right after this call.
    l->adjustSize();
    return l;
}

// A group's title, centred over the group in whatever font it is drawn.
QLabel *title(QWidget *group, const char *name, const QString &text, int y)
{
    QLabel *l = label(group, name, text, QPoint(0, y));
    // The group must have its geometry already, as panel() gives it. In a group 211 wide, a label
    // 61 wide starts at x = 75.
    l->move((group->width() - l->width()) / 2, y);
    return l;
}

// Keys in Portuguese, as the module's settings.
const QString kZoomKey = QStringLiteral("zoom");
// These names are stored in the user's file; if one is renamed, the value kept under the old name
// is no longer read and the fallback applies.
const QString kGeometryKey = QStringLiteral("janela/geometria");
const QString kMaximizedKey = QStringLiteral("janela/maximizada");
const QString kExportFolderKey = QStringLiteral("exportar/pasta");
const QString kPrintTargetKey = QStringLiteral("imprimir/destino");
const QString kPrinterKey = QStringLiteral("imprimir/impressora");
const QString kPrintFolderKey = QStringLiteral("imprimir/pasta");

// A folder remembered, while it still exists; else where files are proposed.
QString rememberedFolder(const PreviewChoices &choices, const QString &key)
{
    const QString folder = choices.value(key).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : rpt::PrintSettings::defaultFolder();
}

} // namespace

TCF_Preview7::TCF_Preview7(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CF_Preview7"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setFont(windowFont());
    // Comes before buildMenu, which installs event filters on the page box and zoom list and
    // refers to the viewer and buttons created here.
    buildWindow();
    buildMenu();
}

TCF_Preview7::~TCF_Preview7() = default;

// Stacks the tool bar, its edge, the viewer, the find bar and the status panel in one vertical
// layout where the viewer alone stretches. The tool bar's own controls stand at fixed pixel
// rectangles, so widening one means moving its neighbours by hand.
void TCF_Preview7::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolBar = new QFrame(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setFixedHeight(55);
    layout->addWidget(toolBar);
    // The tool bar's bottom edge. A line of its own, not a style sheet: a
    // style sheet gives every control below it the application's font.
    auto *edge = new QFrame(this);
    edge->setObjectName(QStringLiteral("ToolBar1Edge"));
    edge->setFrameShape(QFrame::HLine);
    edge->setFrameShadow(QFrame::Sunken);
    layout->addWidget(edge);

    m_closeButton = speedButton(toolBar, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                                PreviewIcon::Close, QRect(0, 2, 65, 50));
    m_printButton = speedButton(toolBar, "B_Imprime", QStringLiteral("&Imprime"),
                                QStringLiteral("Imprimir o relatório"), PreviewIcon::Print, QRect(65, 2, 65, 50));
    auto *divider = new QFrame(toolBar);
    divider->setObjectName(QStringLiteral("ToolButton7"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setGeometry(130, 6, 8, 42);

    QFrame *panel4 = panel(toolBar, "Panel4", QRect(138, 3, 543, 50), false);

    // Liberation Sans is wider than the face the layout was drawn for: the
    // page box and the zoom list are 10 and 12 pixels wider, so "1.000" and
    // "Largura da Página" show whole. The page count ("de 1.200") stands
    // between the page box and the next-page button.
    QFrame *paging = panel(panel4, "Panel2", QRect(0, 0, 211, 49), true);
    setNavy(title(paging, "Label2", QStringLiteral("Paginação"), 2));
    QToolButton *first = speedButton(paging, "SpeedButton3", QString(), QStringLiteral("Primeira página"),
                                     PreviewIcon::First, QRect(7, 20, 25, 25));
    QToolButton *prior = speedButton(paging, "SpeedButton4", QString(), QStringLiteral("Página anterior"),
                                     PreviewIcon::Prior, QRect(34, 20, 25, 25));
    m_pageBox = new TNumEdit(paging);
    m_pageBox->setObjectName(QStringLiteral("NumEdit1"));
    m_pageBox->setGeometry(61, 19, 44, 24);
    m_pageBox->setAlignment(TNumEdit::taCenter);
    m_pageBox->setDecimals(0);
    m_pageBox->setShowSeparator(true);
    QFont pageFont = windowFont(true);
    pageFont.setPixelSize(13);
    m_pageBox->setFont(pageFont);
    m_pageBox->setValue(1);
    m_pageBox->setToolTip(QStringLiteral("Ir para a página ..."));
    m_pageBox->setAccessibleName(QStringLiteral("Ir para a página"));
    m_pageCount = label(paging, "lblTotalPaginas", QString(), QPoint(108, 23));
    m_pageCount->setFixedWidth(44);
    QToolButton *next = speedButton(paging, "SpeedButton5", QString(), QStringLiteral("Próxima página"),
                                    PreviewIcon::Next, QRect(154, 20, 25, 25));
    QToolButton *last = speedButton(paging, "SpeedButton6", QString(), QStringLiteral("Última página"),
                                    PreviewIcon::Last, QRect(181, 20, 25, 25));

    QFrame *zoom = panel(panel4, "Panel3", QRect(214, 0, 150, 49), true);
    setNavy(title(zoom, "Label3", QStringLiteral("Zoom"), 3));
    m_zoomBox = new QComboBox(zoom);
    m_zoomBox->setObjectName(QStringLiteral("AdrockComboBox1"));
    m_zoomBox->setGeometry(7, 21, 136, 21);
    m_zoomBox->setEditable(false);
    for (const ZoomItem &z : kZoomItems)
        m_zoomBox->addItem(QString::fromUtf8(z.text));
    m_zoomBox->setMaxVisibleItems(int(std::size(kZoomItems)));
    m_zoomBox->setToolTip(QStringLiteral("Zoom"));
    m_zoomBox->setAccessibleName(QStringLiteral("Zoom"));

    m_exportButton = speedButton(panel4, "B_Exporta", QStringLiteral("&Exportar"),
                                 QStringLiteral("Exportar o relatório em PDF ou planilha"), PreviewIcon::Export,
                                 QRect(368, 0, 62, 50));
    m_findButton = speedButton(panel4, "B_Localiza", QStringLiteral("&Localizar"),
                               QStringLiteral("Localizar um texto no relatório (Ctrl+F)"), PreviewIcon::Find,
                               QRect(430, 0, 62, 50));

    m_viewer = new rpt::ReportViewer(this);
    m_viewer->setObjectName(QStringLiteral("ppViewer1"));
    // The viewer takes no focus; the scrolling keys reach it through the page box's OnKeyDown and
    // NumEdit1KeyDown.
    m_viewer->setFocusPolicy(Qt::NoFocus);
    m_viewer->surroundColor = palette().color(QPalette::Dark);
    m_viewer->pageColor = palette().color(QPalette::Base);
    m_viewer->deadSpace = 30;
    m_viewer->setZoomSetting(rpt::ReportViewer::PageWidth);
    m_viewer->setAccessibleName(QStringLiteral("Página do relatório"));
    // Paint, wheel and double-click events arrive at the viewport and not at the viewer itself, so
    // the filter has to sit there.
    m_viewer->viewport()->installEventFilter(this);
    layout->addWidget(m_viewer, 1);

    // Creates m_findBar, so it has to run before the bar is added to the layout.
    buildFindBar();
    layout->addWidget(m_findBar);

    auto *status = new QFrame(this);
    status->setObjectName(QStringLiteral("Panel1"));
    status->setFixedHeight(15);
    layout->addWidget(status);
    m_status = label(status, "L_Status", QStringLiteral("..."), QPoint(11, 2));
    m_status->setFont(windowFont(true));
    QPalette black = m_status->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_status->setPalette(black);
    // No accessible name of its own: a screen reader reads the text itself.
    m_status->setAccessibleDescription(QStringLiteral("Situação"));
    m_status->setFixedWidth(4000); // grows with the window; the panel clips it
    // The data note sits on top of the status label's far end, in the
    // panel's own layout so it follows the window's right edge.
    m_dataNote = new QLabel(status);
    m_dataNote->setObjectName(QStringLiteral("L_DataNote"));
    m_dataNote->setFont(windowFont(true));
    m_dataNote->setPalette(black);
    m_dataNote->setAutoFillBackground(true);
    m_dataNote->setAccessibleName(QStringLiteral("Dados do relatório"));
    m_dataNote->hide();
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 11, 0);
    statusLayout->addStretch();
    statusLayout->addWidget(m_dataNote);

    setTabOrder(m_pageBox, m_zoomBox);

    connect(m_closeButton, &QToolButton::clicked, this, &TCF_Preview7::B_SairClick);
    connect(m_printButton, &QToolButton::clicked, this, &TCF_Preview7::B_ImprimeClick);
    connect(m_exportButton, &QToolButton::clicked, this, &TCF_Preview7::B_ExportaClick);
    connect(m_findButton, &QToolButton::clicked, this, &TCF_Preview7::Localizar1Click);
    connect(first, &QToolButton::clicked, m_viewer, &rpt::ReportViewer::firstPage);
    connect(prior, &QToolButton::clicked, m_viewer, &rpt::ReportViewer::priorPage);
    connect(next, &QToolButton::clicked, m_viewer, &rpt::ReportViewer::nextPage);
    connect(last, &QToolButton::clicked, m_viewer, &rpt::ReportViewer::lastPage);
    connect(m_pageBox, &TNumEdit::OnEnter, this, &TCF_Preview7::NumEdit1Enter);
    connect(m_pageBox, &TNumEdit::OnExit, this, &TCF_Preview7::NumEdit1Exit);
    // The handler gets the key by value, so the reference the box passed in stays unchanged.
    m_pageBox->OnKeyDown = [this](TNumEdit *, int &key, Qt::KeyboardModifiers shift) { NumEdit1KeyDown(key, shift); };
    connect(m_viewer, &rpt::ReportViewer::pageChanged, this, &TCF_Preview7::ppViewer1PageChange);
    connect(m_viewer, &rpt::ReportViewer::statusChanged, this, &TCF_Preview7::ppViewer1StatusChange);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so showZoomItem
    // and FormShow can move the selection without setting the zoom again.
    connect(m_zoomBox, &QComboBox::activated, this, &TCF_Preview7::AdrockComboBox1Change);

    // Normal size: a 941 x 658 client area; it opens maximised.
    resize(kNormalSize);
}

// The controls live in m_findLine, which is in no layout of the bar; eventFilter gives it its
// geometry whenever the bar is resized. The bar starts hidden and is opened by Localizar1Click or
// by a step through the hits.
void TCF_Preview7::buildFindBar()
{
    m_findBar = new QFrame(this);
    m_findBar->setObjectName(QStringLiteral("pnlLocalizar"));
    // The bar's controls keep their size in a line of their own; the bar
    // never widens the window past the screen: in a narrow window the line
    // is cut at the right.
    m_findLine = new QWidget(m_findBar);
    QWidget *line = m_findLine;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(6);
    QLabel *caption = label(line, "lblLocalizar", QStringLiteral("Localizar:"), QPoint());
    m_findBox = new QLineEdit(line);
    m_findBox->setObjectName(QStringLiteral("edtLocalizar"));
    m_findBox->setAccessibleName(QStringLiteral("Texto a localizar"));
    m_findBox->setToolTip(QStringLiteral("Enter: próxima; Shift+Enter: anterior; Esc: fechar"));
    m_findBox->setFixedWidth(220);
    caption->setBuddy(m_findBox);
    auto stepButton = [line](const char *name, const QString &hint, PreviewIcon icon) {
        auto *b = new QToolButton(line);
        b->setObjectName(QLatin1String(name));
        b->setIcon(previewIcon(icon));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        return b;
    };
    QToolButton *prior = stepButton("btnLocalizarAnterior", QStringLiteral("Anterior (Shift+F3)"), PreviewIcon::Prior);
    QToolButton *next = stepButton("btnLocalizarProxima", QStringLiteral("Próxima (F3)"), PreviewIcon::Next);
    m_findCount = label(line, "lblLocalizados", QString(), QPoint());
    m_findCount->setMinimumWidth(110);
    m_matchCaseBox = new QCheckBox(QStringLiteral("Diferenciar &maiúsculas"), line);
    m_matchCaseBox->setObjectName(QStringLiteral("chkMaiusculas"));
    m_matchCaseBox->setAccessibleName(QStringLiteral("Diferenciar maiúsculas"));
    m_wholeWordsBox = new QCheckBox(QStringLiteral("Palavra i&nteira"), line);
    m_wholeWordsBox->setObjectName(QStringLiteral("chkInteiras"));
    m_wholeWordsBox->setAccessibleName(QStringLiteral("Palavra inteira"));
    m_wholeWordsBox->setToolTip(QStringLiteral("Só a palavra ou o número inteiro: \"03\" não acha 3.031,50"));
    QToolButton *close = stepButton("btnFecharLocalizar", QStringLiteral("Fechar a busca (Esc)"), PreviewIcon::Close);
    row->addWidget(caption);
    row->addWidget(m_findBox);
    row->addWidget(prior);
    row->addWidget(next);
    row->addWidget(m_findCount);
    row->addWidget(m_matchCaseBox);
    row->addWidget(m_wholeWordsBox);
    row->addStretch();
    row->addWidget(close);
    m_findBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height is taken from the line's size hint, so it must be read after the controls have
    // been added to the row.
    m_findBar->setFixedHeight(line->sizeHint().height());
    m_findBar->installEventFilter(this);
    m_findBar->hide();

    // Step 0 with asked false means a quiet search: typing or switching an option looks again from
    // the page shown and does not beep on a miss.
    connect(m_findBox, &QLineEdit::textEdited, this, [this] { findStep(0, false); });
    connect(m_matchCaseBox, &QCheckBox::toggled, this, [this] { findStep(0, false); });
    connect(m_wholeWordsBox, &QCheckBox::toggled, this, [this] { findStep(0, false); });
    connect(prior, &QToolButton::clicked, this, &TCF_Preview7::LocalizarAnterior1Click);
    connect(next, &QToolButton::clicked, this, &TCF_Preview7::LocalizarProxima1Click);
    connect(close, &QToolButton::clicked, this, &TCF_Preview7::closeFindBar);
    m_findBox->installEventFilter(this);
}

// Creates the context menu and the window's shortcuts together: each item made by the helper is
// one action that serves both. The entry for a report row is set up separately and gets its text
// each time the menu opens.
void TCF_Preview7::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, const QString &caption, const QKeySequence &key, auto slot) {
        QAction *a = m_menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // The window's own: the keys work wherever the focus is in it.
        a->setShortcutContext(Qt::WindowShortcut);
        // The action belongs to the window as well as to the menu, since a context menu that is
        // not open would not make its shortcuts work in the window.
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Goes through the button, so the menu follows the same path as a click and does nothing while
    // the button is disabled.
    item("Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { m_printButton->click(); });
    m_menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    item("Irparapgina1", QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G),
         [this] { m_pageBox->setFocus(Qt::ShortcutFocusReason); });
    item("Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z),
         [this] { m_zoomBox->setFocus(Qt::ShortcutFocusReason); });
    // setShortcuts replaces the single key given to the helper. Ctrl+= is included because on many
    // keyboards plus is the shifted form of that key.
    item("AumentarZoom1", QStringLiteral("Aumentar o zoom"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
         [this] { zoomStepAtCentre(true); })
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    item("DiminuirZoom1", QStringLiteral("Diminuir o zoom"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
         [this] { zoomStepAtCentre(false); });
    item("TamanhoReal1", QStringLiteral("Tamanho real"), QKeySequence(Qt::CTRL | Qt::Key_0),
         [this] { setPercentage(100); });
    item("Localizar1", QStringLiteral("Localizar ..."), QKeySequence(Qt::CTRL | Qt::Key_F),
         [this] { Localizar1Click(); });
    item("LocalizarProxima1", QStringLiteral("Localizar próxima"), QKeySequence(Qt::Key_F3),
         [this] { LocalizarProxima1Click(); });
    item("LocalizarAnterior1", QStringLiteral("Localizar anterior"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
         [this] { LocalizarAnterior1Click(); });
    item("Exportar1", QStringLiteral("Exportar ..."), QKeySequence(Qt::CTRL | Qt::Key_E),
         [this] { m_exportButton->click(); });
    m_menu->addSeparator()->setObjectName(QStringLiteral("N3"));
    item("Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape), [this] { escapePressed(); });

    // First in the menu, shown only over a row the caller names.
    m_rowSeparator = m_menu->insertSeparator(m_menu->actions().value(0));
    m_rowAction = new QAction(m_menu);
    m_rowAction->setObjectName(QStringLiteral("LinhaRelatorio1"));
    m_menu->insertAction(m_rowSeparator, m_rowAction);
    m_rowAction->setVisible(false);
    m_rowSeparator->setVisible(false);
    // Uses the row stored when the menu opened, because the pointer has moved to the menu entry by
    // the time it is clicked.
    connect(m_rowAction, &QAction::triggered, this, [this] {
        if (m_menuRow >= 0)
            emit rowActivated(m_menuRow);
    });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QPoint global = mapToGlobal(pos);
        const QPoint atViewer = m_viewer->viewport()->mapFromGlobal(global);
        // The position arrives in window coordinates and is converted to the viewport's through
        // the screen; a click on the tool bar or status panel gives -1, meaning no row.
        m_menuRow = m_viewer->viewport()->rect().contains(atViewer) ? m_viewer->dataRowAt(atViewer) : -1;
        // The caption is empty when there is no row, when no m_rowCaption is set or when it
        // returns nothing for this row; the entry and its separator are then hidden.
        const QString caption = m_menuRow >= 0 && m_rowCaption ? m_rowCaption(m_menuRow) : QString();
        m_rowAction->setText(caption);
        m_rowAction->setVisible(!caption.isEmpty());
        m_rowSeparator->setVisible(!caption.isEmpty());
        m_menu->popup(global);
    });
    // The edits would take some of these keys for themselves (Ctrl+Z undoes,
    // Ctrl+E moves to the end): the menu's keys win.
    m_pageBox->installEventFilter(this);
    m_zoomBox->installEventFilter(this);
    // The zoom list's drop-down and the menu: Esc closes them, not the window.
    m_zoomBox->view()->installEventFilter(this);
    m_zoomBox->view()->window()->installEventFilter(this);
    m_menu->installEventFilter(this);
}

// The viewer is given the report's address, so the report must live at least until exec() returns.
// The geometry is restored first, so the window opens in its place.
void TCF_Preview7::Execute(rpt::Report &report)
{
    m_viewer->setReport(&report);
    restoreWindow();
    exec();
}

QString TCF_Preview7::settingsFile() { return PreviewChoices::fileName(); }

void TCF_Preview7::restoreWindow()
{
    const PreviewChoices settings;
    // A window without a screen of its own falls back to the primary one.
    QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect room = where->availableGeometry();
    // The designed size is in the window's own pixels: at a larger scale
    // it can outgrow the screen. Room is kept for the title bar and frame.
    const QSize frame(8, 40);
    QRect normal = settings.value(kGeometryKey).toRect();
    const bool kept = normal.isValid();
    if (!kept)
        normal = QRect(QPoint(), kNormalSize);
    // On an 800 x 600 area the limit is 792 x 560, so the normal 941 x 658 is cut to that; on 1920
    // x 1080 it stays whole. The lower bound of 320 x 240 wins over a smaller limit or a tiny kept
    // size.
    normal.setSize(normal.size().boundedTo(room.size() - frame).expandedTo(QSize(320, 240)));
    // Centred at first; where the user left it while that is on the screen.
    if (!kept || !room.contains(normal))
        normal.moveCenter(room.center());
    // Set even when the window is then maximised, since this is the geometry it returns to when
    // restored. Without a kept choice it opens maximised.
    setGeometry(normal);
    if (settings.value(kMaximizedKey, true).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~Qt::WindowMaximized);
}

void TCF_Preview7::saveChoices()
{
    // Starts from the file as it is now and changes only the window and zoom keys. keep() writes
    // the whole file, so the printing and export choices have to be carried along.
    PreviewChoices settings;
    const bool maximized = windowState() & Qt::WindowMaximized;
    settings.setValue(kMaximizedKey, maximized);
    // While maximised, geometry() would give the maximised rectangle, and the normal size would be
    // lost.
    const QRect normal = maximized ? normalGeometry() : geometry();
    if (normal.isValid())
        settings.setValue(kGeometryKey, normal);
    // The two fitting modes are kept as words and a percentage as a number; FormShow tells them
    // apart by whether the value converts to an integer.
    switch (m_viewer->zoomSetting()) {
    case rpt::ReportViewer::PageWidth:
        settings.setValue(kZoomKey, QStringLiteral("largura"));
        break;
    case rpt::ReportViewer::WholePage:
        settings.setValue(kZoomKey, QStringLiteral("inteira"));
        break;
    case rpt::ReportViewer::Percentage:
        settings.setValue(kZoomKey, m_viewer->zoomPercentage());
        break;
    }
    settings.keep(); // refused (a link, an input of the session): not kept
}

void TCF_Preview7::done(int result)
{
    // Saving comes before QDialog::done, which hides the window. A call on a window that is not
    // visible saves nothing.
    if (isVisible())
        saveChoices();
    QDialog::done(result);
}

// Prefers the report's fileBaseName, then its jobName, and falls back to "Relatório" when there is
// no report or nothing remains after trimming.
QString TCF_Preview7::fileBaseName() const
{
    const rpt::Report *report = m_viewer->report();
    QString name = report ? (report->fileBaseName.isEmpty() ? report->jobName : report->fileBaseName) : QString();
    // Characters no file name may hold on some system become "-".
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // Control characters are replaced too. "Recall 12/2024: A" becomes "Recall 12-2024- A".
    for (QChar &c : name)
        if (forbidden.contains(c) || c.unicode() < 32)
            c = QLatin1Char('-');
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Relatório") : name;
}

void TCF_Preview7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window, and must not reset the preview and run the report again.
    if (!event->spontaneous())
        FormShow();
}

// Starts each showing afresh: clearing m_generated allows one new run, and the find bar is closed
// so that no hits of an earlier showing remain.
void TCF_Preview7::FormShow()
{
    m_generated = false;
    m_generationPending = false; // a showing closed before its run
    closeFindBar();
    m_pageCount->clear();
    // The zoom the user left the last preview in; page width at first.
    const QVariant zoom = PreviewChoices().value(kZoomKey);
    bool percent = false;
    // The words "largura" and "inteira" and a missing value fail the conversion; "75" passes and
    // sets 75 percent. Anything else, zero and negative numbers included, ends at page width.
    const int value = zoom.toInt(&percent);
    if (percent && value > 0) {
        m_viewer->setZoomPercentage(value);
        // Shows the percentage read back from the viewer, not the stored number.
        showZoomItem(m_viewer->zoomPercentage());
    } else if (zoom.toString() == QLatin1String("inteira")) {
        m_viewer->setZoomSetting(rpt::ReportViewer::WholePage);
        // Here -1 just drops an extra percentage left in the list by an earlier zoom step; the
        // next line selects the entry.
        showZoomItem(-1);
        m_zoomBox->setCurrentIndex(1);
    } else {
        m_viewer->setZoomSetting(rpt::ReportViewer::PageWidth);
        showZoomItem(-1);
        m_zoomBox->setCurrentIndex(0);
    }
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
    if (m_generated)
        return;
    // Set first: a message box during generation takes the focus away and
    // gives it back, which must not start another run.
    m_generated = true;
    // The window shows at once, then the pages come in: the run starts
    // after the viewer's first paint (or a moment later for a window that
    // is never exposed), and page 1 shows while the rest is laid out.
    m_generationPending = true;
    // Up to three sources ask for the same run: this timer, the queued call below and the
    // viewport's paint in eventFilter. The first to arrive clears m_generationPending, and the
    // others return at once.
    QTimer::singleShot(300, this, &TCF_Preview7::generate);
    if (windowHandle() && windowHandle()->isExposed())
        QMetaObject::invokeMethod(this, &TCF_Preview7::generate, Qt::QueuedConnection);
}

void TCF_Preview7::generate()
{
    // A window closed before its run is turned away here; the flag it leaves set is cleared by the
    // next FormShow.
    if (!m_generationPending || !isVisible())
        return;
    m_generationPending = false;
    // Hits hold page numbers and boxes of the pages about to be replaced. Clearing the text and
    // setting the options to -1, which findStep never computes, forces the next search to look
    // again.
    m_findText.clear();
    m_findOptions = -1;
    m_hits.clear();
    m_hit = -1;
    m_viewer->setHighlights(0, {});
    // printToDevices keeps control until the run is over, so ordinary repaints would wait. While
    // this flag is set, the page and status handlers repaint their widgets directly.
    m_generating = true;
    m_statusPainted.start();
    const bool ok = m_viewer->printToDevices();
    m_generating = false;
    m_pageBox->setValue(m_viewer->absolutePageNo());
    showPageCount();
    if (!ok)
        message(MessageKind::Error, windowTitle(), m_viewer->errorString());
}

// Runs when the page box loses the focus and, through NumEdit1KeyDown, on Enter. It either moves
// the viewer to the typed page or puts the shown page back in the box.
void TCF_Preview7::NumEdit1Exit()
{
    const double value = m_pageBox->Value();
    const int shown = m_viewer->absolutePageNo();
    // Tests for a finite, whole number within int's range before the cast, because converting a
    // double outside that range to int is undefined. 3 passes, 2.5 is refused.
    if (!std::isfinite(value) || value != std::trunc(value) || value < INT_MIN || value > INT_MAX) {
        // Read before setValue replaces it, so the message can quote what was typed.
        const QString text = m_pageBox->text();
        // The box shows the page shown again before the message takes the
        // focus (and this handler runs again on the way out).
        m_pageBox->setValue(shown);
        message(MessageKind::Warning, windowTitle(),
                QStringLiteral("ATENÇÃO! \"%1\" não é um número de página válido.").arg(text));
        return;
    }
    const int page = int(value);
    m_viewer->gotoPage(page);
    // A page outside the report: the viewer stays, the box says where.
    if (m_viewer->absolutePageNo() != page)
        m_pageBox->setValue(m_viewer->absolutePageNo());
}

// Lets the page box scroll the viewer and turn pages at the edges. Positions past the end need no
// check here, because a scroll bar limits setValue to its range.
void TCF_Preview7::NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    QScrollBar *v = m_viewer->verticalScrollBar();
    QScrollBar *h = m_viewer->horizontalScrollBar();
    // The vertical range already excludes the client height.
    auto bottom = [v] { return v->maximum(); };
    // The keypad modifier is masked out so that Ctrl+End on the numeric pad counts as well. With
    // another modifier added, or a mouse button held, End and Home stay within the page.
    const bool ctrlAlone =
        (shift & ~Qt::KeypadModifier) == Qt::ControlModifier && QGuiApplication::mouseButtons() == Qt::NoButton;
    const int page = m_viewer->absolutePageNo();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit();
        break;
    case Qt::Key_PageUp:
        // Away from the top this scrolls ten single steps; at the top it goes to the prior page
        // and shows that page's bottom, so reading backwards continues without a gap.
        if (v->value() != 0) {
            v->setValue(v->value() - 10 * v->singleStep());
        } else {
            m_viewer->priorPage();
            // At the first page there is no prior page to show from its bottom.
            if (m_viewer->absolutePageNo() != page)
                v->setValue(bottom());
        }
        break;
    case Qt::Key_PageDown:
        // A page that fits the view has a maximum of 0 and is at its bottom from the start, so
        // each press turns the page.
        if (v->value() == bottom()) {
            m_viewer->nextPage();
            if (m_viewer->absolutePageNo() != page)
                v->setValue(0);
        } else {
            v->setValue(v->value() + 10 * v->singleStep());
        }
        break;
    case Qt::Key_End:
        if (ctrlAlone)
            m_viewer->lastPage();
        else
            v->setValue(bottom());
        break;
    case Qt::Key_Home:
        if (ctrlAlone)
            m_viewer->firstPage();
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
    m_dataNote->setText(note);
    m_dataNote->setVisible(!note.isEmpty());
}

void TCF_Preview7::ppViewer1PageChange()
{
    m_pageBox->setValue(m_viewer->absolutePageNo());
    showPageCount();
    // Highlights are given to the viewer for one page at a time, so they are rebuilt for the page
    // now shown.
    markHits();
    if (m_generating) {
        // The first page shows while the rest are still being laid out.
        m_viewer->viewport()->repaint();
        m_pageBox->repaint();
    }
}

void TCF_Preview7::ppViewer1StatusChange(const QString &status)
{
    setStatus(status);
    // Repainting for each status text would slow the run; the timer limits it to once in 100 ms,
    // or about ten times a second.
    if (m_generating && m_statusPainted.elapsed() >= 100) {
        showPageCount();
        m_status->repaint();
        m_pageCount->repaint();
        m_statusPainted.restart();
    }
}

void TCF_Preview7::setStatus(const QString &text) { m_status->setText(text); }

void TCF_Preview7::showPageCount()
{
    const int pages = m_viewer->pageCount();
    // The number is written in the default locale's form, such as "de 1.200" in Brazilian
    // Portuguese; with no pages the label is blank.
    m_pageCount->setText(pages > 0 ? QStringLiteral("de %1").arg(QLocale().toString(pages)) : QString());
    m_pageCount->setAccessibleName(m_pageCount->text());
}

void TCF_Preview7::AdrockComboBox1Change()
{
    const QString chosen = m_zoomBox->currentText();
    // The extra entry that showZoomItem may have appended, such as "125%", matches no item here,
    // so choosing it leaves the zoom as it is.
    for (const ZoomItem &z : kZoomItems) {
        if (chosen != QString::fromUtf8(z.text))
            continue;
        if (z.setting == rpt::ReportViewer::Percentage)
            m_viewer->setZoomPercentage(z.percent);
        else
            m_viewer->setZoomSetting(z.setting);
        // The zoom of an earlier step is no longer in effect.
        if (m_zoomBox->currentIndex() < int(std::size(kZoomItems)))
            showZoomItem(-1);
        break;
    }
    // Returns the focus to the page box, so the scrolling keys work on the report again right
    // after a zoom is chosen.
    m_pageBox->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::B_ImprimeClick()
{
    // The dialog proposes where this user printed last: the printer, or a
    // file named after the report in the last folder.
    PreviewChoices settings;
    rpt::PrintSettings choice;
    const QString target = settings.value(kPrintTargetKey).toString();
    // A missing or unknown kept value means the printer.
    choice.target = target == QLatin1String("pdf")       ? rpt::PrintSettings::PdfFile
                    : target == QLatin1String("arquivo") ? rpt::PrintSettings::ArchiveFile
                                                         : rpt::PrintSettings::Printer;
    choice.printerName = settings.value(kPrinterKey).toString();
    // Printing to a printer also gets a .pdf name proposed.
    const QString extension =
        choice.target == rpt::PrintSettings::ArchiveFile ? QStringLiteral(".raf") : QStringLiteral(".pdf");
    choice.fileName = QDir(rememberedFolder(settings, kPrintFolderKey)).filePath(fileBaseName() + extension);
    QString error;
    // choice goes in as the proposal and is read back below as the user's final settings, so what
    // is kept is the target actually used.
    const bool printed = m_viewer->print(&error, &choice);
    activateWindow();
    if (printed) {
        if (choice.target == rpt::PrintSettings::Printer) {
            settings.setValue(kPrintTargetKey, QStringLiteral("impressora"));
            // An empty printer name leaves the last kept one in place.
            if (!choice.printerName.isEmpty())
                settings.setValue(kPrinterKey, choice.printerName);
        } else {
            settings.setValue(kPrintTargetKey, choice.target == rpt::PrintSettings::PdfFile ? QStringLiteral("pdf")
                                                                                            : QStringLiteral("arquivo"));
            settings.setValue(kPrintFolderKey, QFileInfo(choice.fileName).absolutePath());
            setStatus(QStringLiteral("Relatório impresso em %1")
                          .arg(QDir::toNativeSeparators(QFileInfo(choice.fileName).absoluteFilePath())));
        }
        settings.keep();
    }
    // A false result without an error text passes without a message.
    if (!printed && !error.isEmpty())
        message(MessageKind::Warning, QStringLiteral("Imprimir"), QStringLiteral("ATENÇÃO! %1").arg(error));
}

void TCF_Preview7::B_SairClick() { close(); }

// One Esc undoes one layer: an open list or menu first, then the find bar, and the window last.
void TCF_Preview7::escapePressed()
{
    // eventFilter sets this flag when it sees the Esc that closes a popup. Without the test the
    // same key press could go on to close the find bar or the window.
    if (m_popupClosing)
        return; // the Esc that closed a list or menu
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (m_findBar->isVisible()) {
        closeFindBar();
        return;
    }
    m_closeButton->click();
}

void TCF_Preview7::B_ExportaClick()
{
    // exportTo dereferences the report and needs generated pages, so both are checked before the
    // dialog opens.
    if (m_viewer->pageCount() == 0 || !m_viewer->report()) {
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
    PreviewChoices settings;
    dialog.setDirectory(rememberedFolder(settings, kExportFolderKey));
    dialog.selectFile(fileBaseName() + QStringLiteral(".pdf"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        const bool xlsx = filter == kXlsxFilter;
        dialog.setDefaultSuffix(xlsx ? QStringLiteral("xlsx") : QStringLiteral("pdf"));
        // The proposed name follows the chosen kind.
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty()) {
            // completeBaseName drops only the last extension: choosing the spreadsheet filter
            // turns "Recall.v2.pdf" into "Recall.v2.xlsx". A selected folder is left alone.
            const QFileInfo info(chosen.first());
            if (!info.isDir())
                dialog.selectFile(info.completeBaseName() + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".pdf")));
        }
    });
    if (runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().first();
    // A typed extension wins over the filter: "a.xlsx" is written as a spreadsheet even under the
    // PDF filter. A name ending in neither extension follows the selected filter.
    const bool spreadsheet = fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
                             || (!fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                                 && dialog.selectedNameFilter() == kXlsxFilter);
    // Only a folder that took the file is proposed next time: not one where
    // it was refused (a plant's).
    if (exportTo(fileName, spreadsheet)) {
        settings.setValue(kExportFolderKey, QFileInfo(fileName).absolutePath());
        settings.keep();
    }
}

// Writes the spreadsheet from the report itself and the PDF from the pages held by the screen
// device. It returns true only once the file is written; on failure the error shows both in the
// status line and in a message.
bool TCF_Preview7::exportTo(const QString &fileName, bool spreadsheet)
{
    m_status->setText(QStringLiteral("Exportando..."));
    // Painted at once because the export keeps the event loop from running until it ends.
    m_status->repaint();
    QString error;
    bool ok = false;
    if (spreadsheet) {
        // Staged, checked and put in place as every output file is.
        ok = files::writeWhole(
            fileName,
            [this](files::StagedFile &file, QString *why) { return rpt::exportXlsx(*m_viewer->report(), file, why); },
            &error);
    } else {
        // The pages already on screen, through the PDF device (staged and
        // checked by the engine's file target).
        rpt::PrintSettings pdf;
        pdf.target = rpt::PrintSettings::PdfFile;
        pdf.fileName = fileName;
        const rpt::ScreenDevice &screen = m_viewer->screenDevice();
        ok = rpt::printPages(screen.pages(), screen.setup(), pdf, &error);
    }
    if (ok) {
        m_status->setText(QStringLiteral("Relatório exportado para %1").arg(QDir::toNativeSeparators(fileName)));
        return true;
    }
    m_status->setText(error);
    message(MessageKind::Warning, QStringLiteral("Exportar"), QStringLiteral("ATENÇÃO! %1").arg(error));
    return false;
}

void TCF_Preview7::Localizar1Click()
{
    m_findBar->show();
    m_findBox->setFocus(Qt::ShortcutFocusReason);
    m_findBox->selectAll();
}

void TCF_Preview7::LocalizarProxima1Click()
{
    // With nothing to look for, the key opens the find bar for typing instead of searching.
    if (m_findBox->text().isEmpty()) {
        Localizar1Click();
        return;
    }
    m_findBar->show();
    findStep(1, true);
}

void TCF_Preview7::LocalizarAnterior1Click()
{
    if (m_findBox->text().isEmpty()) {
        Localizar1Click();
        return;
    }
    m_findBar->show();
    findStep(-1, true);
}

void TCF_Preview7::closeFindBar()
{
    // Read before hide(), because hiding the bar moves the focus away from its controls.
    const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
    m_findBar->hide();
    // Dropping the hits and then calling markHits takes the highlights off the page. The box keeps
    // its text, so F3 later searches again from the page then shown.
    m_hits.clear();
    m_hit = -1;
    m_findText.clear();
    m_findOptions = -1;
    m_findCount->clear();
    markHits();
    if (hadFocus)
        m_pageBox->setFocus(Qt::OtherFocusReason);
}

// Searches the pages only when the text or an option has changed; otherwise it walks the hits it
// already has. step is 1 forward, -1 back and 0 for a search while typing, and asked decides
// whether a miss beeps.
void TCF_Preview7::findStep(int step, bool asked)
{
    const QString text = m_findBox->text();
    // Packs the two options into one number for comparison: 1 for case, 2 for whole words, 3 for
    // both.
    const int options = (m_matchCaseBox->isChecked() ? 1 : 0) | (m_wholeWordsBox->isChecked() ? 2 : 0);
    if (text != m_findText || options != m_findOptions) {
        m_findText = text;
        m_findOptions = options;
        rpt::FindOptions how;
        how.matchCase = m_matchCaseBox->isChecked();
        how.wholeWords = m_wholeWordsBox->isChecked();
        m_hits = rpt::findText(m_viewer->screenDevice().pages(), text, how);
        // No hit is current after a new search, which sends the code below to the choice by page
        // instead of to the stepping.
        m_hit = -1;
    }
    if (text.isEmpty()) {
        m_findCount->clear();
        markHits();
        return;
    }
    if (m_hits.empty()) {
        markHits();
        m_findCount->setText(QStringLiteral("Não encontrado"));
        setStatus(QStringLiteral("\"%1\" não encontrado.").arg(text));
        if (asked)
            beep();
        return;
    }
    const int count = int(m_hits.size());
    // Adding count keeps the sum from going negative, and the remainder wraps at both ends: with 5
    // hits, back from 0 gives 4 and forward from 4 gives 0.
    if (m_hit >= 0 && step != 0) {
        showHit((m_hit + step + count) % count);
        return;
    }
    // A new search starts at the page shown: its first hit there or after
    // (going back: its last hit there or before).
    const int page = m_viewer->absolutePageNo();
    // The preset is the wrap-around for when no hit lies in the wanted direction. The loops rely
    // on hits in page order: with hits on pages 2, 5, 5 and 9 and page 5 shown, forward starts at
    // index 1 and back at index 2; from page 10, forward starts again at index 0.
    int index = step < 0 ? count - 1 : 0;
    if (step < 0) {
        for (int i = count - 1; i >= 0; --i)
            if (m_hits[size_t(i)].page <= page) {
                index = i;
                break;
            }
    } else {
        for (int i = 0; i < count; ++i)
            if (m_hits[size_t(i)].page >= page) {
                index = i;
                break;
            }
    }
    showHit(index);
}

void TCF_Preview7::showHit(int index)
{
    // Set before gotoPage, because a page change runs markHits, which must already know the
    // current hit.
    m_hit = index;
    const rpt::TextHit &hit = m_hits[size_t(index)];
    m_viewer->gotoPage(hit.page);
    // Called here as well, since a hit on the page already shown needs no page change but still
    // moves the current mark.
    markHits();
    m_viewer->ensureVisibleMm(hit.boxMm);
    m_findCount->setText(QStringLiteral("%1 de %2").arg(index + 1).arg(m_hits.size()));
    setStatus(QStringLiteral("%1 de %2: \"%3\"").arg(index + 1).arg(m_hits.size()).arg(m_findText));
}

void TCF_Preview7::markHits()
{
    const int page = m_viewer->absolutePageNo();
    std::vector<QRectF> boxes;
    int current = -1;
    for (size_t i = 0; i < m_hits.size(); ++i) {
        if (m_hits[i].page != page)
            continue;
        // current counts within this page's boxes, not within all hits. With hits on pages 2, 5, 5
        // and 9, page 5 shown and m_hit 2, two boxes are passed and current is 1.
        if (int(i) == m_hit)
            current = int(boxes.size());
        boxes.push_back(m_hits[i].boxMm);
    }
    m_viewer->setHighlights(page, boxes, current);
}

// Moves to the neighbouring entry of kWheelSteps from whatever percentage is in effect, which a
// fitting mode can make fractional. anchor is a point in the viewport, either the pointer or the
// centre.
void TCF_Preview7::zoomStep(bool in, QPointF anchor)
{
    const double now = m_viewer->effectivePercentage();
    // The preset end of the list holds when no step lies further, so 400 stays 400 zooming in.
    // From 88 the steps are 100 in and 75 out. The margin of 0.5 skips a step almost equal to the
    // present zoom: from 99.7, zooming in goes to 125 and not to 100.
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
    m_viewer->setZoomPercentageAt(target, anchor);
    showZoomItem(target);
    setStatus(QStringLiteral("Zoom: %1%").arg(target));
}

void TCF_Preview7::zoomStepAtCentre(bool in)
{
    const QRect view = m_viewer->viewport()->rect();
    zoomStep(in, QPointF(view.width() / 2.0, view.height() / 2.0));
}

void TCF_Preview7::setPercentage(int percent)
{
    const QRect view = m_viewer->viewport()->rect();
    m_viewer->setZoomPercentageAt(percent, QPointF(view.width() / 2.0, view.height() / 2.0));
    showZoomItem(percent);
    setStatus(QStringLiteral("Zoom: %1%").arg(percent));
}

// Makes the zoom list show a percentage, adding at most one extra entry after the fixed ones for a
// value they lack. A negative argument only removes that entry.
void TCF_Preview7::showZoomItem(int percent)
{
    // Items past the list's own are an earlier step's percentage.
    const int listed = int(std::size(kZoomItems));
    if (percent < 0) {
        while (m_zoomBox->count() > listed)
            m_zoomBox->removeItem(listed);
        return;
    }
    const QString text = QStringLiteral("%1%").arg(percent);
    int index = m_zoomBox->findText(text);
    // 75 is found at index 6 and used as it is. 125 is not in the fixed list and becomes the entry
    // at index 9; a following 200 changes that entry's text instead of adding another.
    if (index < 0 || index >= listed) {
        if (m_zoomBox->count() == listed)
            m_zoomBox->addItem(text);
        else
            m_zoomBox->setItemText(listed, text);
        index = listed;
    }
    m_zoomBox->setCurrentIndex(index);
    // The extra entry is removed after the selection has moved off it; removing the selected entry
    // would make the list pick another.
    if (index < listed)
        showZoomItem(-1);
}

// Turns the page when the wheel goes on past the top or bottom edge. True means the event is used
// up; false lets the viewer scroll as usual.
bool TCF_Preview7::wheelPastEdge(int delta)
{
    QScrollBar *v = m_viewer->verticalScrollBar();
    if (delta == 0 || m_viewer->pageCount() == 0)
        return false;
    const bool down = delta < 0;
    // While there is still room to scroll, the sum is dropped, so movement within a page never
    // counts towards turning it.
    if (down ? v->value() < v->maximum() : v->value() > v->minimum()) {
        m_edgeDelta = 0;
        return false;
    }
    // A notch (120) past the edge turns the page; touchpads' finer steps add
    // up, and a turn back starts again.
    if ((m_edgeDelta < 0) != down)
        m_edgeDelta = 0;
    m_edgeDelta += delta;
    // Steps of -50 add up to -50, -100 and -150, and the third turns the page. The smaller sums
    // return true as well, so the viewer does not get those events; what exceeds 120 is discarded.
    if (qAbs(m_edgeDelta) < 120)
        return true;
    m_edgeDelta = 0;
    const int page = m_viewer->absolutePageNo();
    if (down)
        m_viewer->nextPage();
    else
        m_viewer->priorPage();
    // Going down continues at the top of the new page and going up at the bottom of it. On the
    // first or last page nothing changes, and the scroll position stays.
    if (m_viewer->absolutePageNo() != page)
        v->setValue(down ? v->minimum() : v->maximum());
    return true;
}

// Handles the events of the find bar and box, page box, zoom list, menu and viewport in one place.
// The branch for the find box comes before the one for the menu's shortcuts and returns, so that
// box keeps its editing keys.
bool TCF_Preview7::eventFilter(QObject *watched, QEvent *event)
{
    // In a bar 500 wide with controls that need 640, the line stays 640 wide and the bar cuts it;
    // in a wider bar the line fills it.
    if (watched == m_findBar && event->type() == QEvent::Resize)
        m_findLine->setGeometry(0, 0, qMax(m_findBar->width(), m_findLine->minimumSizeHint().width()),
                                m_findBar->height());
    if (watched == m_findBox && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // Enter steps through the hits (Shift+Enter back); Esc closes the bar.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter || key->key() == Qt::Key_Escape) {
            // Accepting the ShortcutOverride tells Qt that the key is meant for this box, so Esc
            // does not fire the window's own shortcut. The KeyPress that follows does the work.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (key->key() == Qt::Key_Escape)
                    closeFindBar();
                else if (key->modifiers() & Qt::ShiftModifier)
                    LocalizarAnterior1Click();
                else
                    LocalizarProxima1Click();
            }
            return true;
        }
        // Other keys go on as usual, so Ctrl+Z in the find box still undoes typing instead of
        // moving to the zoom list.
        return QDialog::eventFilter(watched, event);
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && (watched == m_zoomBox->view() || watched == m_zoomBox->view()->window() || watched == m_menu)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Esc closes the open list or menu; the same key may still reach the
        // window's shortcuts, which must not close the window as well.
        m_popupClosing = true;
        // The zero timer clears the flag from the event loop, after the present key event has been
        // dealt with.
        QTimer::singleShot(0, this, [this] { m_popupClosing = false; });
    }
    if (event->type() == QEvent::ShortcutOverride && !QApplication::activePopupWidget()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction *a : m_menu->actions()) {
            // Compares with all of an action's shortcuts, since zooming in has two.
            if (a->shortcuts().contains(pressed)) {
                // Returning true keeps the edit from claiming the key, and ignoring the event
                // leaves it free to trigger the menu's shortcut.
                event->ignore();
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_viewer->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int row = mouse->button() == Qt::LeftButton ? m_viewer->dataRowAt(mouse->position()) : -1;
        // A double click acts on the same rows for which the context menu shows its entry: those
        // with a caption.
        if (row >= 0 && m_rowCaption && !m_rowCaption(row).isEmpty()) {
            emit rowActivated(row);
            return true;
        }
    } else if (event->type() == QEvent::Paint && watched == m_viewer->viewport() && m_generationPending) {
        // Queued, so the run starts after this paint has finished and not inside it. Further
        // paints may queue more calls, which generate() turns away.
        QMetaObject::invokeMethod(this, &TCF_Preview7::generate, Qt::QueuedConnection);
    } else if (event->type() == QEvent::Wheel && watched == m_viewer->viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A notch is 120; touchpads send finer steps, which add up.
            m_wheelDelta += wheel->angleDelta().y();
            // One event can hold several notches: 240 gives two steps. Finer movement keeps its
            // remainder, so 100 and then 50 give one step and leave 30.
            while (qAbs(m_wheelDelta) >= 120) {
                zoomStep(m_wheelDelta > 0, wheel->position());
                m_wheelDelta -= m_wheelDelta > 0 ? 120 : -120;
            }
            // Used up, so the viewer does not scroll with the same turn of the wheel.
            return true;
        }
        if (wheelPastEdge(wheel->angleDelta().y()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace recall::ui
