#pragma once
#include "reports/recall/RecallHeaderTexts.h"
#include "reports/recall/RecallParameters.h"
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace rpt {
class DataPipeline;
}
namespace recall {
class RecallReport;
}
namespace recall::session {
class GlobalLibrary;
}

namespace recall::reports {

// What a refused request points at: a field of the report window, an option
// of recall-report.
enum class RecallField { Empresa, DataInicial, DataFinal, DataBase, Lote, Sequencia };

// What the report window's fields or recall-report's arguments ask for, as
// given: the dates as typed (dd/mm/yyyy; no digits at all is an empty field).
struct RecallAsk {
    std::optional<qint64> empresa; // none: no company chosen; 0: "<Todas>"
    QString dataInicial;
    QString dataFinal;
    QString dataBase;
    double lote = 0; // the lot's identifier; 0: all
    double sequencia = 0; // 0: all
    int agrupamento = 0; // 0 "Por Lote", 1 "Por Sequência de Abate"
};

// One run of the recall report, checked: the bound values of the query, the
// page-header texts and whether the lot totals show.
struct RecallRequest {
    RecallParameters parameters;
    RecallHeaderTexts header;
    // With "<Todas>": the companies the user may see, code to the listed
    // text "( 02) NAME",
    // for the day headings; empty with one company.
    QHash<qint64, QString> companyNames;
    bool lotFooterVisible() const { return parameters.quebraSequenciaAbate == 1; }
};

struct RecallProblem {
    QString message;
    RecallField field;
};

// The checks that need no database, in the order a report action runs them:
// the dates (empty, not a date, out of order), the company chosen, lot and
// sequence as whole numbers in range, a sequence only with a lot.
std::optional<RecallProblem> checkRecallFields(const RecallAsk &ask);

// Either the request or why it is refused.
struct RecallValidation {
    std::optional<RecallRequest> request;
    std::optional<RecallProblem> problem;
};

// The one check of a report about to run (window and recall-report): the
// fields, then the company among those the user may see, the lot and then
// the sequence among the slaughter records of that company and those dates.
// Database failures throw session::SessionError.
RecallValidation validateRecallRequest(const session::GlobalLibrary &library, const RecallAsk &ask);

// The refusal of a lot or sequence that is no whole number of the range
// (isLotOrSequence); `shown` is what the user gave (cut when long).
QString invalidLotOrSequenceMessage(RecallField field, const QString &shown);

// The page header of a run over every company, lot and sequence.
RecallHeaderTexts headerForAll();

// The refusals the report window's field checks share with a run: no
// company chosen, a sequence without a lot, a lot or a lot's sequence not
// among the records of the company and dates.
QString noCompanyMessage();
QString lotFirstMessage();
QString lotNotFoundMessage();
QString sequenceNotFoundMessage();

// The preview's and recall-report's word for a run that found no row.
QString noRecordsText();

// Sets up the laid-out report of one request: the rows, the page-header
// texts, the lot totals, where the logo comes from, and the status said
// when there is no row.
void configureRecallReport(RecallReport &report, const RecallRequest &request, const rpt::DataPipeline *rows,
                           std::function<QImage()> logo);

} // namespace recall::reports
