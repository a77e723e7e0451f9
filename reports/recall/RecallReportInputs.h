#pragma once
#include "RecallHeaderTexts.h"
#include "RecallParameters.h"
#include <QDate>
#include <QString>
#include <optional>

namespace recall::reports {

// What the report window holds when a report action starts: the company as
// listed (code and list text), the three dates (null when a field is empty),
// lot and sequence with their field texts and label captions, the grouping.
struct RecallWindowInputs {
    qint64 empresa = 0;
    QString empresaText; // the list's text: "( 01) NAME" or "<Todas>"
    QDate dataInicial;
    QDate dataFinal;
    QDate dataBase;
    double lote = 0;
    double sequencia = 0;
    QString loteText;
    QString loteLabel;
    QString sequenciaText;
    QString sequenciaLabel;
    int agrupamento = 0; // 0 "Por Lote", 1 "Por Sequência de Abate"
};

enum class RecallInputField { DataInicial, DataFinal, DataBase };

struct RecallInputProblem {
    QString message;
    RecallInputField focus;
};

// The checks of a report action, in their order; the first one that fails.
std::optional<RecallInputProblem> validateRecallInputs(const RecallWindowInputs &in);

// The seven bound values of Q_Relatorio, in the order they are bound:
// company, base date, start and end dates, grouping, lot, sequence.
RecallParameters recallParametersFrom(const RecallWindowInputs &in);

// The page-header texts as the window writes them: "<code> - <list text>",
// "<lot field> - <lot label>", "<sequence field> - <sequence label>".
RecallHeaderTexts recallHeaderTextsFrom(const RecallWindowInputs &in);

// The lot totals band shows exactly when grouping by slaughter sequence.
inline bool lotFooterVisible(int agrupamento) { return agrupamento == 1; }

} // namespace recall::reports
