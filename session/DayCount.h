#pragma once
#include <QDateTime>

namespace recall::session {

// A date and time as the host counts it: days since 30/12/1899, the fraction
// being the time of day. Taken from the calendar date and the wall-clock
// time alone: a difference of two local instants would carry the time
// zone's history (local mean time in 1899, summer time) into the count.
inline double dayCountSince1899(const QDateTime &dt)
{
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(dt.date())) + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace recall::session
