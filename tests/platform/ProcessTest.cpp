/*
 * Exercises the process layer: splitting and quoting command lines, and starting children with a
 * chosen environment, arguments, working folder and standard streams. It also checks the error a
 * failed start reports and what a ProcessHandle tells about a child before and after it is reaped.
 * Most start tests go through RunAndCapture, which gives the child the write end of a pipe, reads
 * to end of file and then waits for the child. A test therefore compares one string with
 * everything the child printed. Folders are passed through RealPath before they are compared, so
 * links in the temporary folder's path do not break a comparison. SpawnProcessBothWays runs the
 * same checks with endWithParent off and on.
 */
#include <gtest/gtest.h>

#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/ResourceFixture.h"
#include "common/ScopedEnv.h"
#include "platform/Text.h"

namespace {

using korvtest::ScopedEnv;
using korvtest::TempFolder;

using platform::ProcessHandle;
using platform::SpawnOptions;
using platform::WaitResult;

// Reads everything from fd until end of file.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t n;
    // Stops at the first read that returns 0 (end of file) or -1 and returns what it gathered by
    // then; on a pipe it blocks until every write end is closed.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    return text;
}

// Runs a command line with its standard output in a pipe; returns what it
// wrote once it has ended.
std::string RunAndCapture(const wxString& commandLine, SpawnOptions options = {})
{
    int out[2];
    // Close-on-exec keeps stray copies of both ends out of programs the child executes; a stray
    // write end would keep ReadAll waiting for an end of file that never comes.
    if (pipe2(out, O_CLOEXEC) != 0)
        return "<no pipe>";
    options.stdoutFd = out[1];
    int error = 0;
    ProcessHandle child = platform::SpawnCommandLine(commandLine, options, &error);
    // The parent's write end must be closed before reading: while any copy stays open, the pipe
    // never reports end of file, even after the child has exited.
    close(out[1]);
    // A failed start yields a marker holding the error number instead of output, so the comparing
    // test fails and shows the cause.
    std::string text = child.IsValid() ? ReadAll(out[0]) : "<spawn failed: " + std::to_string(error) + ">";
    close(out[0]);
    // The wait comes only after reading, so a child writing more than a pipe holds is never stuck;
    // the wait also reaps the child.
    if (child.IsValid()) {
        EXPECT_EQ(child.Wait(10000), WaitResult::Ended);
    }
    return text;
}

// Returns the path with links and relative parts resolved, or an empty string when it cannot be
// resolved.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

