// Halvex as lumbrex runs it, with the real PHP of the IDE folder.
#include "halvex/HalvexTestSupport.h"

#include "common/OtherUser.h"
#include "common/SmallFileSystem.h"
#include "halvex/PrivateFolder.h"

#include <build/BuildTexts.h>
#include <build/MyExeFileCRC.h>
#include <build/ProjectBuilder.h>
#include <project/PhpProject.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace halvex_test;
using namespace std::chrono_literals;

namespace {

const std::string kPassword = "Shop_1234567";

// Builds a binary body that opens with the PNG file signature and then holds 5000 bytes of i*37
// mod 256. Since 37 is odd, every byte value comes up, NUL and CR/LF included; for example, i=7
// gives 259 mod 256 = 3. Serving it back unchanged shows that no text conversion happened. It is
// deterministic, so a second call gives the expected body to compare against.
std::string LogoBytes()
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i * 37 % 256);
    return bytes;
}

// Entries whose bytes are nullopt are folders and end in '/'; the others are files with these
// contents. Folders come before the files inside them. Only paths under "data/" are site content,
// and "data/index.php" is what a request for "/" runs. Each page covers one behaviour: an include
// of a packed file, a binary file, a POST, writes to three kinds of place, error-log noise, and a
// process left running after its parent ends.
std::vector<ArchiveEntry> FixtureSite()
{
    return {
        {"FileList.xml", std::string("<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n")},
        {"data/", std::nullopt},
        {"data/img/", std::nullopt},
        {"data/inc/", std::nullopt},
        {"data/uploads/", std::nullopt}, // every file in it excluded
        {"data/cache/", std::nullopt},   // empty in the site folder
        {"data/index.php", std::string("<?php include __DIR__ . '/inc/lib.php'; echo 'sum=' . add(40, 2);")},
        {"data/inc/lib.php", std::string("<?php function add($a, $b) { return $a + $b; }")},
        {"data/img/logo.png", LogoBytes()},
        {"data/form.php", std::string("<?php echo 'name=' . ($_POST['name'] ?? '');")},
        {"data/write.php",
         std::string("<?php file_put_contents(__DIR__ . '/notes.txt', \"appended\\n\", FILE_APPEND);"
                     "file_put_contents(__DIR__ . '/uploads/new.txt', 'new');"
                     "file_put_contents(__DIR__ . '/cache/c.txt', 'cached');"
                     "echo 'written';")},
        {"data/noisy.php", std::string("<?php error_log(str_repeat('e', 300)); echo 'quiet';")},
        // Leaves a process behind whose parent has ended: an orphan.
        {"data/spawn.php", std::string("<?php exec('(/bin/sleep 0.5 >/dev/null 2>&1 &)'); echo 'spawned';")},
    };
}

// An output folder as a build leaves it, and a runtime folder for Halvex's
// private folder.
struct OutputFolder
{
    // Must stay the first member: the members below it are initialised in declaration order and
    // build their paths from root.
    CTempFolder root;
    // Resource holds both the folder of files kept outside the archive (Data) and the archive
    // itself.
    std::string resource = root / "out/Resource";
    std::string data = resource + "/Data";
    // The packed site that Halvex unpacks; the name is used as it stands.
    std::string archive = resource + "/Velloc.dll";
    // Passed as XDG_RUNTIME_DIR. The tests expect Halvex to create its private folder here and
    // leave it empty when it ends.
    std::string runtime = root / "runtime";

    // With stamp false, the trailer is left off, which the "missing trailer" failure case relies
    // on. The site defaults to FixtureSite.
    explicit OutputFolder(const std::vector<ArchiveEntry>& site = FixtureSite(), bool stamp = true)
    {
        // mkdir does not create parents, so each folder is listed after its parent: out before
        // Resource, and Resource before Data and Data/uploads.
        for (const std::string& folder : {root / "out", resource, data, data + "/uploads", runtime})
            mkdir(folder.c_str(), 0755);
        // These two files exist only in Data, as files excluded from a build and copied beside it.
        // The tests check that they are served, and that writes land in them or leave them as they
        // were.
        WriteFile(data + "/notes.txt", "first\n");
        WriteFile(data + "/uploads/old.txt", "old upload");
        // Always packed with kPassword. The "wrong password" case changes only the password handed
        // to Halvex, not the archive.
        WriteArchive(archive, kPassword, site);
        if (stamp)
            AppendTrailer(archive);
    }

    // Gives five arguments: port, Data folder, archive, scrambled password and an empty last one.
    // Callers that let RunningHalvex pick the port pass 0 here and strip it with AfterPort.
    std::vector<std::string> Args(int port, const std::string& password = kPassword) const
    {
        return {std::to_string(port), data, archive, ScrambleArchivePassword(password), ""};
    }
    // A time zone far from UTC: the password check must not depend on it.
    std::vector<std::string> Env() const { return {"XDG_RUNTIME_DIR=" + runtime, "TZ=Pacific/Kiritimati"}; }
};

// True when no process of the group is left but zombies (whose reaping is
// up to whoever adopted them).
bool ProcessGroupGone(pid_t group)
{
    // Walks every process under /proc and looks for any non-zombie whose process group is the one
    // asked about. Callers pass PHP's pid, so this treats PHP as the leader of its group, with its
    // workers inside it.
    for (const std::string& name : ListFolder("/proc")) {
        // Entries such as "self" or "sys" are not process ids.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadFile("/proc/" + name + "/stat");
        // The command name sits in parentheses and may itself contain spaces or ')'. Parsing
        // starts after the last ')' so that the fields that follow (state, parent, process group)
        // are read at their true positions.
        const size_t close = stat.rfind(')');
        // A stat text without ')' cannot be parsed, so it is skipped rather than counted as a live
        // member.
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0, processGroup = 0;
        // Only a process that is both in the group and not a zombie keeps the group alive. All
        // three fields must scan, or the entry is ignored.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &processGroup) == 3 &&
            processGroup == group && state != 'Z')
            return false;
    }
    // Also true when no process of that group was found at all.
    return true;
}

// Starts Halvex on a free port and expects the handshake.
struct RunningHalvex
{
    // Declared before process so that it is set when process's initialiser calls WithPort; members
    // are built in declaration order, not in the order of the initialiser list.
    int port = FreePort();
    CHalvexProcess process;
    // Takes the arguments without the port; the free port found above is put in front of them.
    RunningHalvex(const std::vector<std::string>& argsAfterPort, const std::vector<std::string>& env)
        : process(WithPort(port, argsAfterPort), env)
    {
    }
    // Takes the vector by value and puts the port first. For example, port 40000 and {data,
    // archive, pw, ""} give {"40000", data, archive, pw, ""}.
    static std::vector<std::string> WithPort(int port, std::vector<std::string> args)
    {
        args.insert(args.begin(), std::to_string(port));
        return args;
    }
};

// Drops the first argument, which is the placeholder port "0" from OutputFolder::Args. The vector
// must not be empty.
std::vector<std::string> AfterPort(std::vector<std::string> args)
{
    args.erase(args.begin());
    return args;
}

// A folder holding a "php" that runs the given shell script instead.
std::string FakePhp(const CTempFolder& root, const std::string& script)
{
    // Tests put this folder alone on PATH, so the name "php" that Halvex looks up finds this
    // script instead of a real PHP.
    const std::string folder = root / "fake-bin";
    mkdir(folder.c_str(), 0755);
    // Calling it again overwrites the script, and mkdir failing on an existing folder is ignored.
    WriteFile(folder + "/php", "#!/bin/sh\n" + script + "\n");
    // The script must be executable, or looking it up on PATH would not run it.
    chmod((folder + "/php").c_str(), 0755);
    return folder;
}

} // namespace

