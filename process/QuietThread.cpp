#include "process/QuietThread.h"

#include <csignal>
#include <pthread.h>

namespace recall::process {

std::thread startQuietThread(std::function<void()> work)
{
    // A new thread starts with the mask of the thread that makes it.
    sigset_t block, saved;
    sigemptyset(&block);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&block, s);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    struct Restore {
        sigset_t *mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
    } restore{&saved};
    return std::thread(std::move(work));
}

} // namespace recall::process
