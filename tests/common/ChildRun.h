// Runs a piece of a test in a forked child process, for what must not touch
// the test process itself (a mount namespace, a dropped user, a resource
// limit). The body must not use gtest assertions: it returns "" when
// everything held, else what did not, and that text comes back here.
#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace korvtest {

inline std::string RunInChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return "pipe failed";
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        close(channel[0]);
        const std::string result = body();
        ssize_t ignored = write(channel[1], result.data(), result.size());
        (void)ignored;
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.append(buffer, size_t(n));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally (status " + std::to_string(status) + "): " + result;
    return result;
}

} // namespace korvtest
