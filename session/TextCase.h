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

// Accents off the letters Portuguese (and its neighbours) write with them,
// case kept ("Antônia" -> "Antonia", "ÇÃO" -> "CAO"): what a search that
// ignores accents compares. The statements do the same with the servers'
// translate(column, accentedLetters(), plainLetters()), the two lists bound
// as values, so the typed text and the column fold by this one table.
QString withoutAccents(QStringView text);
const QString &accentedLetters();
const QString &plainLetters();
// Case and accents off: upper case without accents, blanks around trimmed.
QString searchKey(QStringView text);

} // namespace recall::session
