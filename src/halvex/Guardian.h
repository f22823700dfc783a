// What cleans up after a Halvex that is killed outright (SIGKILL, the
// out-of-memory killer), when none of its own clean-up can run: a forked
// copy of Halvex, in a session of its own, that holds the read end of a pipe
// from Halvex and the private folder's lock. When the pipe closes without
// Halvex having said that it cleaned up itself, the guardian ends PHP's whole
// process group and removes the private folder, then ends too.
// CHalvexApp owns one, started right after the private folder exists.
#pragma once

#include <string>
#include <sys/types.h>

namespace halvex {

class CGuardian
{
public:
    CGuardian() = default;
    // Closes the pipe: a guardian not released cleans up now.
    ~CGuardian();
    CGuardian(const CGuardian&) = delete;
    CGuardian& operator=(const CGuardian&) = delete;

    // Forks the guardian for the folder; lockFd is the folder's lock, which
    // the guardian keeps locked until it is done. Call while Halvex runs no
    // other thread. Throws CHalvexError when it cannot fork.
    void Start(const std::string& folder, int lockFd);
    // The process group to end should Halvex be killed (PHP's).
    void WatchGroup(pid_t group);
    // Halvex has ended PHP and removed the folder itself: the guardian ends
    // without doing anything.
    void Release();

    pid_t ProcessId() const { return m_pid; }

private:
    void Tell(const std::string& line);

    int m_pipe = -1;
    pid_t m_pid = -1;
};

} // namespace halvex
