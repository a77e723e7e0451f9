#pragma once
#include <QDate>
#include <cstddef>
#include <functional>
#include <vector>

// A long date range read in parts of whole days at once.
namespace recall::reports {

// One part: the days from `first` up to, not including, `next`; the last
// part runs through the range's own end instead.
struct DayPart {
    QDate first, next;
    bool last = false;
};

// The range from `first` to `last` (whole days) cut into at most `parts`
// parts of nearly equal days, never more than its days and at least one.
std::vector<DayPart> splitIntoDays(const QDate &first, const QDate &last, int parts);

// Runs work(i) for every part i of `count` at once: part 0 on the calling
// thread, each other on a thread of its own (on the calling thread when none
// can be had), and returns when all have ended. `work` must not throw. The
// threads leave the termination signals to the calling thread
// (recall::process::startQuietThread).
void runPartsAtOnce(std::size_t count, const std::function<void(std::size_t)> &work);

// Runs work(i) for every part i of `count`, each on a thread of its own,
// while the calling thread runs `beside` (once); returns when all have
// ended. A part that cannot have a thread runs on the calling thread, before
// `beside`. Neither may throw.
void runPartsBeside(std::size_t count, const std::function<void(std::size_t)> &work,
                    const std::function<void()> &beside);

} // namespace recall::reports
