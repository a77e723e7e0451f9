/*
 * Keeps one replaceable time source for localNow(), which falls back to the system clock while it
 * is empty, and tests two day counts for closeness.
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
    std::swap(clock(), c);
    return c;
}

bool clocksAgree(double serverDays, double localDays)
{
    return !(localDays < serverDays - 0.125 || localDays > serverDays + 0.125);
}

} // namespace recall::reports