TEST(HalvexEndToEnd, ServesABuiltProgramAndKeepsWhatTheSiteWrites)
{
    OutputFolder out;
    RunningHalvex halvex(AfterPort(out.Args(0)), out.Env());
    // "OK\r\n" is the handshake that says the server is ready; every request below depends on it
    // having come.
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    const int port = halvex.port;

    // An empty Host argument is accepted here, just as "localhost:port" is below; the host check
    // only refuses the names in the loop further down.
    const HttpResponse index = HttpRequest(port, "GET", "/");
    EXPECT_EQ(index.m_nStatus, 200);
    EXPECT_EQ(index.m_strBody, "sum=42"); // PHP ran, and its include of a packed file worked
    const HttpResponse logo = HttpRequest(port, "GET", "/img/logo.png");
    EXPECT_EQ(logo.m_nStatus, 200);
    // The whole binary body must match byte for byte, not only its status.
    EXPECT_EQ(logo.m_strBody, LogoBytes());
    // notes.txt and uploads/old.txt are not in the archive, so these two answers come from Data
    // itself.
    EXPECT_EQ(HttpRequest(port, "GET", "/notes.txt").m_strBody, "first\n");
    EXPECT_EQ(HttpRequest(port, "GET", "/uploads/old.txt").m_strBody, "old upload");
    // The body is form-encoded, so PHP turns "+" into a space before the page echoes the value.
    EXPECT_EQ(HttpRequest(port, "POST", "/form.php", "", "name=Ada+L").m_strBody, "name=Ada L");
    EXPECT_EQ(HttpRequest(port, "GET", "/", "localhost:" + std::to_string(port)).m_nStatus, 200);
    // write.php appends to notes.txt, makes a file in uploads, and makes one in the empty cache
    // folder. Where each of these lands is checked only after Halvex has ended.
    EXPECT_EQ(HttpRequest(port, "GET", "/write.php").m_strBody, "written");

    // Requests that do not name this server are refused, whatever they ask for.
    for (const std::string& host : {std::string("evil.test"), "evil.test:" + std::to_string(port),
                                    std::string("127.0.0.1"), "127.0.0.1:" + std::to_string(port + 1)}) {
        // Four hosts: a foreign name, the foreign name with this port, the loopback address
        // without a port, and the loopback address with the wrong port. A host only matches when
        // the port matches too.
        const HttpResponse refused = HttpRequest(port, "GET", "/img/logo.png", host);
        EXPECT_EQ(refused.m_nStatus, 403) << host;
        // The refusal must not carry any part of the file that was asked for.
        EXPECT_EQ(refused.m_strBody.find("PNG"), std::string::npos);
    }

    const std::vector<pid_t> php = halvex.process.Children();
    // Exactly one direct child is expected, the PHP server. Its pid is kept for the process-group
    // check after exit.
    ASSERT_EQ(php.size(), 1u);
    // The line "Quit\r\n" on standard input asks Halvex to stop; it must exit with code 0 within
    // two seconds.
    halvex.process.Write("Quit\r\n");
    const std::optional<int> status = halvex.process.WaitForExit(2s);
    ASSERT_TRUE(status.has_value()) << "still running 2 s after Quit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    // An empty runtime folder means the private folder holding the unpacked site was removed.
    EXPECT_TRUE(ListFolder(out.runtime).empty());
    EXPECT_TRUE(ProcessGroupGone(php[0]));
    // The append reached the notes.txt in Data: what the site writes to excluded files outlives
    // the run.
    EXPECT_EQ(ReadFile(out.data + "/notes.txt"), "first\nappended\n");
    EXPECT_EQ(ReadFile(out.data + "/uploads/new.txt"), "new");
    EXPECT_EQ(ReadFile(out.data + "/uploads/old.txt"), "old upload");
    // cache shipped as an empty packed folder. A file the site makes in it still ends up in Data.
    EXPECT_EQ(ReadFile(out.data + "/cache/c.txt"), "cached");
    // Packed files stay in the private folder and are never written out into Data.
    EXPECT_FALSE(Exists(out.data + "/index.php"));
}

// Covers the three other ways to stop: closing standard input, SIGTERM and SIGINT. Each one must
// end with exit code 0 and clean up like Quit does.
TEST(HalvexEndToEnd, EndsAndCleansUpWhenInputClosesOrASignalComes)
{
    struct Case
    {
        const char* name;
        int signal; // 0: close standard input
    };
    // Each case gets a new output folder and a new Halvex, so one case cannot see what another
    // left behind.
    for (const Case& c : {Case{"input closed", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}}) {
        OutputFolder out;
        RunningHalvex halvex(AfterPort(out.Args(0)), out.Env());
        ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n") << c.name;
        // The PHP pid is taken before the stop, while the process still exists.
        const std::vector<pid_t> php = halvex.process.Children();
        if (c.signal)
            halvex.process.Signal(c.signal);
        else
            halvex.process.CloseInput();
        const std::optional<int> status = halvex.process.WaitForExit(2s);
        ASSERT_TRUE(status.has_value()) << c.name;
        // Exit code 0 even after a signal shows that the signal was handled, not left to end the
        // process by default.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.name;
        EXPECT_TRUE(ListFolder(out.runtime).empty()) << c.name;
        ASSERT_EQ(php.size(), 1u);
        EXPECT_TRUE(ProcessGroupGone(php[0])) << c.name;
        // No page ran, so notes.txt must still hold only what the fixture wrote.
        EXPECT_EQ(ReadFile(out.data + "/notes.txt"), "first\n") << c.name;
    }
}

// PHP ending on its own must take Halvex down, with a failing exit code and the same cleanup.
TEST(HalvexEndToEnd, EndsWhenPhpEnds)
{
    OutputFolder out;
    RunningHalvex halvex(AfterPort(out.Args(0)), out.Env());
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    const std::vector<pid_t> php = halvex.process.Children();
    ASSERT_EQ(php.size(), 1u);
    // SIGKILL cannot be caught, so PHP ends without any cleanup of its own.
    kill(php[0], SIGKILL);
    // A longer wait than for a requested stop, since Halvex first has to notice that PHP is gone.
    const std::optional<int> status = halvex.process.WaitForExit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    EXPECT_TRUE(ListFolder(out.runtime).empty());
    EXPECT_TRUE(ProcessGroupGone(php[0])); // the workers went with it
}

TEST(HalvexEndToEnd, TestRunServesTheWebRootItself)
{
    CTempFolder root;
    mkdir((root / "site").c_str(), 0755);
    mkdir((root / "runtime").c_str(), 0755);
    WriteFile(root / "site/index.php", "<?php echo 'test run ' . (2 + 3);");
    WriteFile(root / "site/page.html", "<p>static</p>");
    // Test-run arguments: the web root comes first and the archive is empty, so the folder is
    // served as it lies.
    RunningHalvex halvex({root / "site", "", "unused", ""}, {"XDG_RUNTIME_DIR=" + (root / "runtime")});
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_strBody, "test run 5");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/page.html").m_strBody, "<p>static</p>");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/", "evil.test").m_nStatus, 403);
    // Nothing of ours lands in the site folder.
    EXPECT_EQ(ListFolder(root / "site"), (std::vector<std::string>{"index.php", "page.html"}));
    // In test-run mode Quit must still remove the private folder, even though nothing was unpacked
    // into it.
    halvex.process.Write("Quit\r\n");
    ASSERT_TRUE(halvex.process.WaitForExit(2s).has_value());
    EXPECT_TRUE(ListFolder(root / "runtime").empty());
}

// Halvex's output pipe is read once for the handshake and never again. Requests must go on being
// answered after that.
TEST(HalvexEndToEnd, KeepsAnsweringWhenNobodyReadsItsOutput)
{
    OutputFolder out;
    RunningHalvex halvex(AfterPort(out.Args(0)), out.Env());
    // Like lumbrex: one read for the handshake, never another.
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    // Each request logs 300 bytes of error text: far more than a pipe holds.
    int answered = 0;
    // Even i asks for the logo and odd i for noisy.php. That is 1500 noisy requests of 300 bytes
    // each, 450,000 bytes of error text, far beyond what a pipe buffer holds. If that text went to
    // a pipe nobody empties, the writer would block and requests would stop being answered.
    for (int i = 0; i < 3000; ++i)
        answered += HttpRequest(halvex.port, "GET", i % 2 ? "/noisy.php" : "/img/logo.png").m_nStatus == 200;
    // Every one of the 3000 requests must get a 200.
    EXPECT_EQ(answered, 3000);
    halvex.process.Write("Quit\r\n");
    ASSERT_TRUE(halvex.process.WaitForExit(2s).has_value());
    EXPECT_TRUE(ListFolder(out.runtime).empty());
}