// Each case pairs a line with the arguments SplitCommandLine must return, run through every case
// with the line shown on failure.
TEST(SplitCommandLine, WindowsRules)
{
    struct Case
    {
        const char* line;
        std::vector<wxString> args;
    };
    // Blanks and tabs separate arguments; quotes group text and vanish, and two quotes inside a
    // quoted part give one quote. The program name takes quotes only, so its backslashes stay as
    // written. In later arguments, backslashes directly before a quote are halved, and an odd one
    // left over makes that quote literal. Backslashes anywhere else stay as written. An
    // unterminated quote runs to the end of the line.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"\"C:\\IDE\\Lumbrex.exe\" /cfg:\"C:\\Web\\proj.phf\" /Start",
         {"C:\\IDE\\Lumbrex.exe", "/cfg:C:\\Web\\proj.phf", "/Start"}},
        {"\"/opt/my ide/Lumbrex\" a\tb", {"/opt/my ide/Lumbrex", "a", "b"}},
        // The server's line: empty quoted arguments count, the trailing blank adds none.
        {"\"/x/Resource/Halvex\" 8080 \"/web root\" \"\" \"pw\" ",
         {"/x/Resource/Halvex", "8080", "/web root", "", "pw"}},
        // The program takes no escapes.
        {"C:\\a\\\"b c\" d", {"C:\\a\\b c", "d"}},
        {"p a\\\\b \"c\\\\\" d", {"p", "a\\\\b", "c\\", "d"}},
        {"p \\\"x\\\" \"a \\\"q\\\" b\"", {"p", "\"x\"", "a \"q\" b"}},
        {"p \"a\"\"b\" x\"y z\"w", {"p", "a\"b", "xy zw"}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"p \\\\\\\\\"", {"p", "\\\\"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

// A round trip: whatever QuoteArgument returns must split back into exactly the original argument,
// both alone and glued after /cfg: behind a quoted program name.
TEST(QuoteArgument, EveryArgumentSplitsBackUnchanged)
{
    // Paths as this file system allows them: quotes, backslashes (also at the
    // end, before the closing quote), blanks, tabs, non-ASCII.
    const wxString arguments[] = {
        "",
        "plain",
        "/home/u/My \"Best\" Site/p.phf",
        "\"",
        "\"\"",
        "a\\b",
        "ends in a backslash\\",
        "ends in two\\\\",
        "backslashes before a quote\\\\\"x",
        "tab\there",
        wxString::FromUTF8("/srv/K\xc3\xa4se \xe2\x82\xac/p.phf"),
    };
    for (const wxString& argument : arguments) {
        // Shown on failure, so the quoted form that did not survive the split is visible.
        const wxString quoted = platform::QuoteArgument(argument);
        EXPECT_EQ(platform::SplitArguments(quoted), std::vector<wxString>{argument}) << quoted;
        // As one of several, after a program.
        EXPECT_EQ(platform::SplitCommandLine("\"/opt/ide/Lumbrex\" /cfg:" + quoted + " /Start"),
                  (std::vector<wxString>{"/opt/ide/Lumbrex", "/cfg:" + argument, "/Start"}))
            << quoted;
    }
    // Nothing to escape: the plain quoted form.
    EXPECT_EQ(platform::QuoteArgument("/web/my proj.phf"), "\"/web/my proj.phf\"");
}

// The child must get the given environment byte for byte, and this process's own environment must
// stay as it was.
TEST(SpawnProcess, TheEnvironmentGivenReachesTheChildAsBytes)
{
    // Text that the C library's locale ("C" here) cannot convert, and bytes
    // that are no UTF-8 at all.
    const std::string umlaut = "/opt/K\xc3\xa4se/Resource/bin";
    // Bytes that are not valid UTF-8; they must reach the child unconverted.
    const std::string raw = "/opt/\xff\xfe";
    // Sets KORV_OURS in this process for the length of the test; the copied environment below
    // replaces it for the child only.
    ScopedEnv ours("KORV_OURS", "kept");
    SpawnOptions options;
    // A copy of this process's environment; the three sets below change only that copy.
    options.environment = platform::CurrentEnvironment();
    platform::SetEnvironmentValue(*options.environment, "KORV_A", umlaut);
    platform::SetEnvironmentValue(*options.environment, "KORV_B", raw);
    platform::SetEnvironmentValue(*options.environment, "KORV_OURS", "replaced");
    // The inner shell prints the three variables joined by bars, each quoted so that odd bytes
    // reach printf as one argument.
    EXPECT_EQ(RunAndCapture("sh -c \"printf '%s|%s|%s' \\\"$KORV_A\\\" \\\"$KORV_B\\\" \\\"$KORV_OURS\\\"\"",
                            options),
              umlaut + "|" + raw + "|replaced");
    // Our own environment is left as it was; without an environment given
    // the child gets ours.
    EXPECT_EQ(std::getenv("KORV_A"), nullptr);
    // Without an environment in the options, the child inherits this process's, where KORV_OURS is
    // still kept.
    EXPECT_EQ(RunAndCapture("sh -c \"printf '%s' \\\"$KORV_OURS\\\"\""), "kept");

    std::string value;
    EXPECT_TRUE(platform::GetEnvironmentValue(*options.environment, "KORV_B", &value));
    EXPECT_EQ(value, raw);
    // Lookup matches whole names only: KORV_ is a prefix of KORV_B and finds nothing.
    EXPECT_FALSE(platform::GetEnvironmentValue(*options.environment, "KORV_", &value));
    // Setting a name that already exists replaces its entry instead of adding a second one.
    EXPECT_EQ(std::count_if(options.environment->begin(), options.environment->end(),
                            [](const std::string& e) { return e.rfind("KORV_OURS=", 0) == 0; }),
              1);
}

TEST(SpawnProcess, ArgumentsReachTheChildWithQuotingIntact)
{
    TempFolder temp;
    // A folder and a link name that both hold a blank, so the quoted program path must stay one
    // argument.
    const std::string folder = temp.Path() + "/with blank";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string shell = folder + "/my sh";
    ASSERT_EQ(symlink("/bin/sh", shell.c_str()), 0);
    // After the -c script, sh takes the next argument as $0 and the rest as $@, so printf prints
    // one bracketed item per argument; the empty quoted argument must arrive as [].
    const wxString line = "\"" + shell + "\" -c \"printf '[%s]' \\\"$@\\\"\" sh \"two words\" \"\" plain";
    EXPECT_EQ(RunAndCapture(line), "[two words][][plain]");
}

// A program, an argument and a working folder whose names are not UTF-8
// reach the system as the bytes they were read from, and the program's
// path reads back as the same name.
TEST(SpawnProcess, NamesThatAreNotUtf8CrossAsTheirBytes)
{
    TempFolder temp;
    const std::string folder = temp.Path() + "/bad\xFF\xFE dir";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string program = folder + "/sh\xE9";
    // A copy rather than a link, so the image path of the child really ends in the non-UTF-8 name
    // instead of resolving to /bin/sh.
    ASSERT_EQ(std::system(("cp /bin/sh '" + program + "'").c_str()), 0);
    SpawnOptions options;
    // FromPathBytes carries the raw bytes in a wxString, and the start turns them back into the
    // same bytes.
    options.workingFolder = platform::FromPathBytes(folder);
    // Within the script, $0 is the argument after it, so the child prints that argument, a bar and
    // then its working folder.
    const wxString line = "\"" + platform::FromPathBytes(program) +
                          "\" -c \"printf '%s|' \\\"$0\\\"; pwd\" " + platform::FromPathBytes("caf\xE9");
    EXPECT_EQ(RunAndCapture(line, options), "caf\xE9|" + RealPath(folder) + "\n");

    // Started from an argument vector; the sleep keeps it alive while its image path is read.
    ProcessHandle child = platform::SpawnProcess({platform::FromPathBytes(program), "-c", "sleep 60"});
    ASSERT_TRUE(child.IsValid());
    // ToPathBytes must give back the exact bytes of the copied program's resolved path.
    EXPECT_EQ(platform::ToPathBytes(platform::ProcessImagePath(child.Id())), RealPath(program));
    child.Terminate();
    EXPECT_EQ(child.Wait(10000), WaitResult::Ended);
}

// Both ways of starting a child: posix_spawn, and fork with the parent-death
// signal.
class SpawnProcessBothWays : public testing::TestWithParam<bool>
{
};

TEST_P(SpawnProcessBothWays, StreamsAndWorkingFolder)
{
    TempFolder temp;
    SpawnOptions options;
    // True starts the child by fork with the parent-death signal, false by posix_spawn.
    options.endWithParent = GetParam();
    options.workingFolder = temp.Path();
    EXPECT_EQ(RunAndCapture("/bin/pwd", options), RealPath(temp.Path()) + "\n");

    // Standard input from a pipe, standard error into the output pipe.
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    // The whole input is written and the write end closed before the start, so cat reads hello and
    // then end of file without further feeding.
    ASSERT_EQ(write(in[1], "hello", 5), 5);
    close(in[1]);
    SpawnOptions piped;
    piped.endWithParent = GetParam();
    piped.stdinFd = in[0];
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    // Only standard error goes to the pipe; cat >&2 copies its input there, so the pipe receives
    // exactly what came in.
    piped.stderrFd = out[1];
    ProcessHandle child = platform::SpawnCommandLine("sh -c \"cat >&2\"", piped);
    // The parent's copies are closed after the start, so the child holds the only write end and
    // ReadAll ends when it exits.
    close(in[0]);
    close(out[1]);
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(ReadAll(out[0]), "hello");
    close(out[0]);
    EXPECT_EQ(child.Wait(10000), WaitResult::Ended);
}

TEST_P(SpawnProcessBothWays, MissingProgramFails)
{
    struct Case
    {
        wxString line;
        int error;
    };
    TempFolder temp;
    const std::string plain = temp.Path() + "/not-executable";
    // An empty file created with no execute bit, so starting it must fail with EACCES rather than
    // ENOENT.
    close(open(plain.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    // The lookup on PATH reports EACCES when a PATH folder cannot be
    // searched (a user's PATH that still names root's folders); the one
    // here only names folders that can.
    ScopedEnv path("PATH", temp.Path() + ":/bin");
    // A missing path, a name found on no PATH folder and an empty line all give ENOENT; the file
    // without an execute bit gives EACCES.
    const Case cases[] = {
        {"\"" + temp.Path() + "/no such program\" x", ENOENT},
        {"korv-no-such-program-on-path", ENOENT},
        {"", ENOENT},
        {"\"" + plain + "\"", EACCES},
    };
    SpawnOptions options;
    options.endWithParent = GetParam();
    for (const Case& c : cases) {
        int error = 0;
        ProcessHandle child = platform::SpawnCommandLine(c.line, options, &error);
        // A failed start yields an invalid handle and reports the error through the out parameter.
        EXPECT_FALSE(child.IsValid()) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(SpawnProcess, SpawnProcessBothWays, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Names the two instances after the parameter, so a failure shows
                             // which way of starting was used.
                             return info.param ? "EndingWithParent" : "Spawned";
                         });

TEST(ProcessHandle, ExitStatusOfAChildOnceReaped)
{
    struct Case
    {
        const char* script;
        bool exited;
        int value; // the exit status, or the signal
    };
    // Exit codes must read back as exited with that code; kill of the shell's own pid must read
    // back as signalled with that signal.
    const Case cases[] = {
        {"exit 0", true, 0},
        {"exit 3", true, 3},
        {"kill -SEGV $$", false, SIGSEGV},
        {"kill -KILL $$", false, SIGKILL},
    };
    for (const Case& c : cases) {
        ProcessHandle child = platform::SpawnProcess({"/bin/sh", "-c", c.script});
        ASSERT_TRUE(child.IsValid()) << c.script;
        ASSERT_EQ(child.Wait(10000), WaitResult::Ended) << c.script;
        // The handle still tells once it is moved on or closed.
        ProcessHandle moved = std::move(child);
        moved.Close();
        const int status = moved.ExitStatus();
        if (c.exited) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.value) << c.script << " " << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.value) << c.script << " " << status;
        }
        EXPECT_EQ(child.ExitStatus(), -1);
    }
}

TEST(ProcessHandle, WatchTerminateAndRelatives)
{
    ProcessHandle child = platform::SpawnProcess({"/bin/sleep", "60"});
    ASSERT_TRUE(child.IsValid());
    const platform::ProcessId id = child.Id();

    EXPECT_EQ(getpgid(id), id) << "the child leads a process group of its own";
    EXPECT_EQ(platform::ParentProcessId(id), getpid());
    EXPECT_EQ(platform::ProcessImagePath(id), wxString(RealPath("/bin/sleep")));
    EXPECT_EQ(child.ImagePath(), platform::ProcessImagePath(id));

    // The snapshot of all processes must list the child with this process as its parent.
    std::vector<platform::ProcessEntry> table;
    ASSERT_TRUE(platform::SnapshotProcesses(table));
    bool listed = false;
    for (const auto& entry : table)
        listed |= entry.id == id && entry.parentId == getpid();
    EXPECT_TRUE(listed);

    // A zero wait only polls: the child is still sleeping, so the wait times out and there is no
    // status yet.
    EXPECT_EQ(child.Wait(0), WaitResult::TimedOut);
    EXPECT_EQ(child.ExitStatus(), -1) << "still running";
    platform::WakeUpEvent wakeUp;
    ASSERT_TRUE(wakeUp.IsValid());
    // Two signals before any wait: the event does not count them, so a single wait consumes both.
    wakeUp.Signal();
    wakeUp.Signal();
    // A wait without end must return when the event is signalled.
    EXPECT_EQ(child.Wait(-1, &wakeUp), WaitResult::WokenUp);
    EXPECT_EQ(child.Wait(0, &wakeUp), WaitResult::TimedOut) << "one wait consumes the signal";

    // A second handle opened by id; it can end the process but is not its parent.
    ProcessHandle other = ProcessHandle::Open(id);
    ASSERT_TRUE(other.IsValid());
    EXPECT_TRUE(other.Terminate());
    EXPECT_EQ(other.Wait(10000), WaitResult::Ended);
    // Only the spawning handle is the parent, so only it reaps the child and gets its status,
    // where Terminate shows as SIGKILL.
    EXPECT_EQ(child.Wait(-1, &wakeUp), WaitResult::Ended);
    EXPECT_TRUE(child.HasEnded());
    EXPECT_EQ(other.ExitStatus(), -1) << "not our child: its parent reaps it";
    EXPECT_TRUE(WIFSIGNALED(child.ExitStatus()) && WTERMSIG(child.ExitStatus()) == SIGKILL);
    // After reaping, the id has no parent, no image path and cannot be opened.
    EXPECT_EQ(platform::ParentProcessId(id), 0) << "reaped, so gone from the table";
    EXPECT_EQ(platform::ProcessImagePath(id), wxString());
    EXPECT_FALSE(ProcessHandle::Open(id).IsValid());
}

TEST(ProcessTable, ParentOfAProgramWhoseNameHoldsParentheses)
{
    TempFolder temp;
    // The name holds a closing parenthesis followed by numbers; the parent read from the process
    // table must still be this process.
    const std::string odd = temp.Path() + "/x) 1 2 (";
    ASSERT_EQ(symlink("/bin/sleep", odd.c_str()), 0);
    ProcessHandle child = platform::SpawnProcess({wxString(odd), "60"});
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(platform::ParentProcessId(child.Id()), getpid());
    child.Terminate();
    EXPECT_EQ(child.Wait(10000), WaitResult::Ended);
}

} // namespace
