/*
 * Builds and drives the parameter window of the R210 report, from which the user previews or
 * prints the report or opens a trace of chosen lots. Lot and sequence are checked as the user
 * leaves them, and validateRecallRequest checks the fields together when an action starts. The
 * handlers get the database session through library(), which throws SessionError when none is
 * open. While a query or a print runs, m_run points to it, the parameters are disabled, and Esc or
 * closing the window cancels the run instead.
 */
#include "TF_RRastreabilidadeRecallAbate.h"
#include "values/ValueText.h"
#include "session/DayCount.h"
#include "NullableDateEdit.h"
#include "RecallClock.h"
#include "reports/recalllayout/RecallReport.h"
#include "reports/recalllayout/RecallReportRun.h"
#include "lookup/TF_PesquisaGlobal7Report.h"
#include "lookup/TF_PesquisaGlobal7.h"
#include "reports/recall/RecallColumns.h"
#include "reports/recall/RecallLotOrigin.h"
#include "reports/recall/RecallTraceLots.h"
#include "reports/tracewindow/RecallTraceWindow.h"
#include "session/GlobalLibrary.h"
#include "session/SessionError.h"
#include "ui/Messages.h"
#include "ui/SilentAbort.h"
#include "ui/TNumEdit.h"
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <memory>
#include <reportengine/Print.h>
#include "ui/TCF_Preview7.h"

namespace recall::reports {

using ui::MessageKind;
using ui::showMessage;

namespace {

// Captions shown beside the lot and the sequence while their value is 0, which stands for all of
// them.
const QString kTodos = QStringLiteral("<Todos>");
const QString kTodas = QStringLiteral("<Todas>");
const QString kAdvertencia = QStringLiteral(".:: Advertência ::.");
const QString kAtencao = QStringLiteral("Atenção");
const QString kErro = QStringLiteral("Erro");

// Turns a caption with a mnemonic into plain text for a screen reader: "Se&q. Abate" becomes "Seq.
// Abate".
QString withoutAmpersand(QString text) { return text.remove(QLatin1Char('&')); }

// A label's text, also as what a screen reader reads.
void setCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

// `name` is "Lote" or "Sequencia"; `top` the field's top edge.
void configureLookupRow(ui::TNumEdit *edit, QToolButton *button, QLabel *label, const QString &name, int top,
                        const QString &all)
{
    edit->setObjectName(QStringLiteral("edt") + name);
    edit->setAccessibleName(name);
    edit->setDecimals(0);
    edit->setShowSeparator(false);
    edit->setAlignment(ui::TNumEdit::taRightJustify);
    edit->setValue(0);
    // Whole numbers the statements can carry; a pasted run of digits past
    // them is refused on leaving the field.
    edit->setMinValue(-kLotOrSequenceLimit);
    // A number outside these limits does not reach the lot or sequence check; it raises
    // OnOutOfRange, which the constructor connects to fail().
    edit->setMaxValue(kLotOrSequenceLimit);
    edit->setGeometry(125, top, 81, 19);

    button->setObjectName(QStringLiteral("btn") + name);
    button->setText(QStringLiteral("..."));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The lot button sits one pixel above its field: top 154 puts it at 153, while the sequence
    // button stays at 180.
    button->setGeometry(207, top - (name == QLatin1String("Lote") ? 1 : 0), 21, 22);

    label->setObjectName(QStringLiteral("lbl") + name);
    setCaption(label, all);
    QFont f = label->font();
    f.setPointSize(8);
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128)); // navy
    label->setPalette(p);
    // Readable by a screen reader and selectable, never a tab stop.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setGeometry(232, top + 2, 350, 16);
}

} // namespace

