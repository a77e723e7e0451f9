#pragma once
#include <QString>
#include <QStringView>

namespace recall::session {

// Letter case the way the database servers' upper()/lower() change it: each
// character to its one-character Unicode mapping, accented letters included
// ("ção" <-> "ÇÃO"), lengths kept ("ß" stays "ß"). The lookups convert the
// search text with these, and the embedded database's upper()/lower() use
// them too, so a value and a typed text always agree.
QString upperCase(QStringView text);
QString lowerCase(QStringView text);

} // namespace recall::session
