#include "ui/TCF_Print_Form7.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <exception>
#include <memory>

#include "reportengine/Print.h"
#include "ui/Messages.h"
#include "ui/SilentAbort.h"
#include "ui/TCF_Preview7.h"
#include "ui/WindowFonts.h"

namespace recall::ui {

namespace {

QString withoutAccelerator(QString caption) { return caption.remove(u'&'); }

QToolButton *toolBarButton(QWidget *parent, const QString &name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption); // the letter after "&" is the Alt accelerator
    b->setToolTip(hint);
    b->setAccessibleName(withoutAccelerator(caption));
    b->setAccessibleDescription(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    // Like a speed button it never takes the focus, so the field being
    // edited keeps it until the guard takes it away.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(65, 26);
    b->setFont(windowFont(true));
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, navyColor());
    b->setPalette(p);
    return b;
}

// An action that failed ends with an error box over the window (if it
// still exists).
void reportFailure(QWidget *window, const QString &text)
{
    showMessage(window, MessageKind::Error, window ? window->windowTitle() : QStringLiteral("Erro"), text);
}

QAction *menuItem(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &keys)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setShortcut(keys);
    return a;
}

} // namespace

TCF_Print_Form7::TCF_Print_Form7(QWidget *parent) : TCF_Global_Form7(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Relatorio"));
    setFixedSize(481, 199);

    QHBoxLayout *bar = ToolBarLayout();
    const int beforeStretch = bar->count() - 1;
    m_previewButton = toolBarButton(ToolBar1(), QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                    QStringLiteral("Exibir o relatório em vídeo"));
    m_printButton = toolBarButton(ToolBar1(), QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                                  QStringLiteral("Imprimir o relatório"));
    auto *divider = new QFrame(ToolBar1());
    divider->setObjectName(QStringLiteral("Template_Separator2"));
    divider->setAccessibleName(QStringLiteral("Separador"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedSize(8, 26);
    m_closeButton =
        toolBarButton(ToolBar1(), QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    int at = beforeStretch;
    for (QWidget *w : {static_cast<QWidget *>(m_previewButton), static_cast<QWidget *>(m_printButton),
                       static_cast<QWidget *>(divider), static_cast<QWidget *>(m_closeButton)})
        bar->insertWidget(at++, w);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("Print_PopupMenu"));
    m_previewAction = menuItem(m_menu, QStringLiteral("Visualiza1"), QStringLiteral("&Visualiza"),
                               QKeySequence(Qt::CTRL | Qt::Key_I));
    m_printAction =
        menuItem(m_menu, QStringLiteral("Imprime1"), QStringLiteral("&Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    m_menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    m_closeAction =
        menuItem(m_menu, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::CTRL | Qt::Key_F4));

    // The report buttons run their actions through the guard.
    connect(m_previewButton, &QToolButton::clicked, this, [this] { ChamaVisualizaFilho(m_previewButton); });
    connect(m_printButton, &QToolButton::clicked, this, [this] { ChamaImprimeFilho(m_printButton); });
    connect(m_closeButton, &QToolButton::clicked, this, [this] { B_SairClick(m_closeButton); });
    connect(m_previewAction, &QAction::triggered, this, [this] { Visualiza1Click(m_previewAction); });
    connect(m_printAction, &QAction::triggered, this, [this] { Imprime1Click(m_printAction); });
    connect(m_closeAction, &QAction::triggered, this, [this] { Sair1Click(m_closeAction); });
}

TCF_Print_Form7::~TCF_Print_Form7() = default;

rpt::ReportPrintDialog *TCF_Print_Form7::PrintDialog1()
{
    if (!m_printDialog) {
        m_printDialog = new rpt::ReportPrintDialog(this);
        m_printDialog->setObjectName(QStringLiteral("PrintDialog1"));
    }
    return m_printDialog;
}

void TCF_Print_Form7::B_VisualizaClick(QObject *) { }

void TCF_Print_Form7::B_ImprimeClick(QObject *) { }

void TCF_Print_Form7::B_SairClick(QObject *) { close(); }

void TCF_Print_Form7::ToolButton6Click(QObject *) { close(); }

void TCF_Print_Form7::B_ConfiguraClick(QObject *) { PrintDialog1()->exec(); }

void TCF_Print_Form7::Visualiza1Click(QObject *) { m_previewButton->click(); }

void TCF_Print_Form7::Imprime1Click(QObject *) { m_printButton->click(); }

void TCF_Print_Form7::Sair1Click(QObject *) { m_closeButton->click(); }

void TCF_Print_Form7::ChamaVisualizaFilho(QObject *Sender) { runGuarded(Sender, &TCF_Print_Form7::B_VisualizaClick); }

void TCF_Print_Form7::ChamaImprimeFilho(QObject *Sender) { runGuarded(Sender, &TCF_Print_Form7::B_ImprimeClick); }

void TCF_Print_Form7::AbortReportAction() { m_abortRequested = true; }

void TCF_Print_Form7::Preview(QObject *, rpt::Report &Report)
{
    // Released when it closes, also when showing the report fails.
    const std::unique_ptr<TCF_Preview7> preview(new TCF_Preview7(this));
    preview->setObjectName(QStringLiteral("CF_Preview7"));
    preview->Execute(Report);
}

void TCF_Print_Form7::runGuarded(QObject *Sender, void (TCF_Print_Form7::*handler)(QObject *))
{
    // A second click or accelerator while an action runs, or while the
    // focused field's exit check for it runs, does nothing.
    if (m_reportActionRunning)
        return;
    m_reportActionRunning = true;
    const QPointer<TCF_Print_Form7> self(this);
    // The action's dialogs (preview, print dialog, messages) took the
    // activation; where no window manager hands it back, this window takes
    // it back itself, or its keys (Alt+S) would reach no window.
    const auto reset = qScopeGuard([self] {
        if (!self)
            return;
        self->m_reportActionRunning = false;
        if (self->isVisible() && !self->isActiveWindow())
            self->activateWindow();
    });
    // Taking the focus away runs the focused field's exit check first; the
    // check may call AbortReportAction().
    m_abortRequested = false;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (!self || m_abortRequested)
        return;
    try {
        (this->*handler)(Sender);
    } catch (const SilentAbort &) {
        // The handler has already said what is wrong.
    } catch (const std::exception &e) {
        reportFailure(self, QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailure(self, QStringLiteral("Erro inesperado ao gerar o relatório."));
    }
}

} // namespace recall::ui
