#include "halvex/Guardian.h"

#include "halvex/HalvexError.h"
#include "halvex/PrivateFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace halvex {

namespace {

// The guardian's whole life, in the forked child; never returns.
[[noreturn]] void Guard(int input, int lockFd, const std::string& folder)
{
    // Away from Halvex's session and process group, and under a name of its
    // own, so that what ends those or every "Halvex" (killall) does not end
    // the guardian with them.
    setsid();
    prctl(PR_SET_NAME, "halvex-guard");
    // Holding Halvex's pipes would keep lumbrex waiting for their end.
    const int devNull = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        dup2(devNull, fd);
    const int low = std::min(input, lockFd), high = std::max(input, lockFd);
    close_range(STDERR_FILENO + 1, static_cast<unsigned>(low - 1), 0);
    close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
    close_range(static_cast<unsigned>(high + 1), ~0U, 0);

    pid_t group = 0;
    bool released = false;
    std::string line;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(input, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (line == "released")
                released = true;
            else if (line.rfind("group ", 0) == 0)
                group = static_cast<pid_t>(std::atol(line.c_str() + 6));
            line.clear();
        }
    }
    if (!released) {
        // PHP's workers and what the site started are all in its group.
        if (group > 0)
            kill(-group, SIGKILL);
        CPrivateFolder::RemoveTree(folder, CPrivateFolder::kLockName);
    }
    _exit(0);
}

} // namespace

CGuardian::~CGuardian()
{
    if (m_pipe >= 0)
        close(m_pipe);
}

void CGuardian::Start(const std::string& folder, int lockFd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw CHalvexError(SystemErrorText("cannot make a pipe for the guardian", errno));
    const pid_t pid = fork();
    if (pid < 0) {
        const int err = errno;
        close(fds[0]);
        close(fds[1]);
        throw CHalvexError(SystemErrorText("cannot start the guardian", err));
    }
    if (pid == 0) {
        close(fds[1]);
        Guard(fds[0], lockFd, folder);
    }
    close(fds[0]);
    m_pipe = fds[1];
    m_pid = pid;
}

void CGuardian::Tell(const std::string& line)
{
    if (m_pipe < 0)
        return;
    const std::string text = line + '\n';
    // Short lines go into an empty pipe in one write; the guardian reads them all.
    while (write(m_pipe, text.data(), text.size()) < 0 && errno == EINTR) {
    }
}

void CGuardian::WatchGroup(pid_t group)
{
    Tell("group " + std::to_string(group));
}

void CGuardian::Release()
{
    Tell("released");
    if (m_pipe >= 0)
        close(m_pipe);
    m_pipe = -1;
}

} // namespace halvex
