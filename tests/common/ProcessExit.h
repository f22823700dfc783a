// How a whole-program run ended. A run that a test lets end by itself must
// end normally (status 0, no signal): a program that crashes while a test
// watches it fails that test, even when everything else looked right.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>

#include "platform/Process.h"

namespace korvtest {

// "exit status 3", "signal 11 (Segmentation fault)", as waitpid reported it.
inline std::string DescribeExit(int status)
{
    if (status < 0)
        return "no exit status (not reaped by this handle)";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")" +
               (WCOREDUMP(status) ? ", core dumped" : "");
    return "wait status " + std::to_string(status);
}

// A waitpid status that says: exited by itself with expected.
inline ::testing::AssertionResult ExitedWith(int status, int expected = 0)
{
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "ended with " << DescribeExit(status) << ", expected exit status " << expected;
}

// A waitpid status that says: ended by signal.
inline ::testing::AssertionResult KilledBy(int status, int signal)
{
    if (status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == signal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "ended with " << DescribeExit(status) << ", expected signal " << signal;
}

// Waits up to timeoutMs for our child to end; the failure when it does not.
inline ::testing::AssertionResult Ends(platform::ProcessHandle& process, int timeoutMs)
{
    if (!process.IsValid() && process.ExitStatus() < 0)
        return ::testing::AssertionFailure() << "no process";
    if (process.IsValid() && process.Wait(timeoutMs) != platform::WaitResult::Ended)
        return ::testing::AssertionFailure()
               << "process " << process.Id() << " still runs after " << timeoutMs << " ms";
    return ::testing::AssertionSuccess();
}

// Waits up to timeoutMs for our child to end, then checks how it ended.
inline ::testing::AssertionResult EndsWithStatus(platform::ProcessHandle& process, int timeoutMs,
                                                 int expected)
{
    const ::testing::AssertionResult ended = Ends(process, timeoutMs);
    return ended ? ExitedWith(process.ExitStatus(), expected) : ended;
}

inline ::testing::AssertionResult EndsNormally(platform::ProcessHandle& process, int timeoutMs)
{
    return EndsWithStatus(process, timeoutMs, 0);
}

inline ::testing::AssertionResult EndsBySignal(platform::ProcessHandle& process, int timeoutMs, int signal)
{
    const ::testing::AssertionResult ended = Ends(process, timeoutMs);
    return ended ? KilledBy(process.ExitStatus(), signal) : ended;
}

} // namespace korvtest
