/*
 * Wraps the pipe system calls so that reads and writes survive signal interruptions. Reads retry
 * on EINTR. The timed read first polls against a monotonic deadline and then does one plain read.
 * A write loops until every byte is out, with SIGPIPE held back for the thread.
 */
#include "platform/Pipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {

bool CreatePipe(int& readEnd, int& writeEnd)
{
    int ends[2];
    // pipe2 sets close-on-exec on both ends in the same call that creates them.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        readEnd = writeEnd = -1;
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

void ClosePipeEnd(int& fd)
{
    if (fd >= 0)
        close(fd); // on Linux the descriptor is gone even after EINTR
    fd = -1;
}

long ReadPipeOnce(int fd, void* buffer, std::size_t size)
{
    ssize_t n;
    do {
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return long(n);
}

long ReadPipeOnce(int fd, void* buffer, std::size_t size, int timeoutMs)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds on the monotonic clock, so a change of wall-clock time does not stretch the
    // wait; a negative timeout counts as 0.
    const long long deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Recomputed on each pass, so a retry after EINTR uses only the time that is left instead
        // of the full timeout again.
        const long long left = deadline - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
        pollfd wanted = {fd, POLLIN, 0};
        const int ready = poll(&wanted, 1, left > 0 ? int(left) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        if (ready == 0)
            return kPipeTimedOut;
        // poll also reports a closed write end as ready, so this read then returns 0 rather than
        // blocking.
        return ReadPipeOnce(fd, buffer, size);
    }
}

bool WritePipe(int fd, const void* data, std::size_t size)
{
    // SIGPIPE is blocked for this thread while writing, and one raised by
    // this write is taken back, so that the process's own handling of the
    // signal stays as it was.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    // Checked after blocking: a SIGPIPE that was already pending before this write is left for the
    // process, and only a new one is taken back.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno == EPIPE && !wasPending) {
                const timespec noWait{};
                // A zero timeout takes the pending SIGPIPE without waiting.
                sigtimedwait(&pipeSignal, nullptr, &noWait);
            }
            ok = false;
            break;
        }
        bytes += n;
        size -= size_t(n);
    }
    // The earlier mask comes back on both the success and the failure path.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

} // namespace platform
