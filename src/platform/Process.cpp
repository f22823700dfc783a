/*
 * Controls child processes on Linux through pidfds and reads /proc. Command lines are split by
 * SplitArgumentsInto into argv. SpawnProcess converts argv to byte strings and starts the child
 * either with posix_spawnp or, when the child must die with us, with ForkEndingWithParent, and
 * then opens a pidfd that the returned ProcessHandle owns. Wait polls that pidfd together with an
 * optional WakeUpEvent eventfd and reaps our own children through Reap, and Close reaps without
 * blocking before it releases the descriptor. The process-table functions read /proc/<pid>/stat,
 * /exe and /proc/self/cmdline directly as bytes.
 */
#include "platform/Process.h"

#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

bool IsBlank(wxUniChar c)
{
    return c == ' ' || c == '\t';
}

// Debian 12's <sys/pidfd.h> lacks C linkage for C++, so the calls go
// through syscall().
int PidfdOpen(pid_t pid)
{
    // Flags 0 ask for a plain pidfd; the result is -1 with errno set when the process cannot be
    // opened.
    return int(syscall(SYS_pidfd_open, pid, 0u));
}

int PidfdKill(int pidfd)
{
    // The signal goes through the pidfd, so it reaches the process the descriptor refers to even
    // if its numeric id has since been reused.
    return int(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0u));
}

int CloseNoEintr(int fd)
{
    // On Linux the descriptor is released even when close reports EINTR.
    return close(fd);
}

// Reads in 1024-byte pieces until end of file. The result is true only when the whole file was
// read, and false when the open or any read fails.
bool ReadSmallFile(const std::string& path, std::string& text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char buffer[1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            CloseNoEintr(fd);
            // n is 0 at end of file, which counts as success, and negative on a read error; the
            // descriptor is closed either way.
            return n == 0;
        }
        text.append(buffer, size_t(n));
    }
}

// "pid (comm) state ppid ...": comm may hold blanks and parentheses, so the
// fields are counted from the last ')'.
ProcessId ParentFromStat(const std::string& stat)
{
    // rfind, not find, because comm may itself hold ")". For "12 (a) b) S 1 ..." the fields are
    // read after the last one, giving state S and parent 1.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    int parent = 0;
    // The state character is read only to step past it, and the parent is the number after it. A
    // malformed line gives 0.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return 0;
    return parent;
}

// "NAME=value" of name.
bool IsEntryOf(const std::string& entry, const std::string& name)
{
    // The "=" at position name.size() keeps out longer names that share a start: "PATHX=1" is not
    // an entry of "PATH".
    return entry.size() > name.size() && entry[name.size()] == '=' &&
           entry.compare(0, name.size(), name) == 0;
}

} // namespace

