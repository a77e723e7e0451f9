/*
 * Cuts date ranges into whole-day parts and runs numbered work at once; the threads hold `work` by
 * reference, so both runners join them before returning.
 */
#include "RangeParts.h"
#include "process/QuietThread.h"
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace recall::reports {

std::vector<DayPart> splitIntoDays(const QDate &first, const QDate &last, int parts)
{
    const qint64 days = first.daysTo(last) + 1;
    // A reversed range, with zero or fewer days, still gives one part.
    const int n = int(std::clamp<qint64>(std::min<qint64>(parts, days), 1, 64));
    std::vector<DayPart> out;
    // 10 days in 3 parts start at days 0, 3 and 6, so the last takes 4.
    for (int i = 0; i < n; ++i)
        out.push_back({first.addDays(days * i / n), first.addDays(days * (i + 1) / n), i == n - 1});
    return out;
}

void runPartsAtOnce(std::size_t count, const std::function<void(std::size_t)> &work)
{
    std::vector<std::thread> threads;
    std::vector<std::size_t> here{0};
    for (std::size_t i = 1; i < count; ++i) {
        try {
            threads.push_back(recall::process::startQuietThread([&work, i] { work(i); }));
        } catch (const std::system_error &) {
            here.push_back(i);
        }
    }
    // With a count of 0 the preset part 0 must not run.
    for (const std::size_t i : here)
        if (i < count)
            work(i);
    for (std::thread &t : threads)
        t.join();
}

void runPartsBeside(std::size_t count, const std::function<void(std::size_t)> &work,
                    const std::function<void()> &beside)
{
    std::vector<std::thread> threads;
    std::vector<std::size_t> here;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads.push_back(recall::process::startQuietThread([&work, i] { work(i); }));
        } catch (const std::system_error &) {
            here.push_back(i);
        }
    }
    // Parts left without a thread hold up `beside`, but not the threads already running.
    for (const std::size_t i : here)
        work(i);
    beside();
    for (std::thread &t : threads)
        t.join();
}

} // namespace recall::reports