// Each case must end with a failing exit code and a single line that says why, with no "OK", an
// empty runtime folder and Data as it was.
TEST(HalvexEndToEnd, FailuresEndWithoutOkAndLeaveNothingBehind)
{
    struct Case
    {
        const char* name;
        std::string expected; // words of the message
    };
    // The expected words are searched for in the output, so a message only has to contain them.
    const std::vector<Case> cases = {
        {"wrong password", "password"},
        {"flipped byte", "trailer"},
        {"missing trailer", "trailer"},
        {"zip slip", "outside"},
        {"port in use", "port"},
        {"missing php", "php was not found"},
        {"php fails", "php ended: Failed to listen (fake reason)"},
        {"bad port", "bad port"},
        {"missing arguments", "usage"},
        {"missing web root", "not a folder"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        // Each case starts from the full fixture; only the zip-slip case adds an entry.
        std::vector<ArchiveEntry> site = FixtureSite();
        // An entry whose name climbs out with "..". Were it written out, it would land beside Data
        // as Resource/x, which the checks at the end of the loop look for.
        if (name == "zip slip")
            site.push_back({"../x", std::string("slip")});
        // Only "missing trailer" builds the archive without a trailer.
        OutputFolder out(site, name != "missing trailer");
        if (name == "flipped byte") {
            std::string bytes = ReadFile(out.archive);
            // The stamp is already in place, so flipping bit 0x10 of one byte makes the contents
            // disagree with it. For example, in a 9000-byte file the byte at 3000 is changed.
            bytes[bytes.size() / 3] ^= 0x10;
            WriteFile(out.archive, bytes);
        }

        // Taken before any case logic, so every case has a port, even the ones that never get as
        // far as listening.
        int port = FreePort();
        int blocker = -1;
        if (name == "port in use") {
            // Binding to port 0 on loopback lets the kernel choose a free port. Listening on it
            // keeps that port taken for as long as the socket stays open.
            blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(listen(blocker, 4), 0);
            // getsockname reads back the port the kernel picked, which Halvex is then told to use.
            getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
        }
        // Only the password handed to Halvex differs; the archive was packed with kPassword.
        std::vector<std::string> args = out.Args(port, name == "wrong password" ? "Shop_7654321" : kPassword);
        std::vector<std::string> env = out.Env();
        // PATH is set to the empty runtime folder, so no php can be found on it.
        if (name == "missing php")
            env.push_back("PATH=" + out.runtime);
        // The fake php prints a line on standard output, a reason on standard error, and exits
        // with 1. Halvex's message must repeat that reason.
        if (name == "php fails")
            env.push_back(
                "PATH=" +
                FakePhp(out.root, "echo started; echo 'Failed to listen (fake reason)' >&2; exit 1"));
        // Port 0 is refused as a bad port, not passed on to PHP.
        if (name == "bad port")
            args[0] = "0";
        // Keeps only port, Data and archive, which is too few arguments.
        if (name == "missing arguments")
            args.resize(3);
        // Test-run arguments that name a folder that does not exist.
        if (name == "missing web root")
            args = {std::to_string(port), out.root / "nowhere", "", ""};

        CHalvexProcess process(args, env);
        // Reads until Halvex closes its output, then waits for it to exit.
        const std::string output = process.ReadAllOutput();
        const std::optional<int> status = process.WaitForExit(5s);
        // Closed only after Halvex has ended, so the port stays taken for the whole run.
        if (blocker >= 0)
            close(blocker);

        // rfind with position 0 only finds "OK" at the very start, so this checks that the output
        // does not begin with the handshake.
        EXPECT_NE(output.rfind("OK", 0), 0u) << name;
        EXPECT_NE(output.find(c.expected), std::string::npos) << name << ": " << output;
        // Exactly one newline: the reason is given on one line.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << name << ": " << output;
        ASSERT_TRUE(status.has_value()) << name;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << name;
        EXPECT_TRUE(ListFolder(out.runtime).empty()) << name;
        // Nothing was created beside Data, whatever an entry's name said.
        EXPECT_FALSE(Exists(out.resource + "/x")) << name;
        EXPECT_EQ(ReadFile(out.data + "/notes.txt"), "first\n") << name;
        // uploads must still hold only the fixture's file.
        EXPECT_EQ(ListFolder(out.data + "/uploads"), std::vector<std::string>{"old.txt"}) << name;
    }
}

// A php that starts but never listens must make Halvex give up on its own within the five-second
// wait.
TEST(HalvexEndToEnd, GivesUpOnAPhpThatNeverListens)
{
    OutputFolder out;
    std::vector<std::string> env = out.Env();
    // exec replaces the shell with sleep, so ending that one process ends the fake php completely.
    env.push_back("PATH=" + FakePhp(out.root, "exec /bin/sleep 60"));
    CHalvexProcess process(out.Args(FreePort()), env);
    const std::string output = process.ReadAllOutput();
    const std::optional<int> status = process.WaitForExit(5s);
    EXPECT_NE(output.find("did not listen"), std::string::npos) << output;
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    EXPECT_TRUE(ListFolder(out.runtime).empty());
}

namespace {

// The site as a folder on disk, packed the way a build packs it: files read
// from disk, the excluded ones copied into Resource/Data, the folders
// without a packed file made there.
struct BuiltOutput
{
    // Must stay first: site is built from root during member initialisation.
    CTempFolder root;
    std::string site = root / "site";
    // Only known once the builder exists, so it is set in the constructor.
    std::string resource;
    std::string password = "Shop_-2147483000";

    // entries as in FixtureSite; excluded: files (path below the site, bytes)
    // that the site holds beside them, excluded from the build.
    BuiltOutput(const std::vector<ArchiveEntry>& entries,
                const std::vector<std::pair<std::string, std::string>>& excluded)
    {
        // The site folder that the project points at; the build reads its files from here.
        mkdir(site.c_str(), 0755);
        for (const ArchiveEntry& entry : entries) {
            // Skips entries outside "data/" (FileList.xml) and the "data/" root itself. substr(5)
            // strips the "data/" prefix, so "data/inc/lib.php" becomes site/inc/lib.php. Folders
            // come before their files in the entries, so every parent exists when a file is
            // written.
            if (entry.m_strName.rfind("data/", 0) != 0 || entry.m_strName == "data/")
                continue;
            const std::string path = site + '/' + entry.m_strName.substr(5);
            if (entry.m_bytes)
                WriteFile(path, *entry.m_bytes);
            else
                mkdir(path.c_str(), 0755);
        }
        // A project naming the site folder, a title and a destination folder, as the build needs
        // them.
        CPhpProject project;
        project.m_strFolder = wxString::FromUTF8(site);
        project.m_strTitle = "Shop";
        project.m_strDesFolder = wxString::FromUTF8(root / "dest");
        // Each excluded file is written into the site and then registered as excluded under its
        // folder and file name.
        for (const auto& [path, bytes] : excluded) {
            WriteFile(site + '/' + path, bytes);
            const size_t slash = path.find_last_of('/');
            // With no slash, the folder is the site itself, and npos+1 wraps to 0, so the name is
            // the whole path. For example, "notes.txt" gives site and "notes.txt", while
            // "uploads/old.txt" gives site/uploads and "old.txt".
            const std::string folder = slash == std::string::npos ? site : site + '/' + path.substr(0, slash);
            EXPECT_TRUE(project.AddExcludedFile(wxString::FromUTF8(folder),
                                                wxString::FromUTF8(path.substr(slash + 1))))
                << path;
        }
        // KORV_IDE_DIR is the IDE folder whose PHP and files the build uses.
        CProjectBuilder builder(&project, KORV_IDE_DIR);
        builder.m_strArchivePassword = password;
        // Resource is taken from the builder's own output folder, so it sits wherever the build
        // puts it.
        resource = (builder.GetOutputFolder() + "/Resource").ToStdString();
        // Parents come before children because mkdir does not create them; runtime is for Halvex's
        // private folder.
        for (const std::string& folder : {root / "dest", root / "dest/Shop", resource, root / "runtime"})
            mkdir(folder.c_str(), 0755);
        // Packs the site folder into the archive the way a build does.
        EXPECT_TRUE(builder.PackSite(project.m_strFolder, wxString::FromUTF8(resource + "/Velloc.dll")));
        CMyExeFileCRC stamp;
        // Stamps the archive; a zero result would mean no stamp was added.
        EXPECT_NE(stamp.AppendFileCrc(wxString::FromUTF8(resource + "/Velloc.dll")), 0u);
        // Copies the excluded files into Resource/Data; the build's error text is shown if it
        // fails.
        EXPECT_TRUE(builder.CopyExcludedFiles()) << builder.m_strBuildError;
    }

    // Gives the three arguments without a port, and without the empty fourth one that
    // OutputFolder::Args adds. RunningHalvex puts the port in front.
    std::vector<std::string> Args() const
    {
        return {resource + "/Data", resource + "/Velloc.dll", ScrambleArchivePassword(password)};
    }
};

} // namespace

TEST(HalvexEndToEnd, ServesASitePackedByTheBuild)
{
    // notes.txt and uploads/old.txt exist in the site but are excluded, so only Data holds them.
    BuiltOutput built(FixtureSite(), {{"notes.txt", "first\n"}, {"uploads/old.txt", "old upload"}});
    const std::string& output = built.resource;
    // Shows that the build put the excluded file into Data before Halvex starts.
    ASSERT_EQ(ReadFile(output + "/Data/notes.txt"), "first\n");

    RunningHalvex halvex(built.Args(),
                         {"XDG_RUNTIME_DIR=" + (built.root / "runtime"), "TZ=Pacific/Kiritimati"});
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_strBody, "sum=42");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/img/logo.png").m_strBody, LogoBytes());
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/notes.txt").m_strBody, "first\n");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/write.php").m_strBody, "written");
    halvex.process.Write("Quit\r\n");
    ASSERT_TRUE(halvex.process.WaitForExit(2s).has_value());
    EXPECT_TRUE(ListFolder(built.root / "runtime").empty());
    // The append reached the build's Data, not the site the build was made from, which is checked
    // next.
    EXPECT_EQ(ReadFile(output + "/Data/notes.txt"), "first\nappended\n");
    EXPECT_EQ(ReadFile(output + "/Data/uploads/new.txt"), "new");
    EXPECT_EQ(ReadFile(output + "/Data/cache/c.txt"), "cached");
    EXPECT_EQ(ReadFile(built.site + "/notes.txt"), "first\n");
}

