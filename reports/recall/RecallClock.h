#pragma once
#include <QDateTime>
#include <functional>

namespace recall::reports {

// The local clock as the report window reads it. Replaceable so tests can
// set the time; an empty function restores the system clock. Returns the
// previous function.
QDateTime localNow();
std::function<QDateTime()> setLocalClock(std::function<QDateTime()> clock);

// A wall-clock date and time as a day count since 30/12/1899 whose fraction
// is the time of day, from the calendar date and the time alone (no time
// zone offset can leak in).
double dayCount(const QDateTime &wallClock);

// The window opens modally only when the local clock lies within three
// hours (0.125 day) of the server's, both ends allowed.
bool clocksAgree(double serverDays, double localDays);

} // namespace recall::reports
