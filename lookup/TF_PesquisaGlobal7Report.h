#pragma once
#include "LookupDialog.h"
#include "TF_PesquisaGlobal7.h"
#include <QStringList>
#include <QVariant>
#include <optional>

class QCheckBox;

namespace recall::lookup {

// The description of a multi-pick lookup, filled by the caller before Open.
struct TParametrosPesquisa {
    QString Sql; // the caller's SELECT
    QVariant ResultField = 1; // not read by the dialog (see its ResultField)
    QVariant DefaultField = 2; // 1-based over the data columns (no mark, no active flag)
    QVariant DefaultOperator = 3; // 1-based over "Iniciado" ... "<>"
    QString nomeCampoAtivo; // the active-flag column, upper case; empty for none
    pgStyle Style = pgWordSearch; // not read by the dialog: it always searches
    bool utilizaMultiplasSelecao = false;
};

// The module-wide multi-pick lookup dialog for report windows: the
// single-pick dialog's search plus a mark column "SEL" (several rows
// returned at once) and the "Ativos"/"Inativos" filter on an active-flag
// column. Lives, like the single-pick one, from start-up to teardown.
class TF_PesquisaGlobal7Report : public LookupDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7Report(session::GlobalLibrary &library, QWidget *parent = nullptr);
    ~TF_PesquisaGlobal7Report() override;

    // 0-based column whose text is returned, counted without the mark column
    // in multi-pick mode.
    int ResultField = 0;
    TParametrosPesquisa parametrosPesquisa;

    // Shows the lookup described in parametrosPesquisa. On confirm, the text
    // of column ResultField of every marked row (of the one row when the
    // result holds exactly one; of the current row outside multi-pick mode),
    // possibly none; std::nullopt when the user cancels or closes the window.
    // The parameter record is reset by the time it returns. Throws
    // session::SessionError for a statement the server rejects or one with
    // more columns than the grid binds (11 with the mark column, else 10).
    std::optional<QStringList> Open();

    bool B_LocalizaClick() override;
    void gridDoubleClick() override;
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void chkAtivosClick();
    void chkInativosClick();

    // The record's values after a reset.
    static TParametrosPesquisa resetParameters() { return {}; }

protected:
    void cdsMainAfterOpen() override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildFrame();
    void bindColumns();
    void setMarks(int how); // 1 all, 0 none, -1 invert
    void filterBoxClicked();

    QWidget *m_activePanel = nullptr;
    QCheckBox *m_activeBox = nullptr;
    QCheckBox *m_inactiveBox = nullptr;
    QWidget *m_markPanel = nullptr;
    QAction *m_markAllAction = nullptr;
    bool m_updatingChecks = false;
    bool m_showing = false;
    bool m_sizeToContent = false;
    QString m_activeField; // the active-flag column as the result names it
};

// The module-wide instance (lookup/SessionDialogs.h).
extern TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report;

} // namespace recall::lookup