// Both accessors are kept as functions and called at each use, so the window holds no session or
// dialog of its own. An empty library function makes library() throw; an empty lookup function
// makes openLookup use the global dialog.
TF_RRastreabilidadeRecallAbate::TF_RRastreabilidadeRecallAbate(LibraryAccess library, LookupAccess lookup,
                                                               QWidget *parent)
    : ui::TCF_Print_Form7(parent), m_library(std::move(library)), m_lookup(std::move(lookup))
{
    setObjectName(QStringLiteral("F_RRastreabilidadeRecallAbate"));
    setWindowTitle(QStringLiteral("R210 - Relatório Recall Unificado"));
    setAccessibleName(windowTitle());
    setFixedSize(596, 266);

    m_companyBox = new QComboBox(this);
    m_companyBox->setObjectName(QStringLiteral("comboEmpresa"));
    m_companyBox->setAccessibleName(QStringLiteral("Empresa"));
    m_companyBox->setGeometry(124, 69, 283, 21);

    auto date = [this](const QString &name, const QString &accessible, const QRect &at) {
        auto *e = new NullableDateEdit(this);
        e->setObjectName(name);
        e->setAccessibleName(accessible);
        e->setGeometry(at);
        return e;
    };
    m_startDateBox = date(QStringLiteral("edtDataInicial"), QStringLiteral("Data Abate"), QRect(124, 96, 120, 22));
    m_endDateBox = date(QStringLiteral("edtDataFinal"), QStringLiteral("Data Abate até"), QRect(250, 96, 120, 22));
    m_baseDateBox = date(QStringLiteral("edtDataBase"), QStringLiteral("Data Base Produção"), QRect(124, 125, 120, 22));

    // Lot and sequence: the field, its lookup button (never a tab stop) and
    // the label that says what the value stands for.
    m_lotBox = new ui::TNumEdit(this);
    m_lotButton = new QToolButton(this);
    m_lotLabel = new QLabel(this);
    configureLookupRow(m_lotBox, m_lotButton, m_lotLabel, QStringLiteral("Lote"), 154, kTodos);
    m_lotButton->setAccessibleName(QStringLiteral("Pesquisar lote"));
    m_lotButton->setToolTip(QStringLiteral("Pesquisar lote (F3)"));
    // Beside the lot: the lots of the company and dates to trace, marked in
    // a search by supplier or farm (as the lot field's "Rastrear lotes...").
    m_traceButton = new QPushButton(QStringLiteral("&Rastrear..."), this);
    m_traceButton->setObjectName(QStringLiteral("btnRastrear"));
    m_traceButton->setAccessibleName(QStringLiteral("Rastrear lotes"));
    m_traceButton->setToolTip(QStringLiteral("Rastrear os lotes marcados na pesquisa por pecuarista ou propriedade "
                                             "(Alt+R)"));
    m_traceButton->setAutoDefault(false);
    m_traceButton->setFocusPolicy(Qt::NoFocus);
    m_traceButton->setGeometry(232, 152, 84, 23);
    // Replaces the position set by configureLookupRow: the trace button covers x from 232 to 316,
    // so the lot's caption has to start to its right.
    m_lotLabel->setGeometry(322, 156, 270, 16);
    m_sequenceBox = new ui::TNumEdit(this);
    m_sequenceButton = new QToolButton(this);
    m_sequenceLabel = new QLabel(this);
    configureLookupRow(m_sequenceBox, m_sequenceButton, m_sequenceLabel, QStringLiteral("Sequencia"), 180, kTodas);
    // Overrides the name given by configureLookupRow, so that a screen reader reads the same words
    // as the visible label.
    m_sequenceBox->setAccessibleName(QStringLiteral("Seq. Abate"));
    m_sequenceButton->setAccessibleName(QStringLiteral("Pesquisar sequência de abate"));
    m_sequenceButton->setToolTip(m_sequenceButton->accessibleName());

    m_groupingBox = new QGroupBox(this);
    m_groupingBox->setObjectName(QStringLiteral("rgAgrupamento"));
    m_groupingBox->setAccessibleName(QStringLiteral("Agrupamento"));
    m_groupingBox->setGeometry(124, 203, 301, 30);
    auto *rgLayout = new QHBoxLayout(m_groupingBox);
    rgLayout->setContentsMargins(6, 2, 6, 2);
    m_grouping = new QButtonGroup(this);
    // The position in this list becomes the button's id, which ask() hands over as the grouping: 0
    // is by lot, 1 by slaughter sequence. Reordering the items would change what a request means.
    const QStringList items{QStringLiteral("Por Lote"), QStringLiteral("Por Sequência de Abate")};
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], m_groupingBox);
        b->setObjectName(i == 0 ? QStringLiteral("rgAgrupamentoPorLote") : QStringLiteral("rgAgrupamentoPorSequencia"));
        b->setAccessibleName(items[i]);
        rgLayout->addWidget(b, 1);
        m_grouping->addButton(b, i);
    }
    // One button is checked from the start, so checkedId() gives 0 or 1 and not the -1 of a group
    // without a choice.
    m_grouping->button(0)->setChecked(true);

    addLabel(QStringLiteral("Label1"), QStringLiteral("&Empresa"), 78, 73, m_companyBox, false);
    addLabel(QStringLiteral("Label2"), QStringLiteral("&Data Abate"), 65, 101, m_startDateBox, false);
    addLabel(QStringLiteral("Label3"), QStringLiteral("Data &Base Produção"), 20, 130, m_baseDateBox, false);
    addLabel(QStringLiteral("Label4"), QStringLiteral("&Lote"), 98, 158, m_lotBox, true);
    addLabel(QStringLiteral("Label5"), QStringLiteral("Se&q. Abate"), 66, 184, m_sequenceBox, true);
    addLabel(QStringLiteral("Label6"), QStringLiteral("&Agrupamento"), 56, 216, m_grouping->button(0), true);

    // What a long run is doing, and the way to stop it.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setGeometry(20, 240, 440, 20);
    m_status->hide();
    m_cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelButton->setObjectName(QStringLiteral("btnCancelar"));
    m_cancelButton->setAccessibleName(QStringLiteral("Cancelar"));
    m_cancelButton->setGeometry(490, 236, 90, 26);
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelRun(); });

    // Tab order of the layout; the lookup buttons never take the focus.
    setTabOrder(m_companyBox, m_startDateBox);
    // Each call places its second widget right after its first, so the calls form a chain and must
    // stay in this order.
    setTabOrder(m_startDateBox, m_endDateBox);
    setTabOrder(m_endDateBox, m_baseDateBox);
    setTabOrder(m_baseDateBox, m_lotBox);
    setTabOrder(m_lotBox, m_sequenceBox);
    setTabOrder(m_sequenceBox, m_grouping->button(0));
    setTabOrder(m_grouping->button(0), m_grouping->button(1));

    connect(m_endDateBox, &NullableDateEdit::exited, this, [this] { edtDataFinalExit(); });
    connect(m_lotBox, &ui::TNumEdit::OnExit, this, [this](ui::TNumEdit *s) { edtLoteExit(s); });
    connect(m_sequenceBox, &ui::TNumEdit::OnExit, this, [this](ui::TNumEdit *s) { edtSequenciaExit(s); });
    // The message quotes the text as typed, not the field's value, because the value is what was
    // refused.
    connect(m_lotBox, &ui::TNumEdit::OnOutOfRange, this,
            [this](ui::TNumEdit *s) { fail(kAtencao, invalidLotOrSequenceMessage(RecallField::Lote, s->text()), s); });
    connect(m_sequenceBox, &ui::TNumEdit::OnOutOfRange, this, [this](ui::TNumEdit *s) {
        fail(kAtencao, invalidLotOrSequenceMessage(RecallField::Sequencia, s->text()), s);
    });
    connect(m_companyBox, &QComboBox::currentIndexChanged, this, [this] { showCompanyTip(); });
    connect(m_lotButton, &QToolButton::clicked, this, [this] { btnLoteClick(m_lotButton); });
    connect(m_sequenceButton, &QToolButton::clicked, this, [this] { btnSequenciaClick(m_sequenceButton); });
    connect(m_traceButton, &QPushButton::clicked, this, [this] {
        if (!reportActionRunning())
            traceLots();
    });
    // The lot field's pop-up menu: the line's own items and "Rastrear lotes...".
    m_lotBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lotBox, &QWidget::customContextMenuRequested, this, &TF_RRastreabilidadeRecallAbate::showLotMenu);
    // F3 in the lot field (any modifiers) opens the lot lookup.
    m_lotBox->OnKeyDown = [this](ui::TNumEdit *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F3) {
            key = 0;
            btnLoteClick(m_lotButton);
        }
    };
}

