/*
 * Keeps one replaceable clock function for the whole process and turns wall-clock times into day
 * counts that can be compared.
 */
#include "RecallClock.h"

namespace recall::reports {

namespace {
std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}
} // namespace

QDateTime localNow() { return clock() ? clock()() : QDateTime::currentDateTime(); }

std::function<QDateTime()> setLocalClock(std::function<QDateTime()> c)
{
    // After the swap, c holds the previous function, ready to return.
    std::swap(clock(), c);
    return c;
}

// For example, 1 January 1900 at 06:00 gives 2.25.
double dayCount(const QDateTime &wallClock)
{
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(wallClock.date())) + wallClock.time().msecsSinceStartOfDay() / 86400000.0;
}

bool clocksAgree(double serverDays, double localDays)
{
    return !(localDays < serverDays - 0.125 || localDays > serverDays + 0.125);
}

} // namespace recall::reports
