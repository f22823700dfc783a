// A named pipe for tests of code that must never open one and wait for a
// writer. Should the code block on it after all, the trap opens the pipe
// from the writing side once the time given has passed, so that the test
// fails with Sprung() instead of hanging.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korvtest {

class NamedPipeTrap
{
public:
    explicit NamedPipeTrap(const std::string& path, int releaseAfterMs = 10000)
        : m_path(path), m_bMade(mkfifo(path.c_str(), 0644) == 0)
    {
        if (m_bMade)
            m_thread = std::thread([this, releaseAfterMs] { Watch(releaseAfterMs); });
    }
    ~NamedPipeTrap()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    NamedPipeTrap(const NamedPipeTrap&) = delete;
    NamedPipeTrap& operator=(const NamedPipeTrap&) = delete;

    bool Made() const { return m_bMade; }
    // Something was blocked on the pipe and had to be let go.
    bool Sprung() const { return m_bSprung; }

private:
    void Watch(int releaseAfterMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(releaseAfterMs), [this] { return m_bDone; }))
            return;
        // A writer that opens and closes gives a blocked reader its end of
        // file; without a reader the open fails and is tried again.
        while (!m_bDone) {
            const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_bSprung = true;
                close(fd);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_bDone; });
        }
    }

    std::string m_path;
    bool m_bMade;
    std::atomic<bool> m_bSprung{false};
    bool m_bDone = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace korvtest
