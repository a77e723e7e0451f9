#include "RecallHeaderTexts.h"
#include <cstdlib>

namespace recall::reports {

QString companyListText(qint64 code, const QString &razaoSocial)
{
    // to_char(n, '09'): sign position, then at least two digits; a number
    // too wide for the mask prints as hashes.
    QString digits;
    if (code > 99 || code < -99)
        digits = QStringLiteral("###");
    else
        digits = (code < 0 ? QStringLiteral("-") : QStringLiteral(" "))
                 + QStringLiteral("%1").arg(std::llabs(code), 2, 10, QLatin1Char('0'));
    return QStringLiteral("(%1) %2").arg(digits, razaoSocial);
}

} // namespace recall::reports
