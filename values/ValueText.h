#pragma once
#include <QString>
#include <QVariant>

namespace recall::valuetext {

// The module's short date form, day/month/four-digit year: every date shown
// or typed as text (fields, captions, lookup literals, logs) uses it.
QString shortDateFormat();

// A date with its time of day as shown: the short date form and 24-hour time.
QString shortDateTimeFormat();

// Whether a value holds a number of any numeric type: such a value is
// aligned right, written unquoted and formatted as a number.
bool isNumeric(const QVariant &value);

} // namespace recall::valuetext
