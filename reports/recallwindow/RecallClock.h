#pragma once
#include <QDateTime>
#include <functional>

namespace recall::reports {

// The local clock as the report window reads it. Replaceable so tests can
// set the time; an empty function restores the system clock. Returns the
// previous function.
QDateTime localNow();
std::function<QDateTime()> setLocalClock(std::function<QDateTime()> clock);

// The window opens modally only when the local clock lies within three
// hours (0.125 day) of the server's, both ends allowed.
bool clocksAgree(double serverDays, double localDays);

} // namespace recall::reports
