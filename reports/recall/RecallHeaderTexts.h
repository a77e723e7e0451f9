#pragma once
#include <QString>

namespace recall::reports {

// The three page-header texts of the recall report: "<code> - <company as
// listed>", "<lot> - <description>" and "<sequence> - <slaughter date>",
// with "<Todas>"/"<Todos>" for 0 (RecallRequest.h builds them).
struct RecallHeaderTexts {
    QString empresa;
    QString lote;
    QString sequencia;
};

// The company list shows a company as its code in the "09" number form (a
// blank for the sign, two digits; hashes when it does not fit) in
// parentheses, then its name.
QString companyListText(qint64 code, const QString &razaoSocial);

} // namespace recall::reports