TF_RRastreabilidadeRecallAbate::~TF_RRastreabilidadeRecallAbate() = default;

// The buddy must exist before this call, because the mnemonic in the text moves the focus to it.
// The label is placed two pixels above the given y: "Empresa" with y 73 lands at 71, beside a box
// whose top is 69.
void TF_RRastreabilidadeRecallAbate::addLabel(const QString &name, const QString &text, int x, int y, QWidget *buddy,
                                              bool right)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(name);
    label->setAccessibleName(withoutAmpersand(text));
    label->setBuddy(buddy);
    label->adjustSize();
    // A right-aligned label of the layout keeps its right edge where its
    // text ends at 96 dpi; the others start at their left edge.
    const int width = label->sizeHint().width();
    if (right)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(x, y - 2, width, 16);
}

// Asks for the session at each call, so one that was closed while the window stayed open is
// noticed at the next action. Callers never get a null to test, but they must expect SessionError:
// most catch it and show its message, while Executa, MontaSqlPesquisa and B_VisualizaClick let it
// pass on to their caller.
session::GlobalLibrary &TF_RRastreabilidadeRecallAbate::library() const
{
    session::GlobalLibrary *lib = m_library ? m_library() : nullptr;
    if (!lib || !lib->isOpen())
        throw session::SessionError(QStringLiteral("A sessão do módulo não está aberta (DBSyncXE/LibExit)."));
    return *lib;
}

