#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace recall::valuetext {

// The module's short date form, day/month/four-digit year: every date shown
// or typed as text (fields, captions, lookup literals, logs) uses it.
QString shortDateFormat();

// A date with its time of day as shown: the short date form and 24-hour time.
QString shortDateTimeFormat();

// A day and time as the plant's records keep them: wall-clock fields with no
// zone, held as UTC so that every day has its midnight. In local time a day
// whose clocks jump forward at midnight (daylight saving in Brazil until
// 2019) has none, and such a value would be invalid: its rows would lose
// their date, or a range starting that day would miss them.
QDateTime wallClock(const QDate &day, const QTime &time = QTime(0, 0));
// The same fields, from a date-time of any zone, valid or not (a driver
// hands out an invalid local date-time for a midnight that does not exist,
// its fields intact). Invalid when it has no date.
QDateTime wallClock(const QDateTime &value);
// A date or date-time value as a date-time: a date is its midnight.
QDateTime asDateTime(const QVariant &value);

// Whether a value holds a number of any numeric type: such a value is
// aligned right, written unquoted and formatted as a number.
bool isNumeric(const QVariant &value);

} // namespace recall::valuetext
