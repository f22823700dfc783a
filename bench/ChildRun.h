// Runs a program as a child and measures it, for the benchmarks that time
// our work against another program's (zip).
#pragma once

#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

struct ChildRun
{
    bool ok = false;      // exited with status 0
    int status = 0;       // as wait gave it
    double seconds = 0;   // wall time
    long peakKiB = 0;     // the child's peak resident size
};

// Runs argv (looked up on PATH) in folder and waits for it.
inline ChildRun RunChild(const std::vector<std::string>& argv, const std::string& folder)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ChildRun run;
    rusage usage{};
    if (pid > 0 && wait4(pid, &run.status, 0, &usage) == pid) {
        run.ok = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
        run.peakKiB = usage.ru_maxrss;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

} // namespace bench
