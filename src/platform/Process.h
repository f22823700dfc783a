// Child processes: starting, watching and ending them, and reading what the
// system knows of other processes.
//
// The programs start outside programs from Windows-style command lines (the
// program path in double quotes, then the arguments), so SpawnCommandLine
// splits such a line by the rules a Windows program's runtime applies and
// starts the first token with the rest as its arguments. Every child gets a
// process group of its own, our environment and, unless told otherwise, our
// current folder and standard streams.
//
// A ProcessHandle refers to one process for its whole life (a pidfd), so a
// process id that the system reuses never redirects a wait or a termination
// to a stranger. Handles of children we started also reap them once they are
// seen to have ended.
//
// To give a child pipes: make them with pipe2(O_CLOEXEC), pass the child's
// ends in SpawnOptions (they reach fds 0, 1 and 2 without close-on-exec),
// then close the child's ends here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <wx/string.h>

namespace platform {

using ProcessId = std::int32_t;

// Splits a command line into its arguments as a Windows program's runtime
// does: blanks (space, tab) separate, double quotes group and may start or
// end anywhere in an argument, "" inside quotes is a literal quote, and a run
// of backslashes is literal unless a quote follows it (then each pair is one
// backslash and an odd one makes the quote literal). The first token, the
// program, is taken as the system takes it: quotes group, no escapes.
std::vector<wxString> SplitCommandLine(const wxString& commandLine);

// The arguments after the program by the same rules: the command line
// without its program token, split.
std::vector<wxString> SplitArguments(const wxString& arguments);

// One argument as SplitArguments reads it back unchanged, whatever it holds:
// in double quotes, with each quote and the backslashes before a quote
// escaped.
wxString QuoteArgument(const wxString& argument);

// An auto-reset wake-up for a thread that waits on a process: Signal wakes
// one wait, which consumes it. Signals do not count up beyond "signalled".
class WakeUpEvent
{
public:
    WakeUpEvent();
    ~WakeUpEvent();
    WakeUpEvent(const WakeUpEvent&) = delete;
    WakeUpEvent& operator=(const WakeUpEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    void Signal();
    // Clears the signal; true when it was set.
    bool Consume();
    // Clears it without reporting: as the constructor of an auto-reset event
    // that was made signalled and then reset.
    void Reset() { Consume(); }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

enum class WaitResult {
    Ended,    // the process has ended (and, when it was our child, is reaped)
    WokenUp,  // the wake-up was signalled (and is now consumed)
    TimedOut, // neither within the time given
    Failed    // no valid handle, or the wait itself failed
};

struct SpawnOptions
{
    // Descriptors that become the child's standard input, output and error;
    // -1 leaves ours.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // The child's current folder; empty: ours.
    wxString workingFolder;
    // The child's environment as "NAME=value" byte strings; unset: ours.
    // Bytes as they are: nothing here goes through the C library's locale.
    std::optional<std::vector<std::string>> environment;
    // The system kills the child when the thread that starts it ends, and so
    // when we end in any way (a crash, kill -9): for helpers that are of no
    // use without us and must not outlive us.
    bool endWithParent = false;
};

// Our environment as "NAME=value" byte strings, to change for a child.
std::vector<std::string> CurrentEnvironment();
// The value of name in environment; false when it is not set.
bool GetEnvironmentValue(const std::vector<std::string>& environment, const std::string& name,
                         std::string* value);
// Sets name to value in environment, in place of an earlier value.
void SetEnvironmentValue(std::vector<std::string>& environment, const std::string& name,
                         const std::string& value);

class ProcessHandle;
ProcessHandle SpawnProcess(const std::vector<wxString>& argv, const SpawnOptions& options, int* error);

class ProcessHandle
{
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Any process we may see; an invalid handle when it is gone or hidden.
    static ProcessHandle Open(ProcessId id);

    bool IsValid() const { return m_fd >= 0; }
    ProcessId Id() const { return m_id; }
    // The pidfd: readable once the process has ended.
    int Fd() const { return m_fd; }

    // Waits until the process ends, the wake-up (if given) is signalled, or
    // timeoutMs passes (negative: no time-out). An ended child of ours is
    // reaped here, so it leaves no zombie.
    WaitResult Wait(int timeoutMs, WakeUpEvent* wakeUp = nullptr);
    bool HasEnded() { return Wait(0) == WaitResult::Ended; }

    // How our child ended, as waitpid reports it (read it with WIFEXITED,
    // WEXITSTATUS, WIFSIGNALED, ...), once this handle has reaped it; -1
    // before that, and for a process that is not our child.
    int ExitStatus() const { return m_exitStatus; }

    // Ends the process at once (SIGKILL; only that process, not its group).
    // True when the signal was delivered.
    bool Terminate();

    // Full path of the process's program file, empty when it cannot be read.
    wxString ImagePath() const;

    // Releases the handle. A child of ours that has already ended is reaped;
    // one that still runs is left running.
    void Close();

private:
    ProcessHandle(ProcessId id, int fd, bool ownChild) : m_id(id), m_fd(fd), m_ownChild(ownChild) {}
    void Reap(bool block);

    ProcessId m_id = 0;
    int m_fd = -1;
    bool m_ownChild = false;
    int m_exitStatus = -1;

    friend ProcessHandle SpawnProcess(const std::vector<wxString>&, const SpawnOptions&, int*);
};

// Starts argv[0] (looked up on PATH when it holds no "/") with argv as its
// arguments, in a new process group, with our environment (or the one in
// options), signal dispositions
// at their defaults and an empty signal mask. On failure returns an invalid
// handle and stores the errno value in *error (ENOENT when the program file
// does not exist, EACCES when it cannot be run, ...).
ProcessHandle SpawnProcess(const std::vector<wxString>& argv, const SpawnOptions& options = {},
                           int* error = nullptr);

// SplitCommandLine, then SpawnProcess. An empty command line fails with
// ENOENT.
ProcessHandle SpawnCommandLine(const wxString& commandLine, const SpawnOptions& options = {},
                               int* error = nullptr);

// One row of the process table.
struct ProcessEntry
{
    ProcessId id = 0;
    ProcessId parentId = 0;
};

// Every process we can see, in the order the system lists them. False when
// the process table cannot be read.
bool SnapshotProcesses(std::vector<ProcessEntry>& entries);

// Parent of a process, 0 when the process is gone or cannot be read.
ProcessId ParentProcessId(ProcessId id);

// Full path of a process's program file, empty when it cannot be read (gone,
// another user's, a kernel thread).
wxString ProcessImagePath(ProcessId id);

ProcessId CurrentProcessId();

// Full path of the running program's file, from the system as bytes (wx's
// own lookup converts through the C library's locale and loses non-ASCII
// folders under it).
wxString OwnProgramPath();

// The running program's arguments after its name, byte for byte as it was
// started with them (wx's argv passes through the C library's locale, which
// drops what it cannot convert).
std::vector<wxString> OwnCommandLineArguments();

} // namespace platform