// The session and the server's time are read before the modal test, so opening without modality
// needs an open session too. The clocks are compared for a modal opening only. With the server at
// day 45000.50, a local 45000.60 is 0.10 away and the window opens; 45000.65 is 0.15 away, so the
// warning appears and the window does not.
void TF_RRastreabilidadeRecallAbate::Executa(bool modal)
{
    session::GlobalLibrary &lib = library();
    const double server = session::dayCountSince1899(lib.getDataHoraServidor());
    const double local = session::dayCountSince1899(localNow());
    if (!modal) {
        show();
        return;
    }
    if (!clocksAgree(server, local)) {
        showMessage(nullptr, MessageKind::Warning, kAtencao,
                    QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        return;
    }
    exec();
}

void TF_RRastreabilidadeRecallAbate::showEvent(QShowEvent *event)
{
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Skipping it keeps what the user has entered; each show made by the program sets
    // the company and dates anew.
    ui::TCF_Print_Form7::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The company list has to be filled before the session's company can be looked up in it. The lot
// and the sequence are not touched here.
void TF_RRastreabilidadeRecallAbate::FormShow()
{
    try {
        session::GlobalLibrary &lib = library();
        fillCompanies(loadCompanyList(lib));
        // A session company the user may not see leaves the box blank: a
        // report action then asks for a company.
        const int current = m_companyBox->findData(qint64(lib.getEmpresaCorrente()));
        m_companyBox->setCurrentIndex(current);
        // The three dates start at the server's day, not the workstation's. Start and end are
        // therefore equal at first, and edtDataFinalExit does not open the lot lookup until the
        // user makes a longer range.
        for (NullableDateEdit *e : {m_baseDateBox, m_startDateBox, m_endDateBox})
            e->setDate(lib.getDataHoraServidor().date());
    } catch (const session::SessionError &e) {
        showError(e.message());
    }
}

void TF_RRastreabilidadeRecallAbate::fillCompanies(const QList<RecallCompany> &companies)
{
    // The window may be shown more than once, and without clearing, each show would add the
    // companies again.
    m_companyBox->clear();
    QStyleOptionComboBox option;
    option.initFrom(m_companyBox);
    // The width left for text depends on the style, which takes room for the arrow and frame.
    // Names are shortened to that width, while the whole name is kept in the item's tooltip role
    // and the company code in its user data.
    const int width = m_companyBox->style()
                          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_companyBox)
                          .width()
                      - 4; // the label's own margins
    const QFontMetrics metrics(m_companyBox->font());
    for (const RecallCompany &c : companies) {
        m_companyBox->addItem(metrics.elidedText(c.razaoSocial, Qt::ElideRight, width), c.codigo);
        m_companyBox->setItemData(m_companyBox->count() - 1, c.razaoSocial, Qt::ToolTipRole);
    }
}

void TF_RRastreabilidadeRecallAbate::showCompanyTip()
{
    // The visible text may be shortened, so the full name is read from the item's tooltip role.
    // With no company selected, the data is an invalid variant, which becomes an empty text and
    // clears both the tip and the description.
    const QString full = m_companyBox->currentData(Qt::ToolTipRole).toString();
    m_companyBox->setToolTip(full);
    m_companyBox->setAccessibleDescription(full);
}

// A blank company box gives company 0 here, not an error, so callers settle the company first,
// through companyMissing() or validateRecallRequest. A date that is empty or incomplete goes in as
// an invalid QDate.
RecallLookupScope TF_RRastreabilidadeRecallAbate::lookupScope() const
{
    RecallLookupScope s;
    s.empresa = m_companyBox->currentData().toLongLong();
    s.dataInicial = m_startDateBox->date();
    s.dataFinal = m_endDateBox->date();
    s.dataBase = m_baseDateBox->date();
    return s;
}

QString TF_RRastreabilidadeRecallAbate::MontaSqlPesquisa(const QString &Tipo, double Lote, double Sequencia) const
{
    // The namespace has to be written out: the bare name would find this member and not the free
    // function that builds the statement.
    return reports::MontaSqlPesquisa(library().backend(), Tipo, lookupScope(), Lote, Sequencia);
}

void TF_RRastreabilidadeRecallAbate::showError(const QString &message)
{
    showMessage(this, MessageKind::Error, kErro, message);
}

// A refused entry: the warning, the focus back on the field (none for a
// database error), and a report action about to start is not started.
void TF_RRastreabilidadeRecallAbate::fail(const QString &title, const QString &message, QWidget *focus)
{
    // The focus is moved before the message box opens, so that closing the box brings the user
    // back to the field to correct.
    if (focus)
        focus->setFocus();
    showMessage(this, focus ? MessageKind::Warning : MessageKind::Error, title, message);
    if (reportActionRunning())
        AbortReportAction();
}

void TF_RRastreabilidadeRecallAbate::edtDataFinalExit()
{
    // Leaving the end date for a report button is not a request for a lot.
    if (reportActionRunning() || running())
        return;
    // The lot lookup opens by itself only for a range of more than one day. From the 1st to the
    // 5th it opens; from the 5th to the 5th, with the dates reversed or with either of them empty,
    // it does not.
    const QDate from = m_startDateBox->date();
    const QDate to = m_endDateBox->date();
    if (from.isValid() && to.isValid() && from < to) {
        btnLoteClick(this);
        // btnLoteClick leaves the focus in the lot field, so it is moved on afterwards to the base
        // date, which follows the end date in the tab order.
        m_baseDateBox->setFocus();
    }
}

// Runs when the field is left and again after a lookup pick. The value 0 needs no query and just
// restores the caption for all lots. Any other value is searched for within the current company
// and dates; when it is not found, the focus returns to the lot.
void TF_RRastreabilidadeRecallAbate::edtLoteExit(QObject *)
{
    if (m_lotBox->Value() == 0) {
        setCaption(m_lotLabel, kTodos);
        return;
    }
    if (companyMissing())
        return;
    try {
        const RecallLookupMatch m = findLot(library(), lookupScope(), m_lotBox->Value(), m_sequenceBox->Value());
        if (m.found) {
            // A sequence is chosen within a lot, so a lot that has been found starts again with
            // all sequences. This also happens when the lot's number is the same as before.
            m_sequenceBox->setValue(0);
            setCaption(m_sequenceLabel, kTodas);
            setCaption(m_lotLabel, m.descricao);
            return;
        }
        fail(kAdvertencia, lotNotFoundMessage(), m_lotBox);
    } catch (const session::SessionError &e) {
        // No widget is passed, so the message is shown as an error and the focus stays where it
        // is: the entry itself may be fine.
        fail(kErro, e.message(), nullptr);
    }
}

void TF_RRastreabilidadeRecallAbate::edtSequenciaExit(QObject *)
{
    const double sequencia = m_sequenceBox->Value();
    // A sequence is meaningful only together with a lot, so this comes before the company check
    // and before any query, and it sends the user to the lot field.
    if (sequencia > 0 && m_lotBox->Value() == 0) {
        fail(kAtencao, lotFirstMessage(), m_lotBox);
        return;
    }
    if (sequencia == 0) {
        m_sequenceBox->setValue(0);
        setCaption(m_sequenceLabel, kTodas);
        return;
    }
    if (companyMissing())
        return;
    try {
        const RecallLookupMatch m = findSequence(library(), lookupScope(), m_lotBox->Value(), sequencia);
        if (m.found) {
            // The field takes the number carried by the match, not the one typed, and the caption
            // then shows the slaughter date of that sequence.
            m_sequenceBox->setValue(m.sequencia);
            setCaption(m_sequenceLabel, m.dataAbate.date().toString(valuetext::shortDateFormat()));
            return;
        }
        fail(kAdvertencia, sequenceNotFoundMessage(), m_sequenceBox);
    } catch (const session::SessionError &e) {
        fail(kErro, e.message(), nullptr);
    }
}

// Serves the button, F3 and leaving the end date. The sender is only passed on to edtLoteExit,
// which ignores it.
void TF_RRastreabilidadeRecallAbate::btnLoteClick(QObject *Sender)
{
    m_lotBox->setFocus();
    if (companyMissing())
        return;
    // A null result leaves the lot and its caption unchanged. openLookup also returns null after
    // an error, which it has already shown, so no second message is needed here.
    if (const QVariant picked = openLookup(LookupKind::Lot, 1); !picked.isNull()) {
        m_lotBox->setValue(picked.toDouble());
        // "< Todos >": every lot, so every sequence too.
        if (m_lotBox->Value() == 0) {
            m_sequenceBox->setValue(0);
            setCaption(m_sequenceLabel, kTodas);
        }
        // Setting the value from code is not the same as leaving the field, so the check is called
        // directly. It fills in the caption and resets the sequence.
        edtLoteExit(Sender);
    }
}

void TF_RRastreabilidadeRecallAbate::btnSequenciaClick(QObject *Sender)
{
    if (m_lotBox->Value() == 0) {
        fail(kAtencao, lotFirstMessage(), m_lotBox);
        return;
    }
    if (companyMissing())
        return;
    // The focus moves only after both checks have passed, because a refused check puts it on the
    // lot or on the company.
    m_sequenceBox->setFocus();
    if (const QVariant picked = openLookup(LookupKind::Sequence, 3); !picked.isNull()) {
        m_sequenceBox->setValue(picked.toDouble());
        edtSequenciaExit(Sender);
    }
}

// The lot or sequence lookup: searched by "Nº Lote", "Contendo" first.
QVariant TF_RRastreabilidadeRecallAbate::openLookup(LookupKind kind, int resultField)
{
    // Errors end in showError and not in fail(), so they return null without aborting a report
    // action. The result field selects the column handed back: 1 for a lot pick, 3 for a sequence
    // pick.
    try {
        // Without an accessor the global dialog is used. Either source can yield null, which is
        // turned into the same SessionError path as a database failure.
        lookup::TF_PesquisaGlobal7 *dialog = m_lookup ? m_lookup() : lookup::F_PesquisaGlobal7;
        if (!dialog)
            throw session::SessionError(QStringLiteral("A pesquisa não está disponível: o módulo foi finalizado."));
        const QString statement = reports::MontaSqlPesquisa(library().backend(), kind, lookupScope(), m_lotBox->Value(),
                                                            m_sequenceBox->Value());
        return dialog->Open(statement, resultField, 2, 3, lookup::pgWordSearch, QString());
    } catch (const session::SessionError &e) {
        showError(e.message());
        return {};
    }
}

// Unlike lookupScope(), this hands over the dates as text. A half-typed date can then still be
// told from an empty one, whereas date() returns an invalid QDate for both. Without a selected
// company, empresa keeps its initial state.
RecallAsk TF_RRastreabilidadeRecallAbate::ask() const
{
    RecallAsk a;
    if (m_companyBox->currentIndex() >= 0)
        a.empresa = m_companyBox->currentData().toLongLong();
    a.dataInicial = m_startDateBox->text();
    a.dataFinal = m_endDateBox->text();
    a.dataBase = m_baseDateBox->text();
    a.lote = m_lotBox->Value();
    a.sequencia = m_sequenceBox->Value();
    a.agrupamento = m_grouping->checkedId();
    return a;
}

// Callers set the focus on the result without testing it, so a new RecallField needs its own case
// here; the null at the end is for values outside the enumeration.
QWidget *TF_RRastreabilidadeRecallAbate::fieldWidget(RecallField field) const
{
    switch (field) {
    case RecallField::Empresa:
        return m_companyBox;
    case RecallField::DataInicial:
        return m_startDateBox;
    case RecallField::DataFinal:
        return m_endDateBox;
    case RecallField::DataBase:
        return m_baseDateBox;
    case RecallField::Lote:
        return m_lotBox;
    case RecallField::Sequencia:
        return m_sequenceBox;
    }
    return nullptr;
}

// More than a test: when the company is missing it also warns, moves the focus to the company box
// and aborts a report action under way. Callers just return.
bool TF_RRastreabilidadeRecallAbate::companyMissing()
{
    if (m_companyBox->currentIndex() >= 0)
        return false;
    fail(kAtencao, noCompanyMessage(), m_companyBox);
    return true;
}

void TF_RRastreabilidadeRecallAbate::B_ImprimeClick(QObject *Sender)
{
    B_VisualizaClick(Sender); // one handler for both buttons, told apart by the sender
}

// Runs in a fixed order: check the fields, ask for the print settings, query the rows, then lay
// out the report for the preview or the printer. A refused field ends in SilentAbort, its message
// having been shown; a cancelled dialog or query ends in a plain return.
void TF_RRastreabilidadeRecallAbate::B_VisualizaClick(QObject *Sender)
{
    ui::TCF_Print_Form7::B_VisualizaClick(Sender);
    session::GlobalLibrary &lib = library();
    // The company, lot and sequence as they are now, not as they were when
    // a field was left.
    const RecallValidation checked = validateRecallRequest(lib, ask());
    if (checked.problem) {
        fieldWidget(checked.problem->field)->setFocus();
        // "Lote não encontrado!" keeps the caption of the lot check.
        const bool atencao = checked.problem->message.startsWith(QStringLiteral("ATENÇÃO!"));
        showMessage(this, MessageKind::Warning, atencao ? kAtencao : kAdvertencia, checked.problem->message);
        throw ui::SilentAbort();
    }
    // This reference points into `checked`, which has to live until the preview is gone, because
    // the preview's row handler uses the request too.
    const RecallRequest &request = *checked.request;
    const bool toPrinter = Sender == B_Imprime();

    // The print dialog comes first: the report is not queried for a print
    // cancelled.
    rpt::PrintSettings printSettings;
    if (toPrinter) {
        rpt::ReportPrintDialog *dialog = PrintDialog1();
        // A file name not chosen by the user follows the report's dates.
        rpt::PrintSettings proposed = dialog->settings();
        const QFileInfo file(proposed.fileName);
        // Only the name part is replaced; folder and suffix stay. "out/Report.pdf" becomes "out/",
        // the name made from the report's dates, and ".pdf", whereas "out/March.pdf" is kept as
        // the user's own choice. Names starting with "R210 Recall" are renewed so that they follow
        // changed dates.
        if (file.completeBaseName() == QLatin1String("Report") || file.completeBaseName().startsWith(u"R210 Recall")) {
            proposed.fileName = file.dir().filePath(recallFileBaseName(request.parameters.dataInicial, request.parameters.dataFinal) + QLatin1Char('.')
                                                    + file.suffix());
            dialog->setSettings(proposed);
        }
        if (dialog->exec() != QDialog::Accepted)
            return;
        printSettings = dialog->settings();
    }

    // Declared before the report and the preview, which read its rows by pointer and reference.
    // Locals are destroyed in reverse order, so the rows outlast both.
    RecallReportRun run;
    run.setStatusCallback([this](const QString &s) { m_status->setText(s); });
    setRunning(&run);
    // Resets the window on each way out, including an exception. It is declared after `run` and so
    // is destroyed first, which means m_run never points to a run that no longer exists.
    struct Idle {
        TF_RRastreabilidadeRecallAbate *w;
        ~Idle() { w->setRunning(nullptr); }
    } idle{this};

    // Read before the rows: a standby only moves forward, so the report
    // holds at least the changes up to the time the note gives.
    const QString dataNote = lib.standbyNote();
    if (run.runQuery(lib, request.parameters) == RecallReportRun::Outcome::Cancelled)
        return;

    RecallReport report;
    configureRecallReport(report, request, &run.rows(), [&lib] { return lib.getLogotipoEmpresa(); });

    if (!toPrinter) {
        setRunning(nullptr); // the preview shows its own progress
        std::unique_ptr<ui::TCF_Preview7> preview(new ui::TCF_Preview7(this));
        preview->setDataNote(dataNote);
        // A report row leads to the trace of its lots.
        const rpt::DataPipeline &rows = run.rows();
        preview->setRowCaption([this, &rows](int row) { return traceCaption(rows, row); });
        // The handler holds references to the request and the rows and a bare pointer to the
        // preview. The preview is destroyed at the end of this block, before the other two, so
        // none of them dangles while it can still emit.
        connect(preview.get(), &ui::TCF_Preview7::rowActivated, this,
                [this, &request, &rows, p = preview.get()](int row) { traceReportRow(p, request, rows, row); });
        preview->Execute(report.report());
        m_lastPageCount = report.report().pageCount();
        // Trace windows opened over the preview outlive it, over this window.
        for (auto *w : preview->findChildren<trace::RecallTraceWindow *>(Qt::FindDirectChildrenOnly)) {
            // The trace windows are children of the preview and would be deleted with it on
            // return. The window flags are passed along because setParent without them would embed
            // the window in this one, and show() is needed because changing the parent hides a
            // widget.
            w->setParent(this, w->windowFlags());
            w->show();
        }
        return;
    }
    // Pages are laid out straight into the printer or file; the user may
    // stop between two pages, and a stopped print leaves no file.
    report.report().onStatus = [this](const QString &s) {
        m_status->setText(s);
        // The layout runs in this thread, so pending events are handled here; otherwise a click on
        // "Cancelar" or an Esc would not be seen until the print had ended.
        QCoreApplication::processEvents();
    };
    report.report().cancelRequested = [&run] { return run.isCancelled(); };
    QString error;
    const bool ok = rpt::printReport(report.report(), printSettings, &error);
    m_lastPageCount = report.report().pageCount();
    // A cancelled print also returns false, but the user asked for it, so only a real failure is
    // reported.
    if (!ok && !run.isCancelled())
        showError(QStringLiteral("Falha ao imprimir o relatório: %1").arg(error));
}

namespace {

// A row outside the pipeline gives a null variant, so callers can test the result with isNull()
// and need no range check of their own.
QVariant cell(const rpt::DataPipeline &rows, int row, RecallColumn column)
{
    return row >= 0 && row < rows.rowCount() ? rows.value(row, int(column)) : QVariant();
}

} // namespace

// An empty caption means that the row has no trace, which is the case when it lacks a lot number
// or a slaughter date. traceReportRow relies on the same answer, so the caption and the action
// cannot disagree.
QString TF_RRastreabilidadeRecallAbate::traceCaption(const rpt::DataPipeline &rows, int row) const
{
    const QVariant number = cell(rows, row, RecallColumn::NumeroLote);
    if (number.isNull() || cell(rows, row, RecallColumn::DataAbate).isNull())
        return {};
    return QStringLiteral("Rastrear lote %1 ...").arg(lotOrSequenceText(number.toDouble()));
}

// Rebuilds the key of the activated row, finds the lots behind it and opens a trace window on
// them. Messages are shown over the preview, since that is the window in front.
void TF_RRastreabilidadeRecallAbate::traceReportRow(ui::TCF_Preview7 *preview, const RecallRequest &request,
                                                    const rpt::DataPipeline &rows, int row)
{
    if (traceCaption(rows, row).isEmpty())
        return;
    const RecallParameters &report = request.parameters;
    const bool bySequence = report.quebraSequenciaAbate == 1;
    RecallRowLot key;
    key.empresa = cell(rows, row, RecallColumn::CodigoEmpresa).toLongLong();
    key.dataAbate = valuetext::asDateTime(cell(rows, row, RecallColumn::DataAbate));
    key.numeroLote = qint64(cell(rows, row, RecallColumn::NumeroLote).toDouble());
    key.especie = qint64(cell(rows, row, RecallColumn::IdEspecieGado).toDouble());
    // With grouping by lot the key carries sequence 0, so the cell is not read; with grouping by
    // sequence it narrows the trace to the row's own sequence.
    key.sequencia = bySequence ? qint64(cell(rows, row, RecallColumn::SequenciaAbate).toDouble()) : 0;
    const QString especie = cell(rows, row, RecallColumn::DescricaoEspecie).toString();

    // The report's own parameters over the row's day: the trace's figures
    // are the row's.
    RecallRowTrace rowTrace;
    std::vector<LotOrigin> origins;
    try {
        rowTrace = traceOfReportRow(library(), report, key, especie);
        const RecallParameters &p = rowTrace.parameters;
        // The origins are read for the scope of the row's parameters, not the whole report's. Both
        // queries share one try block, so a failure in either opens no trace window.
        origins = lotsOfScope(library(), {qint64(p.codigoEmpresa), p.dataInicial, p.dataFinal, p.dataBase});
    } catch (const session::SessionError &e) {
        showMessage(preview, MessageKind::Error, kErro, e.message());
        return;
    }
    const QString day = key.dataAbate.date().toString(valuetext::shortDateFormat());
    if (rowTrace.lots.empty()) {
        showMessage(preview, MessageKind::Warning, kAtencao,
                    QStringLiteral("ATENÇÃO! Nenhum lote de abate encontrado para o lote %1 de %2.")
                        .arg(key.numeroLote)
                        .arg(day));
        return;
    }
    trace::TraceRequest t;
    t.parameters = rowTrace.parameters;
    // The report's header is copied first and then overwritten below for the lot and, when grouped
    // by sequence, the sequence. Copying it later would bring back the report's own values.
    t.header = request.header;
    t.lots = std::move(rowTrace.lots);
    t.subject = rowTrace.subject;
    t.header.lote = lotOriginsText(t.lots, origins); // with supplier and farm
    if (bySequence)
        t.header.sequencia = QString::number(key.sequencia) + QStringLiteral(" - ") + day;
    // The trace window receives the accessor, not a session reference. Its parent here is the
    // preview; B_VisualizaClick moves such windows over to this one before the preview is deleted.
    trace::RecallTraceWindow::open(m_library, std::move(t), preview);
}

void TF_RRastreabilidadeRecallAbate::showLotMenu(const QPoint &pos)
{
    // popup() returns at once, so the menu cannot be a local variable; it is built for each
    // request and deletes itself on closing.
    QMenu *menu = m_lotBox->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("mnuLote"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction *trace = menu->addAction(QStringLiteral("Rastrear lotes..."));
    trace->setObjectName(QStringLiteral("RastrearLotes1"));
    // Decided when the menu opens. As the action is queued, traceLots tests running() again when
    // it finally starts.
    trace->setEnabled(!running() && !reportActionRunning());
    // After the menu has closed: the lookup is a dialog of its own.
    connect(trace, &QAction::triggered, this,
            [this] { QMetaObject::invokeMethod(this, [this] { traceLots(); }, Qt::QueuedConnection); });
    menu->popup(m_lotBox->mapToGlobal(pos));
}

// Traces lots picked in a search, independent of the report. The company and dates must pass the
// same validation as a report, but a problem ends in a return and not in SilentAbort, since no
// report action is being started.
void TF_RRastreabilidadeRecallAbate::traceLots()
{
    if (running())
        return;
    try {
        session::GlobalLibrary &lib = library();
        // The report's own check; a trace of picked lots has no lot or
        // sequence of the fields.
        RecallAsk a = ask();
        a.lote = 0;
        a.sequencia = 0;
        const RecallValidation checked = validateRecallRequest(lib, a);
        if (checked.problem) {
            fieldWidget(checked.problem->field)->setFocus();
            showMessage(this, MessageKind::Warning, kAtencao, checked.problem->message);
            return;
        }
        lookup::TF_PesquisaGlobal7Report *dialog = m_multiLookup ? m_multiLookup() : lookup::F_PesquisaGlobal7Report;
        if (!dialog)
            throw session::SessionError(QStringLiteral("A pesquisa não está disponível: o módulo foi finalizado."));
        // The search is configured through the dialog's public fields, so all of this must be set
        // before Open().
        dialog->parametrosPesquisa.Sql = traceLotPickStatement(lib.backend(), lookupScope());
        dialog->parametrosPesquisa.utilizaMultiplasSelecao = true;
        dialog->parametrosPesquisa.DefaultField = 2; // "Nº Lote"; "Pecuarista" and "Propriedade rural" follow
        dialog->parametrosPesquisa.DefaultOperator = 3;
        dialog->ResultField = 0; // "ID"
        const std::optional<QStringList> picked = dialog->Open();
        // Brings this window back to the front after the search, also when nothing was picked.
        activateWindow();
        if (!picked || picked->isEmpty())
            return;
        trace::TraceRequest t;
        t.parameters = checked.request->parameters;
        t.header = checked.request->header;
        for (const QString &id : *picked)
            t.lots.push_back(id.toLongLong());
        // The lots with their supplier and farm, in the parameters and the title.
        const QString origins = lotOriginsText(t.lots, lotsOfScope(lib, lookupScope()));
        t.header.lote = origins;
        // One lot gives "Lote ID" and its origin; three give "3 lotes:" and the list. The count is
        // inserted before the origins, so a percent sign followed by a digit in a supplier's name
        // is not taken for a placeholder.
        t.subject = t.lots.size() == 1 ? QStringLiteral("Lote ID %1").arg(origins)
                                       : QStringLiteral("%1 lotes: %2").arg(t.lots.size()).arg(origins);
        trace::RecallTraceWindow::open(m_library, std::move(t), this);
    } catch (const session::SessionError &e) {
        showError(e.message());
    }
}

// Holds the run without owning it: the caller passes null before the run is destroyed. The same
// call switches the fields, status line and cancel button, so the window's state always follows
// m_run.
void TF_RRastreabilidadeRecallAbate::setRunning(RecallReportRun *run)
{
    m_run = run;
    const bool busy = run != nullptr;
    // While it runs, the parameters stay as they are; only "Cancelar" and Esc act.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_companyBox, m_startDateBox, m_endDateBox, m_baseDateBox, m_lotBox,
                                          m_lotButton, m_traceButton, m_sequenceBox, m_sequenceButton,
                                          m_groupingBox})
        w->setEnabled(!busy);
    m_status->setVisible(busy);
    m_cancelButton->setVisible(busy);
    // The focused field may just have been disabled, so the focus goes to the cancel button, which
    // has been made visible above.
    if (busy)
        m_cancelButton->setFocus();
    else
        m_status->clear();
}

// Only requests the stop. The query returns Cancelled, or the print finds isCancelled() set
// between pages, and the window stays busy until then. Without a run it does nothing.
void TF_RRastreabilidadeRecallAbate::cancelRun()
{
    if (m_run) {
        m_status->setText(QStringLiteral("Cancelando..."));
        m_run->cancel();
    }
}

void TF_RRastreabilidadeRecallAbate::keyPressEvent(QKeyEvent *event)
{
    // During a run, Esc must not reach the base class; it is spent on the cancel request.
    if (event->key() == Qt::Key_Escape && running()) {
        cancelRun();
        return;
    }
    ui::TCF_Print_Form7::keyPressEvent(event);
}

void TF_RRastreabilidadeRecallAbate::closeEvent(QCloseEvent *event)
{
    // A run in progress still uses the window: stop it first.
    if (running()) {
        // The run's callbacks and its guard still refer to this window, so the close is refused
        // and only the cancel is requested. The window does not close by itself afterwards; the
        // user has to close it again.
        cancelRun();
        event->ignore();
        return;
    }
    ui::TCF_Print_Form7::closeEvent(event);
}

} // namespace recall::reports
