#pragma once
#include "reports/recall/RecallLookupStatement.h"
#include "reports/recalllayout/RecallRequest.h"
#include "ui/TCF_Print_Form7.h"
#include <QPointer>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace recall::lookup {
class TF_PesquisaGlobal7;
class TF_PesquisaGlobal7Report;
} // namespace recall::lookup
namespace rpt {
class DataPipeline;
}
namespace recall::ui {
class TCF_Preview7;
}
namespace recall::session {
class GlobalLibrary;
}
namespace recall::ui {
class TNumEdit;
}

namespace recall::reports {

class NullableDateEdit;
class RecallReportRun;

// "R210 - Relatório Recall Unificado": the parameter window of the recall
// report. Company, slaughter date range, production base date, optional lot
// and sequence (checked as typed, picked through the lookup dialog) and the
// grouping; "Visualiza" shows the report in the preview, "Imprime" prints it
// through the print dialog. A long run shows what it does and can be
// cancelled (Esc or "Cancelar").
class TF_RRastreabilidadeRecallAbate : public ui::TCF_Print_Form7 {
    Q_OBJECT
public:
    // The window's session and the single-pick lookup dialog on it, asked
    // for at each use; whatever they hold lives as long as the window. The
    // lookup is the module-wide F_PesquisaGlobal7 when none is given.
    using LibraryAccess = std::function<session::GlobalLibrary *()>;
    using LookupAccess = std::function<lookup::TF_PesquisaGlobal7 *()>;
    explicit TF_RRastreabilidadeRecallAbate(LibraryAccess library, LookupAccess lookup = {}, QWidget *parent = nullptr);
    ~TF_RRastreabilidadeRecallAbate() override;
    // The multi-pick lookup of "Rastrear lotes..." on the lot field; the
    // module-wide F_PesquisaGlobal7Report when none is given.
    using MultiLookupAccess = std::function<lookup::TF_PesquisaGlobal7Report *()>;
    void setMultiPickLookup(MultiLookupAccess lookup) { m_multiLookup = std::move(lookup); }

    // Reads the server clock (a failure throws session::SessionError), then
    // the local one. Modeless: shows the window and returns. Modal: refuses
    // with a warning when the clocks are more than three hours apart, else
    // runs the window until it is closed.
    void Executa(bool modal);

    // The lookup statement of lots ("L", and anything but "S") or sequences
    // ("S") for the window's current company and dates.
    QString MontaSqlPesquisa(const QString &Tipo, double Lote, double Sequencia) const;

    // Handlers, public so the window can be driven as the user would.
    void FormShow();
    void edtDataFinalExit();
    void edtLoteExit(QObject *Sender);
    void edtSequenciaExit(QObject *Sender);
    void btnLoteClick(QObject *Sender);
    void btnSequenciaClick(QObject *Sender);
    // "Rastrear lotes...": the lots of the company and dates picked in the
    // multi-pick lookup, traced under the window's parameters (checked as a
    // report's, the lot and sequence fields aside) in a trace window.
    void traceLots();

    // What the fields ask for; a report action checks it (RecallRequest.h).
    RecallAsk ask() const;
    // The rows and page count of the last report run (tests, status).
    int lastPageCount() const { return m_lastPageCount; }
    // True while a report run is in progress.
    bool running() const { return m_run != nullptr; }
    void cancelRun();

protected:
    void B_VisualizaClick(QObject *Sender) override;
    void B_ImprimeClick(QObject *Sender) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    session::GlobalLibrary &library() const;
    RecallLookupScope lookupScope() const;
    void fail(const QString &title, const QString &message, QWidget *focus);
    QWidget *fieldWidget(RecallField field) const;
    // Fills the company box; a long name is cut with "…" and shown whole as
    // the tip.
    void fillCompanies(const QList<RecallCompany> &companies);
    void showCompanyTip();
    // No company chosen: says so, focus on the company box.
    bool companyMissing();
    QVariant openLookup(LookupKind kind, int resultField);
    void showError(const QString &message);
    void setRunning(RecallReportRun *run);
    void addLabel(const QString &name, const QString &text, int x, int y, QWidget *buddy, bool right);
    // The preview's row hook: the pop-up caption of a report row, and the
    // trace window of its lots over `preview`.
    QString traceCaption(const rpt::DataPipeline &rows, int row) const;
    void traceReportRow(ui::TCF_Preview7 *preview, const RecallRequest &request, const rpt::DataPipeline &rows, int row);
    void showLotMenu(const QPoint &pos);

    LibraryAccess m_library;
    LookupAccess m_lookup;
    MultiLookupAccess m_multiLookup;
    QComboBox *m_companyBox;
    NullableDateEdit *m_startDateBox;
    NullableDateEdit *m_endDateBox;
    NullableDateEdit *m_baseDateBox;
    ui::TNumEdit *m_lotBox;
    QToolButton *m_lotButton;
    QLabel *m_lotLabel;
    QPushButton *m_traceButton;
    ui::TNumEdit *m_sequenceBox;
    QToolButton *m_sequenceButton;
    QLabel *m_sequenceLabel;
    QGroupBox *m_groupingBox;
    QButtonGroup *m_grouping;
    QLabel *m_status;
    QPushButton *m_cancelButton;
    RecallReportRun *m_run = nullptr;
    int m_lastPageCount = 0;
};

} // namespace recall::reports