namespace {

// The arguments from it to end, by the runtime's rules.
template <class Iterator> void SplitArgumentsInto(Iterator it, Iterator end, std::vector<wxString>& args)
{
    for (;;) {
        while (it != end && IsBlank(*it))
            ++it;
        if (it == end)
            break;
        wxString arg;
        bool quoted = false;
        while (it != end) {
            // Backslashes are counted as a whole run first, because their meaning depends on
            // whether a quote follows them.
            size_t backslashes = 0;
            while (it != end && *it == '\\') {
                ++backslashes;
                ++it;
            }
            if (it != end && *it == '"') {
                // Before a quote, each pair of backslashes is one literal backslash: four
                // backslashes and then a quote give two backslashes, and the quote opens or closes
                // a group.
                arg.append(backslashes / 2, '\\');
                // An odd run escapes the quote: three backslashes and a quote give one backslash
                // and a literal quote.
                if (backslashes % 2 == 1) {
                    arg += '"';
                    ++it;
                    continue;
                }
                ++it;
                // Inside quotes, "" is one literal quote and the group stays open, so "a""b" reads
                // as a"b.
                if (quoted && it != end && *it == '"') {
                    arg += '"';
                    ++it;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            // No quote follows, so the run is literal, and two backslashes before a letter stay
            // two.
            arg.append(backslashes, '\\');
            // An unquoted blank ends the argument and is left for the outer loop to skip; a blank
            // inside quotes is kept.
            if (it == end || (!quoted && IsBlank(*it)))
                break;
            arg += *it++;
        }
        // Pushed even when empty, so "" on its own yields one empty argument.
        args.push_back(arg);
    }
}

} // namespace

std::vector<wxString> SplitCommandLine(const wxString& commandLine)
{
    std::vector<wxString> args;
    auto it = commandLine.begin();
    const auto end = commandLine.end();

    // The program: no escapes, quotes only group.
    while (it != end && IsBlank(*it))
        ++it;
    if (it == end)
        return args;
    wxString program;
    bool quotedProgram = false;
    // Quote characters are dropped and only toggle grouping, while backslashes are kept as they
    // stand, so a quoted "C:\Program Files\x.exe" stays one token.
    for (; it != end && (quotedProgram || !IsBlank(*it)); ++it) {
        if (*it == '"')
            quotedProgram = !quotedProgram;
        else
            program += *it;
    }
    // Pushed even when empty: a line that starts with "" gives an empty program, which
    // SpawnProcess rejects with ENOENT.
    args.push_back(program);
    // The arguments start at the blank that ended the program token and follow the argument rules.
    SplitArgumentsInto(it, end, args);
    return args;
}

std::vector<wxString> SplitArguments(const wxString& arguments)
{
    std::vector<wxString> args;
    SplitArgumentsInto(arguments.begin(), arguments.end(), args);
    return args;
}

wxString QuoteArgument(const wxString& argument)
{
    wxString quoted = "\"";
    size_t backslashes = 0;
    // Backslashes are held back as a count until the next character shows whether they stand
    // before a quote.
    for (const wxUniChar c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote gets one of
        // its own; elsewhere they stand for themselves.
        if (c == '"') {
            // Example: a backslash followed by a quote becomes three backslashes and the quote,
            // that is, the backslash doubled plus one for the quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote they are doubled too.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// --- WakeUpEvent

WakeUpEvent::WakeUpEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

WakeUpEvent::~WakeUpEvent()
{
    if (m_fd >= 0)
        CloseNoEintr(m_fd);
}

// Adds 1 to the eventfd counter. The descriptor is non-blocking, so a counter at its maximum makes
// write fail instead of hang, and the loop then stops.
void WakeUpEvent::Signal()
{
    const std::uint64_t one = 1;
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool WakeUpEvent::Consume()
{
    std::uint64_t count = 0;
    ssize_t n;
    while ((n = read(m_fd, &count, sizeof count)) < 0 && errno == EINTR) {
    }
    // One read returns the whole counter and resets it to 0, so several Signals before one Consume
    // are cleared together. An unsignalled eventfd fails the non-blocking read with EAGAIN, which
    // gives false.
    return n == ssize_t(sizeof count) && count > 0;
}

// --- ProcessHandle

ProcessHandle::~ProcessHandle()
{
    Close();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_id(other.m_id), m_fd(other.m_fd), m_ownChild(other.m_ownChild), m_exitStatus(other.m_exitStatus)
{
    // The moved-from handle is left like a default one, so its destructor neither closes nor reaps
    // anything.
    other.m_id = 0;
    other.m_fd = -1;
    other.m_ownChild = false;
    other.m_exitStatus = -1;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        // Releases the current process first, as Close does, reaping it when it has already ended,
        // before taking over the other handle's state.
        Close();
        m_id = other.m_id;
        m_fd = other.m_fd;
        m_ownChild = other.m_ownChild;
        m_exitStatus = other.m_exitStatus;
        other.m_id = 0;
        other.m_fd = -1;
        other.m_ownChild = false;
        other.m_exitStatus = -1;
    }
    return *this;
}

ProcessHandle ProcessHandle::Open(ProcessId id)
{
    if (id <= 0)
        return ProcessHandle();
    const int fd = PidfdOpen(id);
    if (fd < 0)
        return ProcessHandle();
    // pidfd_open gives no close-on-exec by default on older kernels.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // ownChild is false: a handle from Open never reaps, since the process need not be our child.
    return ProcessHandle(id, fd, false);
}

WaitResult ProcessHandle::Wait(int timeoutMs, WakeUpEvent* wakeUp)
{
    if (m_fd < 0)
        return WaitResult::Failed;
    // The second slot starts at -1, which poll ignores, and count keeps it out unless a valid
    // wake-up is given.
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (wakeUp && wakeUp->IsValid()) {
        fds[1].fd = wakeUp->Fd();
        count = 2;
    }
    for (;;) {
        // A negative timeout becomes -1, poll's wait without limit.
        const int ready = poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue; // a signal handler ran; waiting on is close enough to the caller's time-out
        if (ready < 0)
            return WaitResult::Failed;
        if (ready == 0)
            return WaitResult::TimedOut;
        // The pidfd is checked before the wake-up, so when both are ready at once the end of the
        // process is what is reported.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            // A blocking reap returns at once here because the process has already ended; for a
            // handle that is not our child, Reap does nothing.
            Reap(true);
            return WaitResult::Ended;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return WaitResult::Failed;
        if (count == 2 && fds[1].revents) {
            // Another waiter may have taken the signal first: wait on.
            if (wakeUp->Consume())
                return WaitResult::WokenUp;
            fds[1].revents = 0;
        }
    }
}

bool ProcessHandle::Terminate()
{
    if (m_fd < 0)
        return false;
    // The process is not reaped here; a later Wait or Close does that.
    return PidfdKill(m_fd) == 0;
}

wxString ProcessHandle::ImagePath() const
{
    // An invalid handle gives an empty path without touching /proc.
    return m_fd < 0 ? wxString() : ProcessImagePath(m_id);
}

void ProcessHandle::Close()
{
    if (m_fd < 0)
        return;
    // Non-blocking, so Close never waits for a child that still runs.
    Reap(false);
    CloseNoEintr(m_fd);
    m_fd = -1;
    m_id = 0;
    m_ownChild = false;
}

void ProcessHandle::Reap(bool block)
{
    if (!m_ownChild)
        return;
    int status = 0;
    pid_t done;
    // Under WNOHANG, waitpid returns 0 while the child still runs; m_ownChild then stays true, so
    // a later call can reap it.
    while ((done = waitpid(m_id, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // Reaped now, or by someone else before (ECHILD): either way not ours to
    // reap again.
    if (done == m_id)
        m_exitStatus = status;
    if (done == m_id || (done < 0 && errno == ECHILD))
        m_ownChild = false;
}

// --- Starting

namespace {

// fork and exec for a child that is to die with its parent: posix_spawn has
// no way to set the parent-death signal. Only async-signal-safe calls run
// between fork and exec. The pid, or -1 with the errno value in error (the
// child's own when exec or its set-up failed).
pid_t ForkEndingWithParent(char* const argv[], char* const envp[], const int streams[3],
                           const std::string& folder, int& error)
{
    // The report pipe carries the child's errno back. It is close-on-exec, so a successful exec
    // closes the child's end and the parent's read sees end of file.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    // Taken before fork so that the child can compare it with getppid once the death signal is
    // armed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = errno;
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // Writes the errno value and exits with 127 through _exit, which runs no atexit handlers
        // and flushes no stdio buffers.
        auto failed = [&](int code) {
            ssize_t ignored = write(report[1], &code, sizeof code);
            (void)ignored;
            _exit(127);
        };
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the signal was armed.
        if (getppid() != parent)
            _exit(127);
        // setpgid(0, 0) makes the child the leader of a new group numbered by its own id, as
        // SETPGROUP with group 0 does on the posix_spawn path.
        setpgid(0, 0);
        for (int target = 0; target < 3; ++target) {
            if (streams[target] < 0)
                continue;
            // dup2 onto itself would keep close-on-exec set.
            if (streams[target] == target ? fcntl(target, F_SETFD, 0) != 0
                                          : dup2(streams[target], target) < 0)
                failed(errno);
        }
        // chdir runs after the streams are set up, and a failure is reported through the pipe just
        // as a failed exec is.
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            failed(errno);
        // Every disposition goes back to its default and the mask is emptied, matching the
        // SETSIGDEF and SETSIGMASK attributes of the other path.
        for (int sig = 1; sig < NSIG; ++sig)
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // execvpe searches PATH when argv[0] holds no "/", and the new program gets envp.
        execvpe(argv[0], argv, envp);
        failed(errno);
    }
    close(report[1]);
    int code = 0;
    ssize_t n;
    // Blocks until the child either execs (end of file, n is 0) or writes its errno (n is the size
    // of an int).
    while ((n = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    // A full code means the child never ran the program and has already exited, so it is reaped
    // here before the failure is returned.
    if (n == ssize_t(sizeof code)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = code;
        return -1;
    }
    return pid;
}

} // namespace

ProcessHandle SpawnProcess(const std::vector<wxString>& argv, const SpawnOptions& options, int* error)
{
    auto fail = [&](int code) {
        if (error)
            *error = code;
        return ProcessHandle();
    };
    // Rejected up front with ENOENT, the code a missing program gives.
    if (argv.empty() || argv[0].empty())
        return fail(ENOENT);

    std::vector<std::string> args;
    args.reserve(argv.size());
    for (const wxString& arg : argv)
        args.push_back(ToPathBytes(arg));
    std::vector<char*> pointers;
    // The pointers are taken only after args is complete, so no later push_back can move the
    // strings they point into.
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    // exec and posix_spawn both need argv to end in a null pointer.
    pointers.push_back(nullptr);

    const int streams[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
    const std::string folder = ToPathBytes(options.workingFolder);
    std::vector<char*> environment;
    if (options.environment) {
        for (const std::string& entry : *options.environment)
            environment.push_back(const_cast<char*>(entry.c_str()));
        // The environment array needs a null pointer at its end too.
        environment.push_back(nullptr);
    }
    // Without options.environment the child gets the process's current environ.
    char** const envp = options.environment ? environment.data() : environ;

    pid_t pid = 0;
    if (options.endWithParent) {
        int code = 0;
        pid = ForkEndingWithParent(pointers.data(), envp, streams, folder, code);
        if (pid < 0)
            return fail(code);
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);

        for (int target = 0; target < 3; ++target) {
            // Only the streams that are set become dup2 actions, which run in the child before
            // exec; a -1 stream leaves the child with ours.
            if (streams[target] >= 0)
                posix_spawn_file_actions_adddup2(&actions, streams[target], target);
        }
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

        // A new process group, so that a terminal's Ctrl+C for us does not
        // reach the child; and no signal we ignore or block carries over into
        // it.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        // posix_spawnp returns an error number instead of setting errno, so result goes to fail as
        // it is.
        const int result = posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), envp);
        // Both objects are destroyed on every outcome before the result is checked.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (result != 0)
            return fail(result);
    }

    // Our unreaped child cannot lose its id, so this opens the right process.
    const int fd = PidfdOpen(pid);
    if (fd < 0) {
        const int code = errno;
        // Without a pidfd no handle can own the child, so it is killed and reaped instead of being
        // left running with nothing to track it.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return fail(code);
    }
    // Close-on-exec, so later children do not inherit this pidfd.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (error)
        *error = 0;
    // ownChild is true: this handle reaps the child once it has ended.
    return ProcessHandle(pid, fd, true);
}

std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> entries;
    // A null environ gives an empty list.
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

bool GetEnvironmentValue(const std::vector<std::string>& environment, const std::string& name,
                         std::string* value)
{
    for (const std::string& entry : environment) {
        if (IsEntryOf(entry, name)) {
            // The value is what follows "NAME=", so "PATH=/bin" gives "/bin"; the first matching
            // entry wins.
            if (value)
                *value = entry.substr(name.size() + 1);
            return true;
        }
    }
    return false;
}

void SetEnvironmentValue(std::vector<std::string>& environment, const std::string& name,
                         const std::string& value)
{
    // Every entry for name is removed, duplicates included, and then the new value is appended at
    // the end.
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&name](const std::string& entry) { return IsEntryOf(entry, name); }),
                      environment.end());
    environment.push_back(name + "=" + value);
}

ProcessHandle SpawnCommandLine(const wxString& commandLine, const SpawnOptions& options, int* error)
{
    return SpawnProcess(SplitCommandLine(commandLine), options, error);
}

// --- The process table

bool SnapshotProcesses(std::vector<ProcessEntry>& entries)
{
    entries.clear();
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Only names that are whole positive numbers are processes; "self" and the other
        // non-numeric entries are skipped.
        if (id <= 0 || *end != '\0')
            continue;
        std::string stat;
        // A process that ended since the listing is simply left out.
        if (!ReadSmallFile(std::string("/proc/") + entry->d_name + "/stat", stat))
            continue;
        // A stat line that cannot be parsed still lists the process, with parent 0.
        entries.push_back({ProcessId(id), ParentFromStat(stat)});
    }
    closedir(proc);
    return true;
}

ProcessId ParentProcessId(ProcessId id)
{
    std::string stat;
    if (id <= 0 || !ReadSmallFile("/proc/" + std::to_string(id) + "/stat", stat))
        return 0;
    return ParentFromStat(stat);
}

wxString ProcessImagePath(ProcessId id)
{
    if (id <= 0)
        return wxString();
    const std::string link = "/proc/" + std::to_string(id) + "/exe";
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = readlink(link.c_str(), target.data(), target.size());
        if (n < 0)
            return wxString();
        // readlink adds no NUL and cuts a long target short, so a result that fills the whole
        // buffer may be cut. The buffer then doubles (256, 512, 1024, ...) and the link is read
        // again.
        if (size_t(n) < target.size()) {
            target.resize(size_t(n));
            return FromPathBytes(target);
        }
        target.resize(target.size() * 2);
    }
}

ProcessId CurrentProcessId()
{
    return getpid();
}

wxString OwnProgramPath()
{
    return ProcessImagePath(getpid());
}

std::vector<wxString> OwnCommandLineArguments()
{
    // The kernel keeps the arguments as the program received them, each
    // ended by a NUL.
    std::string all;
    std::vector<wxString> args;
    if (!ReadSmallFile("/proc/self/cmdline", all))
        return args;
    // The first NUL ends the program name, which is skipped; start then always points at the NUL
    // before the next argument.
    size_t start = all.find('\0');
    // start + 1 < size stops at the trailing NUL, so "prog\0a\0b\0" yields a and b with no empty
    // argument after them, while an empty argument in the middle is kept.
    while (start != std::string::npos && start + 1 < all.size()) {
        const size_t end = all.find('\0', start + 1);
        // An unterminated last argument runs to the end of the data.
        const size_t length = (end == std::string::npos ? all.size() : end) - start - 1;
        args.push_back(FromPathBytes(all.data() + start + 1, length));
        start = end;
    }
    return args;
}

} // namespace platform