TEST(HalvexEndToEnd, ServesAnOutputItsUserCannotWriteAndSaysWhatIsNotKept)
{
    // Installed by root (under /opt, say) and started by another user. The
    // site writes into its empty folders and its folder of excluded files,
    // and into two files it ships, which that user cannot write.
    const std::vector<std::string> folders = {"cache/views/compiled", "logs", "uploads"};
    // Only folders, and all of them empty. The site writes into them, into uploads (its folder of
    // excluded files) and into the two shipped files below.
    std::vector<ArchiveEntry> site = {
        {"data/", std::nullopt},
        {"data/cache/", std::nullopt},
        {"data/cache/views/", std::nullopt},
        {"data/logs/", std::nullopt},
        {"data/uploads/", std::nullopt},
        {"data/cache/views/compiled/", std::nullopt},
    };
    // The page prints uploads/old.txt, then for each folder writes new.txt and reads it back,
    // printing "ok" only if 3 bytes were written and "new" is read back.
    std::string check = "<?php echo file_get_contents(__DIR__ . '/uploads/old.txt');";
    for (const std::string& folder : folders)
        check += "echo ' " + folder + "=', file_put_contents(__DIR__ . '/" + folder +
                 "/new.txt', 'new') === 3 && file_get_contents(__DIR__ . '/" + folder +
                 "/new.txt') === 'new' ? 'ok' : 'FAILED';";
    // count.txt ships holding "1". The page adds one and writes "2", which is 1 byte, and prints
    // it back. The database file is opened for update and "row" is appended at its end.
    check += "$c = __DIR__ . '/cache/count.txt'; $n = (int) file_get_contents($c) + 1;"
             "echo ' count=', file_put_contents($c, (string) $n) === 1 ? file_get_contents($c) : 'FAILED';"
             "$d = fopen(__DIR__ . '/shop.db', 'r+');"
             "echo ' db=', $d && fseek($d, 0, SEEK_END) === 0 && fwrite($d, 'row') === 3 ? 'ok' : 'FAILED';";
    site.push_back({"data/index.php", check});
    // Both files are made read-only in Data below, so they can only be written in a copy Halvex
    // makes.
    const std::vector<std::pair<std::string, std::string>> shipped = {{"cache/count.txt", "1"},
                                                                      {"shop.db", "SQLite format 3"}};

    // As the current build leaves it, and as an older build did, without
    // the empty folders in Resource/Data.
    for (const bool olderBuild : {false, true}) {
        // The older build is the current one with Data's cache/views and logs removed; cache keeps
        // count.txt and uploads keeps old.txt.
        const char* name = olderBuild ? "older build" : "current build";
        std::vector<std::pair<std::string, std::string>> excluded = shipped;
        excluded.emplace_back("uploads/old.txt", "old");
        BuiltOutput out(site, excluded);
        const std::string data = out.resource + "/Data";
        if (olderBuild) {
            halvex::CPrivateFolder::RemoveTree(data + "/cache/views");
            halvex::CPrivateFolder::RemoveTree(data + "/logs");
        }
        // The output is shut for writing, and the shipped files are set to 0444, so the user that
        // serves it cannot change them in place.
        ShutForWriting(out.root / "dest");
        for (const auto& [path, bytes] : shipped)
            chmod((data + "/" + path).c_str(), 0444);
        // The temporary root is opened for reading and traversal, and runtime for everyone to
        // write into, so the user Halvex runs as can reach the output and make its private folder.
        chmod(out.root.Path().c_str(), 0755);
        chmod((out.root / "runtime").c_str(), 0777);

        const int port = FreePort();
        CHalvexProcess halvex(RunningHalvex::WithPort(port, out.Args()),
                              {"XDG_RUNTIME_DIR=" + (out.root / "runtime")}, true);
        std::string output = halvex.ReadFirstOutput();
        // Only the first four characters are compared, since the first read may already carry more
        // than the handshake.
        ASSERT_EQ(output.substr(0, 4), "OK\r\n") << name << ": " << output;

        // The requests come from Halvex's own user.
        const std::string page = korvtest::RunWithoutRoot([&] {
            const HttpResponse response = HttpRequest(port, "GET", "/");
            return std::to_string(response.m_nStatus) + " " + response.m_strBody;
        });
        // "old" comes from uploads/old.txt. Each folder is writable, count goes from 1 to 2, and
        // the append to the database works, all without touching the read-only originals.
        EXPECT_EQ(page, "200 old cache/views/compiled=ok logs=ok uploads=ok count=2 db=ok") << name;

        // Said once, after the handshake.
        output += halvex.ReadAllOutput(5s);
        // Two lines in all: the handshake and a single notice.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << name << ": " << output;
        // The notice names each place under Data whose writes are not kept: the three folders and
        // the two shipped files.
        for (const char* path : {"/cache", "/logs", "/uploads", "/cache/count.txt", "/shop.db"})
            EXPECT_NE(output.find(data + path), std::string::npos) << name << ": " << output;
        EXPECT_NE(output.find("not kept"), std::string::npos) << name << ": " << output;

        halvex.Write("Quit\r\n");
        const std::optional<int> status = halvex.WaitForExit(5s);
        ASSERT_TRUE(status.has_value()) << name;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << name;
        EXPECT_TRUE(ListFolder(out.root / "runtime").empty()) << name;
        // After exit, uploads in Data holds only old.txt again, and the shipped files keep their
        // bytes, so the page's writes went elsewhere.
        EXPECT_EQ(ListFolder(data + "/uploads"), std::vector<std::string>{"old.txt"}) << name;
        for (const auto& [path, bytes] : shipped)
            EXPECT_EQ(ReadFile(data + "/" + path), bytes) << name;
    }
}

TEST(HalvexEndToEnd, ServesOnlyItsOwnersPrograms)
{
    // The owner's window and browser, and the site's own requests to itself,
    // are served; another user's programs on this machine are not.
    CTempFolder root;
    mkdir((root / "site").c_str(), 0755);
    mkdir((root / "runtime").c_str(), 0755);
    WriteFile(root / "site/index.php", "<?php echo 'owner';");
    WriteFile(root / "site/self.php",
              "<?php echo 'self ' . file_get_contents('http://127.0.0.1:' . $_SERVER['SERVER_PORT'] . '/');");
    WriteFile(root / "site/page.html", "<p>static</p>");
    RunningHalvex halvex({root / "site", "", "", ""}, {"XDG_RUNTIME_DIR=" + (root / "runtime")});
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");

    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_strBody, "owner");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/page.html").m_strBody, "<p>static</p>");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/self.php").m_strBody, "self owner");
    // Acting as another user needs root; without it, only the owner's half of this check runs.
    if (geteuid() != 0)
        GTEST_SKIP() << "a request as another user needs root here";
    // The same three requests made from another user. Each must get 403 with the body
    // "Forbidden\n", the self-request included.
    const std::string other = korvtest::RunWithoutRoot([&] {
        std::string answers;
        for (const char* path : {"/", "/page.html", "/self.php"}) {
            const HttpResponse response = HttpRequest(halvex.port, "GET", path);
            answers += std::to_string(response.m_nStatus) + " " + response.m_strBody;
        }
        return answers;
    });
    EXPECT_EQ(other, "403 Forbidden\n403 Forbidden\n403 Forbidden\n");
}

TEST(HalvexEndToEnd, RefusesWhatAnotherSitesPageHasTheBrowserAsk)
{
    // The user's browser says in its fetch metadata who asks; a page of
    // another site (another port of this address is the same site) must not
    // run the site's pages through an image, a frame or a form it sends.
    CTempFolder root;
    mkdir((root / "site").c_str(), 0755);
    mkdir((root / "runtime").c_str(), 0755);
    WriteFile(root / "site/add.php",
              "<?php file_put_contents(__DIR__ . '/hits.txt', 'x', FILE_APPEND); echo 'ran';");
    RunningHalvex halvex({root / "site", "", "", ""}, {"XDG_RUNTIME_DIR=" + (root / "runtime")});
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    // Origins this server counts as its own and as the same site on another port: same address,
    // port plus one.
    const std::string own = "http://127.0.0.1:" + std::to_string(halvex.port);
    const std::string sameSite = "http://127.0.0.1:" + std::to_string(halvex.port + 1);
    // Builds the three fetch-metadata headers a browser sends: who asks, in what mode, and for
    // what kind of target.
    const auto fetch = [](const std::string& site, const std::string& mode, const std::string& dest) {
        return "Sec-Fetch-Site: " + site + "\r\nSec-Fetch-Mode: " + mode + "\r\nSec-Fetch-Dest: " + dest +
               "\r\n";
    };
    struct Case
    {
        const char* name;
        std::string method;
        std::string headers;
        int status;
    };
    // Navigations to a document and requests without metadata are allowed. Images, frames, script
    // fetches and forms sent from any other origin, including another port, are refused. POST with
    // "Origin: null", and DELETE, PUT or PATCH from a foreign origin, are refused too, while a GET
    // with a foreign Origin is allowed. Of the 21 cases, 9 expect 200.
    const Case cases[] = {
        {"no fetch metadata (curl, the site itself)", "GET", "", 200},
        {"no fetch metadata, a form", "POST", "", 200},
        {"the site's own page", "GET", fetch("same-origin", "no-cors", "image"), 200},
        {"the site's own form", "POST",
         fetch("same-origin", "navigate", "document") + "Origin: " + own + "\r\n", 200},
        {"the site's own form, no fetch metadata", "POST", "Origin: " + own + "\r\n", 200},
        {"typed or handed over on the command line", "GET", fetch("none", "navigate", "document"), 200},
        {"a link followed from another site", "GET", fetch("cross-site", "navigate", "document"), 200},
        {"a link followed from another port", "GET", fetch("same-site", "navigate", "document"), 200},
        {"an image on another site", "GET", fetch("cross-site", "no-cors", "image"), 403},
        {"an image on another port", "GET", fetch("same-site", "no-cors", "image"), 403},
        {"a frame on another port", "GET", fetch("same-site", "navigate", "iframe"), 403},
        {"a script's fetch from another port", "GET", fetch("same-site", "cors", "empty"), 403},
        {"a form posted from another port", "POST",
         fetch("same-site", "navigate", "document") + "Origin: " + sameSite + "\r\n", 403},
        {"a form posted from another site", "POST", fetch("cross-site", "navigate", "document"), 403},
        {"an unknown value", "GET", fetch("elsewhere", "no-cors", "image"), 403},
        {"a form from another port, no fetch metadata", "POST", "Origin: " + sameSite + "\r\n", 403},
        {"a form from a page without origin", "POST", "Origin: null\r\n", 403},
        {"a deletion from another site", "DELETE", "Origin: http://evil.test\r\n", 403},
        {"a change from another site", "PUT", "Origin: http://evil.test\r\n", 403},
        {"a change from another site", "PATCH", "Origin: http://evil.test\r\n", 403},
        {"a GET naming another site's page as its origin", "GET", "Origin: http://evil.test\r\n", 200},
    };
    size_t ran = 0;
    for (const Case& c : cases) {
        // Only a POST carries the body "a=1"; the other methods send none.
        const HttpResponse response =
            HttpRequest(halvex.port, c.method, "/add.php", "", c.method == "POST" ? "a=1" : "", c.headers);
        EXPECT_EQ(response.m_nStatus, c.status) << c.name << " (" << c.method << ")";
        // A refused request gets exactly "Forbidden\n", not the page's "ran".
        EXPECT_EQ(response.m_strBody, c.status == 200 ? "ran" : "Forbidden\n") << c.name;
        ran += c.status == 200 ? 1 : 0;
    }
    // add.php appends one "x" each time it runs, so the file shows that refused requests never
    // reached PHP: with 9 allowed cases, 9 x's.
    EXPECT_EQ(ReadFile(root / "site/hits.txt"), std::string(ran, 'x'));
}

