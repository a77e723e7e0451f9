#pragma once
#include <QString>

namespace recall::session {
class GlobalLibrary;
}

namespace recall::reports {

// The three page-header texts of the recall report, as the report window
// writes them: "<code> - <company as listed>", "<lot> - <description>" and
// "<sequence> - <slaughter date>", with "<Todas>"/"<Todos>" for 0.
struct RecallHeaderTexts {
    QString empresa;
    QString lote;
    QString sequencia;
};

// The company list shows a company as its code in Oracle's "09" form (a
// blank for the sign, two digits) in parentheses, then its name.
QString companyListText(qint64 code, const QString &razaoSocial);

// Reads what the texts need from the database. Throws session::SessionError
// with a message naming the parameter when the company is not visible to the
// user, the lot does not exist, or the sequence is not one of the lot's.
RecallHeaderTexts loadHeaderTexts(const session::GlobalLibrary &library, double empresa, double lote, double sequencia);

} // namespace recall::reports
