// A worker thread that leaves the termination signals to the thread that
// starts it.
#pragma once

#include <functional>
#include <thread>

namespace recall::process {

// Starts `work` on a new thread with SIGINT, SIGTERM, SIGHUP and SIGQUIT
// blocked: a program's handlers for them (removing half-written files, say)
// expect to run where the program blocks them around its own critical steps.
// Throws std::system_error when no thread can be had.
std::thread startQuietThread(std::function<void()> work);

} // namespace recall::process