TEST(HalvexEndToEnd, RunsItsRouterUnderTheUsersOpenBasedirWhichStillHoldsTheSite)
{
    // The user's php.ini keeps the site to its own folder: named as it lies
    // (as a test run needs it) or as "." (the folder served). A built
    // program serves the site from elsewhere, its excluded files from
    // Resource/Data: those two folders are added, and nothing else.
    struct Case
    {
        const char* name;
        bool built;
        bool named; // the site's folder named as it lies, else "."
    };
    // A test run only ever names the site as it lies; a built program is tried with both forms of
    // open_basedir.
    for (const Case& c : {Case{"test run", false, true}, Case{"built program, \".\"", true, false},
                          Case{"built program, the site's folder", true, true}}) {
        CTempFolder root;
        // Lies beside the site folder, outside every folder that open_basedir allows.
        WriteFile(root / "outside.txt", "outside");
        // outside.php reads outside.txt with its warning suppressed, prints the result through
        // var_export (false when refused), then prints the open_basedir in force.
        const std::map<std::string, std::string> pages = {
            {"index.php", "<?php include __DIR__ . '/inc/lib.php'; echo 'sum=' . add(40, 2);"},
            {"inc/lib.php", "<?php function add($a, $b) { return $a + $b; }"},
            {"notes.php", "<?php echo file_get_contents(__DIR__ . '/notes.txt');"},
            {"outside.php", "<?php var_export(@file_get_contents('" + (root / "outside.txt") +
                                "')); echo ' ', ini_get('open_basedir');"}};
        std::vector<ArchiveEntry> site = {
            {"FileList.xml", std::string("<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n")},
            {"data/", std::nullopt},
            {"data/inc/", std::nullopt}};
        const std::string web = root / "site";
        mkdir(web.c_str(), 0755);
        mkdir((web + "/inc").c_str(), 0755);
        // Each page goes both into the archive, for a built program, and into the folder, for a
        // test run.
        for (const auto& [path, bytes] : pages) {
            site.push_back({"data/" + path, bytes});
            WriteFile(web + "/" + path, bytes);
        }
        WriteFile(web + "/notes.txt", "first\n"); // excluded: Resource/Data holds it in a built program
        // This also writes Data/notes.txt holding "first\n", which notes.php reads in a built
        // program.
        OutputFolder out(site);
        const std::string basedir = c.named ? web : ".";
        mkdir((root / "ini").c_str(), 0755);
        // The IDE's php.ini with an open_basedir line added. PHPRC below makes PHP read this
        // folder's ini.
        WriteFile(root / "ini/php.ini", ReadFile(std::string(KORV_IDE_DIR) + "/Resource/bin/php.ini") +
                                            "\nopen_basedir = \"" + basedir + "\"\n");

        RunningHalvex halvex(c.built ? AfterPort(out.Args(0)) : std::vector<std::string>{web, "", "", ""},
                             {"XDG_RUNTIME_DIR=" + out.runtime, "PHPRC=" + (root / "ini")});
        ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n") << c.name;
        const HttpResponse index = HttpRequest(halvex.port, "GET", "/");
        EXPECT_EQ(index.m_nStatus, 200) << c.name;
        EXPECT_EQ(index.m_strBody, "sum=42") << c.name;
        EXPECT_EQ(HttpRequest(halvex.port, "GET", "/notes.php").m_strBody, "first\n") << c.name;
        const std::string outside = HttpRequest(halvex.port, "GET", "/outside.php").m_strBody;
        // The read outside the allowed folders must fail, so the body starts with "false ".
        ASSERT_EQ(outside.rfind("false ", 0), 0u) << c.name << ": " << outside;
        // The private folder's name is Halvex's own: it shows as <private>.
        std::string setting = outside.substr(6);
        const size_t router = setting.find("/router.php");
        ASSERT_NE(router, std::string::npos) << c.name << ": " << outside;
        // The private folder is the text between the last ':' before "/router.php" and that match.
        // For example, in "web:/r/p/router.php" the ':' is at 3 and the match at 8, so substr(4,
        // 4) gives "/r/p".
        const std::string privateFolder =
            setting.substr(setting.rfind(':', router) + 1, router - setting.rfind(':', router) - 1);
        // Every occurrence of the private folder is replaced, so the comparison below does not
        // depend on its generated name.
        for (size_t at; (at = setting.find(privateFolder)) != std::string::npos;)
            setting.replace(at, privateFolder.size(), "<private>");
        EXPECT_EQ(privateFolder.rfind(out.runtime + "/", 0), 0u) << c.name << ": " << outside;
        // realpath resolves Data to its real path, the form in which it shows in the setting.
        char* data = realpath(out.data.c_str(), nullptr);
        // A built program adds the unpacked site in the private folder and the real Data folder,
        // each ending in '/'. A test run adds neither.
        const std::string served = c.built ? ":<private>/site/:" + std::string(data) + "/" : "";
        free(data);
        // The user's own value stays first, followed by the served folders, the router and the
        // lock file, and nothing else.
        EXPECT_EQ(setting,
                  basedir + served + ":<private>/router.php:<private>/" + halvex::CPrivateFolder::kLockName)
            << c.name;
        halvex.process.Write("Quit\r\n");
        ASSERT_TRUE(halvex.process.WaitForExit(2s).has_value()) << c.name;
        EXPECT_TRUE(ListFolder(out.runtime).empty()) << c.name;
    }
}

TEST(HalvexEndToEnd, AConnectionToTheOwnerCheckOutOfStepIsOpenedAfresh)
{
    // A worker keeps its connection to Halvex across requests. A page that
    // asks a question of its own on it and leaves the answer unread puts it
    // out of step: the next request must neither take that answer nor fail.
    CTempFolder root;
    mkdir((root / "site").c_str(), 0755);
    mkdir((root / "runtime").c_str(), 0755);
    WriteFile(root / "site/index.php", "<?php echo 'owner';");
    WriteFile(root / "site/ask.php",
              "<?php $c = stream_socket_client('unix://' . $_GET['socket'], $n, $e, 2.0, "
              "STREAM_CLIENT_CONNECT | STREAM_CLIENT_PERSISTENT);\n"
              "echo fwrite($c, \"127.0.0.1 1\\n\");");
    // One worker, so that every request meets the same connection.
    RunningHalvex halvex({root / "site", "", "", ""},
                         {"XDG_RUNTIME_DIR=" + (root / "runtime"), "PHP_CLI_SERVER_WORKERS=1"});
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    // Exactly one private folder is expected; owner.sock is inside it.
    const std::vector<std::string> folders = ListFolder(root / "runtime");
    ASSERT_EQ(folders.size(), 1u);
    const std::string socket = root / ("runtime/" + folders[0] + "/owner.sock");

    // Three rounds, so an out-of-step connection is met again after it has been opened afresh.
    for (int round = 0; round < 3; ++round) {
        // The page prints 12, the byte count fwrite reports.
        EXPECT_EQ(HttpRequest(halvex.port, "GET", "/ask.php?socket=" + socket).m_strBody, "12") << round;
        const HttpResponse next = HttpRequest(halvex.port, "GET", "/");
        EXPECT_EQ(next.m_nStatus, 200) << round;
        // The next request is answered normally, not with the answer the page left unread.
        EXPECT_EQ(next.m_strBody, "owner") << round;
    }
}

