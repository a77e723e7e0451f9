#pragma once
#include <cstddef>
#include <functional>

namespace recall::reports {

// Runs work(i) for every part i of `count` at once: part 0 on the calling
// thread, each other on a thread of its own (on the calling thread when none
// can be had), and returns when all have ended. `work` must not throw.
//
// The threads leave the termination signals (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) to the calling thread: a program's handlers for them (removing
// half-written files, say) expect to run where the program blocks them
// around its own critical steps.
void runPartsAtOnce(std::size_t count, const std::function<void(std::size_t)> &work);

} // namespace recall::reports