TEST(HalvexEndToEnd, ARequestWhoseClientHasGoneBeforeTheCheckIsNotServed)
{
    // Once its program has closed it, the kernel cannot say whose a socket
    // was (in TIME_WAIT it says root's): such a request is another user's.
    CTempFolder root;
    mkdir((root / "site").c_str(), 0755);
    mkdir((root / "runtime").c_str(), 0755);
    WriteFile(root / "site/index.php", "<?php echo 'owner';");
    // Takes 0.7 s, holding the only worker while the next request is sent and closed.
    WriteFile(root / "site/slow.php", "<?php usleep(700000); echo 'slow';");
    // Creates the file "served" only if it runs, so the final check can tell whether it was
    // served.
    WriteFile(root / "site/mark.php", "<?php touch(__DIR__ . '/served');");
    // One worker, so that a request waits until the one before it is done.
    RunningHalvex halvex({root / "site", "", "", ""},
                         {"XDG_RUNTIME_DIR=" + (root / "runtime"), "PHP_CLI_SERVER_WORKERS=1"});
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");

    HttpResponse slow;
    // Runs on a thread, because the request blocks until the slow page is done.
    std::thread busy([&] { slow = HttpRequest(halvex.port, "GET", "/slow.php"); });
    // Gives the slow request 200 ms to reach the worker first, so the raw request below queues
    // behind it.
    std::this_thread::sleep_for(200ms);
    // Sent whole and closed while the worker is busy: PHP reads it, and
    // Halvex is asked, only after its client has gone.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A raw socket is used so that the request can be sent whole and the socket closed without
    // waiting for any answer.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(halvex.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // An HTTP/1.0 request with the right Host, so that only the owner check can be what refuses
    // it.
    const std::string request =
        "GET /mark.php HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(halvex.port) + "\r\n\r\n";
    ASSERT_EQ(send(client, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // Closed while the only worker is still busy, so its client is gone by the time PHP reads the
    // request.
    close(client);
    // Joining waits for the slow page to finish and release the worker.
    busy.join();
    EXPECT_EQ(slow.m_strBody, "slow");
    // Answered after the closed one, by the same worker.
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_strBody, "owner");
    // mark.php never ran, so the request of the closed client was dropped.
    EXPECT_FALSE(Exists(root / "site/served"));
}

TEST(HalvexEndToEnd, UnpacksIntoTheTemporaryFolderWhenTheRuntimeFolderIsTooSmall)
{
    // Sessions cap $XDG_RUNTIME_DIR at a fraction of memory; /tmp has room.
    std::vector<ArchiveEntry> site = FixtureSite();
    // 200,000 bytes of i*7919 mod 251. That is more than the 128 KiB file system below can hold,
    // so the site cannot be unpacked into the runtime folder.
    std::string large;
    for (int i = 0; i < 200000; ++i)
        large += static_cast<char>(i * 7919 % 251);
    site.push_back({"data/large.bin", large});
    OutputFolder out(site);
    const std::string tmp = out.root / "tmp";
    mkdir(tmp.c_str(), 0755);
    const int port = FreePort();
    // Runs the callback with the runtime folder on a 128 KiB file system. Failures are collected
    // as text and returned, and an empty string means every check passed.
    const std::string failures =
        korvtest::RunOnSmallFileSystem(out.runtime, 128 * 1024, [&]() -> std::string {
            std::string failed;
            // TMPDIR points at a folder that has room; Halvex is expected to fall back to it.
            CHalvexProcess halvex(out.Args(port), {"XDG_RUNTIME_DIR=" + out.runtime, "TMPDIR=" + tmp});
            const std::string first = halvex.ReadFirstOutput();
            if (first != "OK\r\n")
                return "no OK: " + first;
            // Exactly one private folder must appear in TMPDIR, readable only by its owner (mode
            // 0700).
            const std::vector<std::string> folders = ListFolder(tmp);
            struct stat st;
            if (folders.size() != 1 || stat((tmp + "/" + folders.front()).c_str(), &st) != 0 ||
                (st.st_mode & 0777) != 0700)
                failed += "no private folder of mode 0700 in TMPDIR; ";
            // The failed attempt in the runtime folder must not leave anything behind.
            if (!ListFolder(out.runtime).empty())
                failed += "something in the runtime folder; ";
            if (HttpRequest(port, "GET", "/large.bin").m_strBody != large)
                failed += "large.bin not served; ";
            if (HttpRequest(port, "GET", "/").m_strBody != "sum=42")
                failed += "index.php not served; ";
            halvex.Write("Quit\r\n");
            const std::optional<int> status = halvex.WaitForExit(5s);
            if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
                failed += "no clean end; ";
            if (!ListFolder(tmp).empty())
                failed += "the private folder is left; ";
            return failed;
        });
    // kNoSmallFileSystem means the file system could not be mounted here, not that Halvex failed.
    if (failures == korvtest::kNoSmallFileSystem)
        GTEST_SKIP() << "mounting a small file system needs root or user namespaces here";
    EXPECT_EQ(failures, "");
}

TEST(HalvexEndToEnd, StartsWhenTheRuntimeAndTemporaryFoldersHaveLongPaths)
{
    // Too long for the owner check's socket below them: /tmp is taken.
    OutputFolder out;
    // Pads both paths with letters to 90 and 86 characters, which assumes the temporary root is
    // shorter than that. A socket below either would then have too long a path, so Halvex must use
    // /tmp.
    std::string runtime = out.root / "runtime-";
    runtime += std::string(90 - runtime.size(), 'r');
    std::string tmp = out.root / "tmp-";
    tmp += std::string(86 - tmp.size(), 't');
    for (const std::string& folder : {runtime, tmp})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    RunningHalvex halvex(AfterPort(out.Args(0)), {"XDG_RUNTIME_DIR=" + runtime, "TMPDIR=" + tmp});
    const std::string first = halvex.process.ReadFirstOutput();
    ASSERT_EQ(first, "OK\r\n") << first;
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_strBody, "sum=42");
    const std::vector<pid_t> php = halvex.process.Children();
    ASSERT_EQ(php.size(), 1u);
    // PHP's working folder shows where the site was unpacked.
    const std::string served = LinkTarget("/proc/" + std::to_string(php[0]) + "/cwd");
    EXPECT_EQ(served.rfind("/tmp/halvex-", 0), 0u) << served;
    // The two long folders are left empty: neither was used.
    EXPECT_TRUE(ListFolder(runtime).empty());
    EXPECT_TRUE(ListFolder(tmp).empty());
    halvex.process.Write("Quit\r\n");
    ASSERT_TRUE(halvex.process.WaitForExit(2s).has_value());
    // The folder under /tmp is removed on Quit as well.
    EXPECT_FALSE(Exists(served));
}

TEST(HalvexEndToEnd, ReapsWhatTheSiteLeavesRunning)
{
    OutputFolder out;
    RunningHalvex halvex(AfterPort(out.Args(0)), out.Env());
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    const std::vector<pid_t> php = halvex.process.Children();
    ASSERT_EQ(php.size(), 1u);
    // spawn.php starts a sleep of 0.5 s in a subshell and returns at once, leaving that sleep
    // without its parent.
    ASSERT_EQ(HttpRequest(halvex.port, "GET", "/spawn.php").m_strBody, "spawned");

    // The orphaned sleep comes to Halvex, ends, and must not stay a zombie.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Becomes true once a child besides PHP shows up. The loop ends only when, after that, PHP is
    // the only child left again, meaning the orphan came to Halvex and was reaped.
    bool adopted = false;
    for (;;) {
        const std::vector<pid_t> children = halvex.process.Children();
        adopted = adopted || children.size() > 1;
        if (adopted && children == php)
            break;
        // Fails after five seconds, with the number of children at that moment.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << children.size() << " children";
        std::this_thread::sleep_for(10ms);
    }
    halvex.process.Write("Quit\r\n");
    ASSERT_TRUE(halvex.process.WaitForExit(2s).has_value());
}

TEST(HalvexEndToEnd, EmptyFoldersBelowAFolderOfExcludedFilesExistAtStart)
{
    // storage/ holds only excluded files and folders that ship empty; an
    // output folder from an older build has none of those folders in
    // Resource/Data. The site refuses to run unless it can write into them.
    const std::vector<std::string> folders = {"storage/cache", "storage/cache/views/compiled", "storage/tmp",
                                              "storage/locks", "storage/sessions/a/b"};
    // storage/pages is packed as an empty folder and filled in Data with an excluded file. The
    // folders in the list are packed empty and left out of Data, as an older build does.
    std::vector<ArchiveEntry> site = {
        {"FileList.xml", std::string("<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n")},
        {"data/", std::nullopt},
        {"data/storage/", std::nullopt},
        {"data/storage/pages/", std::nullopt},
    };
    // The PHP check prints "folder=ok" for each folder that exists and is writable, or "MISSING",
    // then the excluded page's contents.
    std::string check = "<?php foreach (['storage/pages'";
    for (const std::string& folder : folders) {
        // Each folder goes into the archive as an empty folder entry.
        site.push_back({"data/" + folder + "/", std::nullopt});
        check += ", '" + folder + "'";
    }
    check += "] as $f) { $p = __DIR__ . '/' . $f; echo $f, '=', (is_dir($p) && is_writable($p)) ? 'ok' : "
             "'MISSING', "
             "\"\\n\"; } echo file_get_contents(__DIR__ . '/storage/pages/x.txt');";
    site.push_back({"data/check.php", check});

    OutputFolder out(site);
    // Data gets storage/pages and its excluded file, but none of the empty folders, as an older
    // build leaves it.
    mkdir((out.data + "/storage").c_str(), 0755);
    mkdir((out.data + "/storage/pages").c_str(), 0755);
    WriteFile(out.data + "/storage/pages/x.txt", "excluded page");
    RunningHalvex halvex(AfterPort(out.Args(0)), out.Env());
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");

    // storage/pages comes first, as the page lists it, then every folder in the order given.
    std::string expected = "storage/pages=ok\n";
    for (const std::string& folder : folders)
        expected += folder + "=ok\n";
    const HttpResponse page = HttpRequest(halvex.port, "GET", "/check.php");
    EXPECT_EQ(page.m_nStatus, 200);
    EXPECT_EQ(page.m_strBody, expected + "excluded page");

    halvex.process.Write("Quit\r\n");
    const std::optional<int> status = halvex.process.WaitForExit(2s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(ListFolder(out.runtime).empty());
    // They stay in Resource/Data, with what was there before.
    for (const std::string& folder : folders) {
        // After exit, each folder must still exist in Data as a folder, next to the excluded file.
        struct stat st;
        EXPECT_TRUE(stat((out.data + "/" + folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << folder;
    }
    EXPECT_EQ(ReadFile(out.data + "/storage/pages/x.txt"), "excluded page");
}

namespace {

// Every child of pid, the guardian included.
std::vector<pid_t> AllChildren(pid_t pid)
{
    // Reads the main thread's children list in /proc: the pids of the process's direct children,
    // separated by spaces. Used here because the guardian is not among what Children() returns.
    std::istringstream list(
        ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> children;
    // Reads pids until the stream runs out; an empty text gives an empty list.
    for (pid_t child; list >> child;)
        children.push_back(child);
    return children;
}

// Calls done every 10 ms until it returns true, or until the limit passes, in which case it
// returns false. done is always called at least once, even with a zero limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

TEST(HalvexEndToEnd, AHalvexKilledOutrightLeavesNoPhpAndNoFolder)
{
    OutputFolder out;
    RunningHalvex halvex(AfterPort(out.Args(0)), out.Env());
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    const std::vector<pid_t> php = halvex.process.Children();
    ASSERT_EQ(php.size(), 1u);
    // A served page shows the PHP workers have started, so there is more than one process to clean
    // up.
    ASSERT_EQ(HttpRequest(halvex.port, "GET", "/").m_nStatus, 200); // the workers are up
    // One private folder exists before the kill, so its removal afterwards means something.
    ASSERT_EQ(ListFolder(out.runtime).size(), 1u);

    // SIGKILL leaves Halvex no chance to clean up. PHP ending and the folder going away must come
    // from elsewhere.
    halvex.process.Signal(SIGKILL);
    const std::optional<int> status = halvex.process.WaitForExit(2s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    // Polls for up to three seconds for both PHP's group and the private folder to disappear.
    EXPECT_TRUE(WaitUntil([&] { return ProcessGroupGone(php[0]) && ListFolder(out.runtime).empty(); }, 3s))
        << ListFolder(out.runtime).size() << " folders left";
    // Status 0: nothing answers on the port any more.
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_nStatus, 0);
    EXPECT_EQ(ReadFile(out.data + "/notes.txt"), "first\n");
}

// Reads the name the kernel keeps for a process and strips its final newline.
std::string ProcessName(pid_t pid)
{
    std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

TEST(HalvexEndToEnd, HalvexAndItsGuardianKilledTogetherLeaveNoPhpBehind)
{
    // killall -9 Halvex; or the out-of-memory killer, which may take both.
    enum class Kill { ByName, BothThenRequest, BothThenStart };
    struct Case
    {
        const char* name;
        Kill kill;
    };
    // ByName kills only the children named Halvex besides PHP. The other two cases kill every
    // child but PHP, which must then be the guardian alone, and differ in what comes after.
    for (const Case& c :
         {Case{"killall Halvex", Kill::ByName}, Case{"both killed, then a request", Kill::BothThenRequest},
          Case{"both killed, then a start", Kill::BothThenStart}}) {
        OutputFolder out;
        std::string leftover;
        // Outlives the scope below, so a second Halvex started inside it keeps running after the
        // first one's object is gone.
        std::unique_ptr<RunningHalvex> second;
        {
            RunningHalvex first(AfterPort(out.Args(0)), out.Env());
            ASSERT_EQ(first.process.ReadFirstOutput(), "OK\r\n") << c.name;
            const std::vector<pid_t> php = first.process.Children();
            ASSERT_EQ(php.size(), 1u) << c.name;
            ASSERT_EQ(HttpRequest(first.port, "GET", "/").m_nStatus, 200) << c.name; // the workers are up
            std::vector<pid_t> targets;
            // Direct children of Halvex other than PHP, filtered by name for ByName.
            for (pid_t child : AllChildren(first.process.Pid()))
                if (child != php[0] && (c.kill != Kill::ByName || ProcessName(child) == "Halvex"))
                    targets.push_back(child);
            if (c.kill != Kill::ByName) {
                ASSERT_EQ(targets.size(), 1u) << c.name; // the guardian
            }
            for (pid_t target : targets)
                kill(target, SIGKILL);
            // Halvex itself is killed last, after its other children.
            first.process.Signal(SIGKILL);
            const std::optional<int> status = first.process.WaitForExit(2s);
            ASSERT_TRUE(status.has_value()) << c.name;
            EXPECT_TRUE(WIFSIGNALED(*status)) << c.name;
            // A killed process holds its locks until the kernel has torn it
            // down, and the guardian (alone in its own group) is no child of
            // ours to wait for: its lock going free is what tells PHP that
            // nobody owns it any more.
            for (pid_t target : targets)
                ASSERT_TRUE(WaitUntil([&] { return ProcessGroupGone(target); }, 3s)) << c.name;

            // With Halvex and its guardian both gone, nothing may answer on the old port.
            if (c.kill == Kill::BothThenRequest) {
                EXPECT_EQ(HttpRequest(first.port, "GET", "/").m_nStatus, 0) << c.name;
            }
            // Notes the folder the first run left, then starts a second Halvex at once, while the
            // first one's PHP may still be shutting down.
            if (c.kill == Kill::BothThenStart) {
                leftover = ListFolder(out.runtime).front();
                second = std::make_unique<RunningHalvex>(AfterPort(out.Args(0)), out.Env());
                ASSERT_EQ(second->process.ReadFirstOutput(), "OK\r\n") << c.name;
            }
            // Whatever the order of events, the first PHP and its workers must end within three
            // seconds.
            EXPECT_TRUE(WaitUntil([&] { return ProcessGroupGone(php[0]); }, 3s)) << c.name;
            EXPECT_EQ(HttpRequest(first.port, "GET", "/").m_nStatus, 0) << c.name;
        }

        // In the other cases the second Halvex starts only after the first one's PHP has gone. Any
        // folder still there is noted first.
        if (!second) {
            if (!ListFolder(out.runtime).empty())
                leftover = ListFolder(out.runtime).front();
            second = std::make_unique<RunningHalvex>(AfterPort(out.Args(0)), out.Env());
            ASSERT_EQ(second->process.ReadFirstOutput(), "OK\r\n") << c.name;
        }
        const std::vector<std::string> folders = ListFolder(out.runtime);
        // Only the second run's folder remains, and it is not the one the first run left, so the
        // leftover was removed.
        ASSERT_EQ(folders.size(), 1u) << c.name;
        EXPECT_NE(folders.front(), leftover) << c.name;
        // The second run unpacks and serves the site as usual.
        EXPECT_EQ(HttpRequest(second->port, "GET", "/").m_strBody, "sum=42") << c.name;
        second->process.Write("Quit\r\n");
        const std::optional<int> status = second->process.WaitForExit(2s);
        ASSERT_TRUE(status.has_value()) << c.name;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.name;
        EXPECT_TRUE(ListFolder(out.runtime).empty()) << c.name;
        EXPECT_EQ(ReadFile(out.data + "/notes.txt"), "first\n") << c.name;
    }
}

namespace {

// A site whose folders nest 1,500 levels deep: one chain ends in a page, one
// holds nothing but folders (linked into Resource/Data as a whole).
std::vector<ArchiveEntry> DeepSite()
{
    // Two chains of 1500 folders each below data: "p" ends in a page, "e" holds only folders.
    std::vector<ArchiveEntry> site = {
        {"FileList.xml", std::string("<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n")},
        {"data/", std::nullopt},
        {"data/index.php", std::string("<?php echo 'top';")},
    };
    // Each pass pushes the current path and then adds one more level. After 1500 passes, packed
    // holds 1501 "p/" segments, and deep.php goes below the last of them.
    std::string packed = "data/p/", empty = "data/e/";
    for (int level = 0; level < 1500; ++level) {
        site.push_back({packed, std::nullopt});
        site.push_back({empty, std::nullopt});
        packed += "p/";
        empty += "e/";
    }
    site.push_back({packed + "deep.php", std::string("<?php echo 'deep ' . (1 + 1);")});
    return site;
}

// The build's writer keeps to names of a usual length; this archive comes
// from elsewhere.
void WriteDeepArchive(const OutputFolder& out)
{
    // Writes the archive with names longer than the build's writer produces.
    WriteForeignArchive(out.archive, kPassword, DeepSite());
    AppendTrailer(out.archive);
}

// The runtime folder on a RAM file system where there is one, as
// XDG_RUNTIME_DIR is.
std::string RuntimeFolderInMemory(const OutputFolder& out)
{
    struct stat st;
    // Falls back to the output's runtime folder when /dev/shm is missing or cannot be written.
    if (stat("/dev/shm", &st) != 0 || access("/dev/shm", W_OK) != 0)
        return out.runtime;
    char pattern[] = "/dev/shm/halvex-test-XXXXXX";
    // mkdtemp fills in the X's of the pattern in place, so the returned string is the folder it
    // created.
    return mkdtemp(pattern) ? pattern : out.runtime;
}

} // namespace

TEST(HalvexEndToEnd, ServesAVeryDeepSiteSoon)
{
    OutputFolder out;
    WriteDeepArchive(out);
    const std::string runtime = RuntimeFolderInMemory(out);
    std::string deepPath = "/";
    // Levels 0 through 1500 give 1501 "p/" segments, matching where DeepSite put deep.php.
    for (int level = 0; level <= 1500; ++level)
        deepPath += "p/";
    deepPath += "deep.php";

    // Times the whole start, from launching Halvex to its handshake, which includes unpacking
    // every entry.
    const auto start = std::chrono::steady_clock::now();
    RunningHalvex halvex(AfterPort(out.Args(0)), {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    const auto took = std::chrono::steady_clock::now() - start;
    // A bound to see work that grows faster than the entries (which took
    // minutes here); the speed itself is the benchmark's to measure.
    EXPECT_LT(took, 15s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_strBody, "top");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", deepPath).m_strBody, "deep 2");

    halvex.process.Write("Quit\r\n");
    const std::optional<int> status = halvex.process.WaitForExit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Removing 3000 nested folders may take a moment, so the check polls.
    EXPECT_TRUE(WaitUntil([&] { return ListFolder(runtime).empty(); }, 3s));
    struct stat st;
    // The chain of empty folders exists in Data after the run, at least four levels down.
    EXPECT_EQ(stat((out.data + "/e/e/e/e").c_str(), &st), 0);
    // Only a folder made under /dev/shm is removed here.
    if (runtime != out.runtime)
        halvex::CPrivateFolder::RemoveTree(runtime);
}

TEST(HalvexEndToEnd, AStopDuringUnpackingEndsItAtOnceWithNothingLeft)
{
    struct Case
    {
        const char* name;
        int signal; // 0: "Quit" on standard input
    };
    for (const Case& c : {Case{"Quit", 0}, Case{"SIGTERM", SIGTERM}}) {
        OutputFolder out;
        WriteDeepArchive(out);
        const std::string runtime = RuntimeFolderInMemory(out);
        const auto start = std::chrono::steady_clock::now();
        CHalvexProcess process(out.Args(FreePort()), {"XDG_RUNTIME_DIR=" + runtime});
        // Once the private folder has its site folder, the unpacking is on.
        ASSERT_TRUE(WaitUntil(
            [&] {
                // Once the private folder has its "site" folder, unpacking has begun, so the stop
                // arrives in the middle of it.
                const std::vector<std::string> folders = ListFolder(runtime);
                return !folders.empty() && Exists(runtime + "/" + folders.front() + "/site");
            },
            5s))
            << c.name;
        // Taken just before the stop, so the time measured covers only how long the stop takes.
        const auto asked = std::chrono::steady_clock::now();
        if (c.signal)
            process.Signal(c.signal);
        else
            process.Write("Quit\r\n");
        // Reads for up to five seconds whatever Halvex says before it ends.
        const std::string output = process.ReadAllOutput(5s);
        const std::optional<int> status = process.WaitForExit(5s);
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_TRUE(status.has_value()) << c.name;
        // Well within a second on an idle machine (the benchmark measures it);
        // the bound only tells a stop that is honoured from one that is not,
        // which took minutes here.
        EXPECT_LT(ended - asked, 3s)
            << c.name << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count()
            << " ms, started " << (asked - start).count() / 1000000 << " ms in";
        // It ended by itself, without the handshake.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << c.name;
        // The output must not begin with the handshake: the stop came before the server was ready.
        EXPECT_NE(output.rfind("OK", 0), 0u) << c.name << ": " << output;
        // What was unpacked so far must be removed as well.
        EXPECT_TRUE(WaitUntil([&] { return ListFolder(runtime).empty(); }, 3s)) << c.name;
        EXPECT_EQ(ReadFile(out.data + "/notes.txt"), "first\n") << c.name;
        if (runtime != out.runtime)
            halvex::CPrivateFolder::RemoveTree(runtime);
    }
}

TEST(HalvexEndToEnd, OfSeveralStartedOnOnePortOnlyTheOneWhosePhpListensSaysOk)
{
    // Programs started at the same moment pick the same free port; only one
    // PHP gets it, and the others must not take it for their own.
    for (int round = 0; round < 3; ++round) {
        // Each round starts with new folders, so the three runs share only the port and the
        // runtime folder.
        CTempFolder root;
        mkdir((root / "runtime").c_str(), 0755);
        const int port = FreePort();
        std::vector<std::unique_ptr<CHalvexProcess>> processes;
        // Each site prints its own number, so the answer shows which Halvex holds the port.
        for (int i = 0; i < 3; ++i) {
            const std::string site = root / ("site" + std::to_string(i));
            mkdir(site.c_str(), 0755);
            WriteFile(site + "/index.php", "<?php echo 'site " + std::to_string(i) + "';");
        }
        for (int i = 0; i < 3; ++i)
            processes.push_back(std::make_unique<CHalvexProcess>(
                std::vector<std::string>{std::to_string(port), root / ("site" + std::to_string(i)), "", ""},
                std::vector<std::string>{"XDG_RUNTIME_DIR=" + (root / "runtime")}));
        // -1 means no run has said OK yet; finding a second OK fails the round.
        int ready = -1;
        for (int i = 0; i < 3; ++i) {
            // The first output from each run; only an output that starts with "OK" counts.
            const std::string answer = processes[i]->ReadFirstOutput();
            if (answer.rfind("OK", 0) != 0)
                continue;
            EXPECT_EQ(ready, -1) << "round " << round << ": more than one said OK";
            ready = i;
        }
        ASSERT_NE(ready, -1) << "round " << round;
        // The server on the port must be the one that said OK, not another run's PHP.
        EXPECT_EQ(HttpRequest(port, "GET", "/").m_strBody, "site " + std::to_string(ready))
            << "round " << round;
        // Every other run must end by itself with exit code 2.
        for (int i = 0; i < 3; ++i) {
            if (i == ready)
                continue;
            const std::optional<int> status = processes[i]->WaitForExit(5s);
            ASSERT_TRUE(status.has_value()) << "round " << round;
            // The exit code that tells the shell to try another port.
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2)
                << "round " << round << ": " << *status;
        }
        processes[ready]->Write("Quit\r\n");
        const std::optional<int> status = processes[ready]->WaitForExit(5s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_TRUE(WaitUntil([&] { return ListFolder(root / "runtime").empty(); }, 3s));
    }
}

TEST(HalvexEndToEnd, APhpThatCouldNotListenOnThePortEndsItAsPortTakenEvenWhenThePortIsFreeAgain)
{
    // Another program may hold the port for a moment only (a free-port search
    // binds each port it looks at): by the time PHP has ended, the port is
    // free again, and only PHP's own line tells why it ended.
    struct Case
    {
        const char* name;
        const char* line; // %d: the port
        bool newline;
        int exitCode;
    };
    const char* const kCouldNotListen =
        "[Sun Dec 13 14:04:30 2026] Failed to listen on 127.0.0.1:%d (reason: Address already in use)";
    // The exact port with the line ended gives 2, and so does the same line without a final
    // newline. The same line naming this port with a 0 added (for example 40000 becoming 400000)
    // gives 1, since the whole port must match. Any other failure, even one holding the number,
    // also gives 1.
    const Case cases[] = {
        {"could not listen", kCouldNotListen, true, 2},
        {"could not listen, last line unended", kCouldNotListen, false, 2},
        {"could not listen on another port",
         "[Sun Dec 13 14:04:30 2026] Failed to listen on 127.0.0.1:%d0 (reason: Address already in use)",
         true, 1},
        {"another failure", "PHP Fatal error:  Uncaught Error on line %d", true, 1},
    };
    for (const Case& c : cases) {
        OutputFolder out;
        const int port = FreePort();
        char line[200];
        // Puts the chosen port into the line at %d.
        std::snprintf(line, sizeof line, c.line, port);
        std::vector<std::string> env = out.Env();
        // The fake php prints the line on standard error with printf, with a final newline only
        // when the case asks for one, and exits with 1.
        env.push_back("PATH=" + FakePhp(out.root, std::string("printf '%s") + (c.newline ? "\\n" : "") +
                                                      "' '" + line + "' >&2; exit 1"));
        CHalvexProcess process(out.Args(port), env);
        const std::string output = process.ReadAllOutput();
        const std::optional<int> status = process.WaitForExit(5s);
        // No "OK" anywhere in the output, not only at its start.
        EXPECT_EQ(output.rfind("OK", 0), std::string::npos) << c.name;
        ASSERT_TRUE(status.has_value()) << c.name;
        // 2 tells the shell to try another port; 1 is a failure to report.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.exitCode)
            << c.name << ": " << *status << " " << output;
        // Cleanup happens on this path too, whichever exit code is given.
        EXPECT_TRUE(ListFolder(out.runtime).empty()) << c.name;
    }
}

TEST(HalvexEndToEnd, KnowsItsOwnPhpEvenWhenPhpDoesNotSayThatItListens)
{
    // A PHP that words its start otherwise, or says nothing: the router's
    // answer to the probe shows that the server on the port is this one.
    OutputFolder out;
    std::vector<std::string> env = out.Env();
    // Runs the IDE's own PHP with all its output sent to /dev/null, so Halvex never sees any start
    // message. It must still find out from the router's answer to its probe that this PHP is the
    // one listening.
    env.push_back("PATH=" +
                  FakePhp(out.root, "exec '" KORV_IDE_DIR "/Resource/bin/php' \"$@\" >/dev/null 2>&1"));
    RunningHalvex halvex(AfterPort(out.Args(0)), env);
    ASSERT_EQ(halvex.process.ReadFirstOutput(), "OK\r\n");
    EXPECT_EQ(HttpRequest(halvex.port, "GET", "/").m_strBody, "sum=42");
    halvex.process.Write("Quit\r\n");
    const std::optional<int> status = halvex.process.WaitForExit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(ListFolder(out.runtime).empty());
}
