// Halvex benchmark. Packs a site with the build's archive writer and trailer,
// starts Resource/Halvex as lumbrex does and measures the time to "OK"; then
// loads a static file and a small PHP page with wrk, through Halvex and
// through `php -S` serving the same unpacked folder directly, alternating
// rounds so that both see the same machine load.
#include <build/BuildTexts.h>
#include <build/MyExeFileCRC.h>
#include <build/ZipWriter.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <zip.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The one password behind every archive here: ZipWriterOpen and libzip's traditional PKWARE
// encryption both take it as is, and Start hands it to Halvex only after ScrambleArchivePassword.
const char kPassword[] = "Bench_123456789";
// Each start or stop timing is taken this many times; with 5 values Median returns the third
// smallest.
constexpr int kStartRuns = 5;
// Rounds per path in CompareThroughput, each round one wrk run against Halvex followed by one
// against php -S.
constexpr int kLoadRounds = 5;
// Passed to wrk as its -d duration and printed in the throughput line, so both always agree.
constexpr const char* kLoadSeconds = "4s";

// Prints the reason and exits with status 1; being noreturn lets FindUnpackedSite end without a
// return statement.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "halvex_bench: %s\n", what.c_str());
    std::exit(1);
}

// Names in readdir order, unsorted, without "." and "..". A folder that cannot be opened yields an
// empty list, and the wait loops in TimeStopWhileUnpacking treat empty as "nothing there yet" or
// "all cleared".
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// stat'd does not.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes the entry for name before recursing, so every folder's entry precedes those of its
// sub-folders. Files are left to AddFiles, which keeps all folder entries ahead of every file
// entry.
void AddFolder(ZipWriter* writer, const std::string& folder, const std::string& name)
{
    ZipWriterAddEntry(writer, name.c_str(), nullptr, 0, ZIP_SOURCE_FOLDER);
    for (const std::string& entry : Entries(folder))
        if (IsFolder(folder + '/' + entry))
            AddFolder(writer, folder + '/' + entry, name + '/' + entry);
}

// A second walk over the same tree that adds only files; the first file the writer rejects ends
// the program.
void AddFiles(ZipWriter* writer, const std::string& folder, const std::string& name)
{
    for (const std::string& entry : Entries(folder)) {
        const std::string path = folder + '/' + entry;
        if (IsFolder(path))
            AddFiles(writer, path, name + '/' + entry);
        else if (ZipWriterAddEntry(writer, (name + '/' + entry).c_str(), path.c_str(), 0, ZIP_SOURCE_FILE) !=
                 ZIP_OK)
            Fail("cannot pack " + path);
    }
}

// The archive as a build writes it: file list, folder entries, files, trailer.
void PackSite(const std::string& site, const std::string& archive)
{
    ZipWriter* writer = nullptr;
    if (ZipWriterOpen(wxString::FromUTF8(archive).wc_str(), kPassword, &writer) != ZIP_OK)
        Fail("cannot create " + archive);
    const std::string fileList = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n";
    ZipWriterAddEntry(writer, "FileList.xml", fileList.data(), static_cast<std::uint32_t>(fileList.size()),
                      ZIP_SOURCE_MEMORY);
    // Folders first and files after, in two separate walks, giving the same entry order as a
    // build.
    AddFolder(writer, site, "data");
    AddFiles(writer, site, "data");
    if (ZipWriterFinish(writer) != ZIP_OK)
        Fail("cannot finish " + archive);
    // The trailer is appended to the finished file on disk, so it must come after ZipWriterFinish
    // has closed the archive.
    CMyExeFileCRC stamp;
    stamp.AppendFileCrc(wxString::FromUTF8(archive));
}

// Binding port 0 on loopback lets the kernel choose a port, which getsockname then reports. The
// socket is closed before returning, so the port is only likely to be free when the child binds
// it.
int FreePort()
{
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

// The char pointers point into the strings' own buffers and end with a null for argv or envp use;
// they stay valid only while strings lives unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Copies this process's environment minus PATH, XDG_RUNTIME_DIR and PHPRC, whose prefix lengths 5,
// 16 and 6 include the "=", then sets them anew. Resource/bin goes first on PATH, with
// /usr/bin:/bin when PATH is unset. PHPRC makes PHP read the php.ini there. The runtime folder
// becomes XDG_RUNTIME_DIR, which is where FindUnpackedSite and TimeStopWhileUnpacking look. Both
// Halvex and the direct php -S receive this same set, including four built-in server workers.
std::vector<std::string> Environment(const std::string& runtime)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "PATH=", 5) != 0 && std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0 &&
            std::strncmp(*entry, "PHPRC=", 6) != 0)
            env.emplace_back(*entry);
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + KORV_IDE_DIR + "/Resource/bin:" + (path ? path : "/usr/bin:/bin"));
    env.push_back(std::string("PHPRC=") + KORV_IDE_DIR + "/Resource/bin");
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("PHP_CLI_SERVER_WORKERS=4");
    return env;
}

// A child with its standard input and output on pipes, like lumbrex's server.
struct Child
{
    // Process id from posix_spawnp; -1 until the spawn succeeds.
    pid_t pid = -1;
    // Write end of the pipe that becomes the child's standard input.
    int input = -1;
    // Read end of the pipe that carries both the child's standard output and its standard error.
    int output = -1;

    // The pipes are close-on-exec, so the child keeps only the descriptors dup2 installs as 0, 1
    // and 2. With newGroup, process group 0 makes the child lead a new group whose id equals its
    // pid, so kill with -pid reaches the processes it forks as well.
    Child(std::vector<std::string> args, std::vector<std::string> env, bool newGroup = false)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            Fail("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (newGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        }
        std::vector<char*> argv = Pointers(args), envp = Pointers(env);
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            Fail("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The parent drops the child's ends; otherwise reading output would never see end of file
        // once the child exits.
        close(in[0]);
        close(out[1]);
        input = in[1];
        output = out[0];
    }
    // Blocks for one read of at most 100 bytes and returns whatever first chunk arrives, or an
    // empty string on end of file or error. Callers test it with rfind("OK", 0), which only
    // matches at the start.
    std::string ReadFirst()
    {
        char buffer[100];
        const ssize_t n = read(output, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    // If "Quit" cannot be written, for example because the child has gone and SIGPIPE is ignored,
    // SIGTERM is sent instead. Either way the call waits until the child has been reaped.
    void Quit()
    {
        if (write(input, "Quit\r\n", 6) != 6)
            kill(pid, SIGTERM);
        close(input);
        close(output);
        waitpid(pid, nullptr, 0);
    }
};

// True once something accepts on the loopback port; this is how CompareThroughput waits for php -S
// to listen.
bool Accepts(int port)
{
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return ok;
}

// HALVEX_BENCH_PROGRAM names another Halvex to measure (an earlier build, say).
std::string HalvexPath()
{
    // An empty variable counts as unset.
    const char* other = std::getenv("HALVEX_BENCH_PROGRAM");
    return other && *other ? other : std::string(KORV_IDE_DIR) + "/Resource/Halvex";
}

// A site whose folders nest 1,500 levels deep (one chain ends in a page, one
// holds only folders), written with libzip: the build's writer keeps to names
// of a usual length. With the trailer.
void PackDeepSite(const std::string& archive)
{
    // Every level adds one folder to each of two chains, "data/p/p…" and "data/e/e…", giving 3,000
    // folder entries. deep.php lands at "data/p" plus 1,500 "/p" plus "/deep.php", a name of 6 +
    // 3,000 + 9 = 3,015 characters.
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        Fail("cannot create " + archive);
    // Static, because zip_source_buffer with freep 0 does not copy the bytes, and libzip reads
    // them only at zip_close.
    static const std::string fileList = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n";
    static const std::string page = "<?php echo 'deep';";
    const auto addFile = [&](const std::string& name, const std::string& bytes) {
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0 || zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                                 kPassword) != 0)
            Fail("cannot add " + name);
    };
    addFile("FileList.xml", fileList);
    // ZIP_FL_ENC_RAW stores each name exactly as given.
    zip_dir_add(zip, "data", ZIP_FL_ENC_RAW);
    addFile("data/index.php", page);
    std::string packed = "data/p", empty = "data/e";
    for (int level = 0; level < 1500; ++level) {
        zip_dir_add(zip, packed.c_str(), ZIP_FL_ENC_RAW);
        zip_dir_add(zip, empty.c_str(), ZIP_FL_ENC_RAW);
        packed += "/p";
        empty += "/e";
    }
    addFile(packed + "/deep.php", page);
    if (zip_close(zip) != 0)
        Fail("cannot finish " + archive);
    CMyExeFileCRC stamp;
    stamp.AppendFileCrc(wxString::FromUTF8(archive));
}

// An output folder: Resource/Velloc.dll packed from site (the deep site when
// site is empty), an empty Resource/Data.
struct Output
{
    std::string root, data, archive, runtime;
    // mkdir failures are ignored, so existing folders are reused; main removes each out-folder
    // with rm -rf first, so the runtime folder starts empty.
    Output(const std::string& work, const std::string& site)
        : root(work), data(work + "/Resource/Data"), archive(work + "/Resource/Velloc.dll"),
          runtime(work + "/runtime")
    {
        for (const std::string& folder : {root, root + "/Resource", data, runtime})
            mkdir(folder.c_str(), 0755);
        // An empty site selects the generated deep archive instead of a packed folder.
        if (site.empty())
            PackDeepSite(archive);
        else
            PackSite(site, archive);
    }
    // Every call spawns a new Halvex on the given port, and the caller must end it with Quit.
    // Halvex's last argument is an empty string.
    Child Start(int port) const
    {
        return Child(
            {HalvexPath(), std::to_string(port), data, archive, ScrambleArchivePassword(kPassword), ""},
            Environment(runtime));
    }
};

// Takes a copy and returns the upper median: for 4 values it returns index 2, the third smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time runs from just before the spawn to the first output chunk, so process creation is
// counted. Every run gets a new port and a new Halvex.
void TimeStart(const char* label, const Output& output)
{
    std::vector<double> ms;
    for (int run = 0; run < kStartRuns; ++run) {
        const auto start = Clock::now();
        Child halvex = output.Start(FreePort());
        const std::string answer = halvex.ReadFirst();
        const auto ready = Clock::now();
        if (answer.rfind("OK", 0) != 0)
            Fail(std::string("no OK for ") + label + ": " + answer);
        ms.push_back(std::chrono::duration<double, std::milli>(ready - start).count());
        halvex.Quit();
    }
    std::printf("start to OK, %-34s median %7.1f ms  (min %.1f, max %.1f, %d runs)\n", label, Median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), kStartRuns);
}

// From "Quit" to Halvex's end, sent as soon as the unpacking has begun (its
// private folder holds the site folder).
void TimeStopWhileUnpacking(const char* label, const Output& output)
{
    // Polls the runtime folder every millisecond until its first entry contains a "site" folder.
    // Only the first entry is checked, so each run relies on the previous Halvex's folder being
    // gone.
    std::vector<double> ms;
    for (int run = 0; run < kStartRuns; ++run) {
        Child halvex = output.Start(FreePort());
        for (;;) {
            const std::vector<std::string> folders = Entries(output.runtime);
            if (!folders.empty() && IsFolder(output.runtime + "/" + folders.front() + "/site"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto asked = Clock::now();
        // Written directly rather than through Quit: a failed write ends the benchmark instead of
        // falling back to SIGTERM, and the clock covers only the write and the exit.
        if (write(halvex.input, "Quit\r\n", 6) != 6)
            Fail("cannot write Quit");
        waitpid(halvex.pid, nullptr, 0);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        close(halvex.input);
        close(halvex.output);
        // The child has already been reaped by waitpid above.
        halvex.pid = -1;
        // Waits, without a time limit, until Halvex's private folder has been removed, so the next
        // run's poll cannot find a stale "site".
        while (!Entries(output.runtime).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("Quit while unpacking, %-27s median %7.1f ms  (min %.1f, max %.1f, %d runs)\n", label,
                Median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                kStartRuns);
}

struct WrkResult
{
    // Parsed from wrk's "Requests/sec:" line; stays 0 if that line is missing.
    double rate = 0;     // requests per second
    // The leading number on wrk's "N requests in" line; stays 0 if that line is missing.
    long long count = 0; // requests answered
};

// Runs wrk with 2 threads and 8 connections and reads its whole standard output until end of file;
// its standard error is left as is. Any "Non-2xx" line in the output ends the benchmark.
WrkResult Wrk(int port, const std::string& path, const char* seconds = kLoadSeconds)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        Fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {"wrk", "-t2",   "-c8",
                                     "-d",  seconds, "http://127.0.0.1:" + std::to_string(port) + path};
    std::vector<char*> argv = Pointers(args);
    pid_t pid;
    if (posix_spawnp(&pid, "wrk", &actions, nullptr, argv.data(), environ) != 0)
        Fail("wrk not found");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    if (text.find("Non-2xx") != std::string::npos)
        Fail("wrk saw errors on " + path + ":\n" + text);
    WrkResult result;
    // The 13 characters of "Requests/sec:" are skipped, and atof skips the spaces that follow.
    const size_t at = text.find("Requests/sec:");
    if (at != std::string::npos)
        result.rate = std::atof(text.c_str() + at + 13);
    const size_t count = text.find(" requests in ");
    // Parses from the start of the line containing " requests in ": for "  51234 requests in
    // 4.00s" this yields 51234. When no newline precedes it, rfind gives npos, and npos + 1 wraps
    // to 0, the start of the text.
    if (count != std::string::npos)
        result.count = std::atoll(text.c_str() + text.rfind('\n', count) + 1);
    return result;
}

std::string FindUnpackedSite(const std::string& runtime)
{
    // The first "halvex-" entry in readdir order; if several exist, which one is returned is not
    // fixed.
    for (const std::string& name : Entries(runtime))
        if (name.rfind("halvex-", 0) == 0)
            return runtime + '/' + name + "/site";
    Fail("no unpacked site under " + runtime);
}

// Established loopback connections held open for a while, so that the
// kernel's socket table, which Halvex's router searches on every request for
// the client's user, is as long as on a busy machine.
class IdleConnections
{
public:
    // Each pass connects and then accepts at once, so the backlog of 128 never fills. With count
    // 2,000 the object holds 4,001 descriptors, and both ends of every connection belong to this
    // process.
    explicit IdleConnections(int count)
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 128) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            Fail("cannot listen for idle connections");
        m_fds.push_back(listener);
        for (int i = 0; i < count; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                Fail("cannot open idle connection " + std::to_string(i));
            m_fds.push_back(client);
            const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (server < 0)
                Fail("cannot accept idle connection " + std::to_string(i));
            m_fds.push_back(server);
        }
    }
    ~IdleConnections()
    {
        for (int fd : m_fds)
            close(fd);
    }
    // Copying is deleted so that each descriptor is closed exactly once, by the one owner.
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

private:
    std::vector<int> m_fds;
};

void CompareThroughput(const Output& output, const char* condition = "")
{
    const int halvexPort = FreePort();
    Child halvex = output.Start(halvexPort);
    if (halvex.ReadFirst().rfind("OK", 0) != 0)
        Fail("Halvex did not start");
    // php -S serves Halvex's own unpacked copy, so both servers deliver identical files.
    const std::string site = FindUnpackedSite(output.runtime);

    const int directPort = FreePort();
    Child direct({"php", "-q", "-S", "127.0.0.1:" + std::to_string(directPort), "-t", site},
                 Environment(output.runtime), true);
    // Waits at most 5 seconds for php -S to accept connections; after the deadline it carries on
    // anyway.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!Accepts(directPort) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    for (const char* path : {"/img/logo.png", "/index.php"}) {
        std::vector<double> through, plain;
        for (int round = 0; round < kLoadRounds; ++round) {
            through.push_back(Wrk(halvexPort, path).rate);
            plain.push_back(Wrk(directPort, path).rate);
        }
        const double h = Median(through), d = Median(plain);
        // A ratio above 1 means Halvex answered more requests per second than php -S.
        std::printf("requests/s %-14s Halvex %9.0f   php -S %9.0f   ratio %.3f  (median of %d x %s)%s\n",
                    path, h, d, h / d, kLoadRounds, kLoadSeconds, condition);
    }
    // SIGTERM goes to the whole group of php -S, including its workers. Quit then reaps the
    // leader, and SIGKILL removes any worker still left. Halvex stops last, so its unpacked site
    // outlives the server reading it.
    kill(-direct.pid, SIGTERM);
    direct.Quit();
    kill(-direct.pid, SIGKILL);
    halvex.Quit();
}

// The children of a process, from /proc.
std::vector<pid_t> Children(pid_t pid)
{
    std::vector<pid_t> children;
    // This file lists the children of the process's main thread, separated by spaces; if it cannot
    // be opened, the list is empty.
    FILE* file = std::fopen(
        ("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children").c_str(), "r");
    if (!file)
        return children;
    for (long child; std::fscanf(file, "%ld", &child) == 1;)
        children.push_back(static_cast<pid_t>(child));
    std::fclose(file);
    return children;
}

// The name from comm, up to its newline; empty when it cannot be read.
std::string ProcessName(pid_t pid)
{
    char name[64] = "";
    if (FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
        if (!std::fgets(name, sizeof name, file))
            name[0] = 0;
        std::fclose(file);
    }
    return std::string(name).substr(0, std::strcspn(name, "\n"));
}

// The VmRSS value in kB, or -1 when the process has no such line or cannot be read.
long ResidentKb(pid_t pid)
{
    long kb = -1;
    if (FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file))
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kb = std::atol(line + 6);
        std::fclose(file);
    }
    return kb;
}

// The resident memory of PHP's workers under Halvex (kB, one per worker).
std::string WorkerMemory(pid_t halvex)
{
    std::string text;
    // Only Halvex's children named "php" are searched, and their own children are taken as its
    // workers. The result is a space-separated list with a trailing space.
    for (pid_t child : Children(halvex))
        if (ProcessName(child) == "php")
            for (pid_t worker : Children(child))
                text += std::to_string(ResidentKb(worker)) + " ";
    return text;
}

// The resident memory of PHP's workers after a warm-up and after 200,000
// more requests through the router, for a static file and for a PHP page.
void MeasureWorkerMemory(const Output& output)
{
    // Each path gets a new Halvex, so the figures for the static file and the PHP page do not mix.
    for (const char* path : {"/img/logo.png", "/index.php"}) {
        const int port = FreePort();
        Child halvex = output.Start(port);
        if (halvex.ReadFirst().rfind("OK", 0) != 0)
            Fail("Halvex did not start");
        Wrk(port, path, "2s");
        const std::string warm = WorkerMemory(halvex.pid);
        long long requests = 0;
        // Five-second wrk runs until at least 200,000 requests have been counted; the printed
        // total can be higher.
        while (requests < 200000)
            requests += Wrk(port, path, "5s").count;
        std::printf("worker memory %-14s after warm-up %s kB; after %lld more requests %s kB\n", path,
                    warm.c_str(), requests, WorkerMemory(halvex.pid).c_str());
        halvex.Quit();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // wxWidgets must be initialised before PackSite and the trailer use wxString.
    wxInitializer wx;
    // Figures show as they come, also into a pipe; a server that has gone
    // fails its "Quit" instead of ending the benchmark.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
    const std::string work = KORV_BENCH_WORK;
    mkdir(work.c_str(), 0755);
    // "deep": only the deep site, for a quick comparison.
    if (argc > 1 && std::string(argv[1]) == "deep") {
        // The old out-folder is removed first, so the runtime folder starts empty, as
        // TimeStopWhileUnpacking needs.
        std::system(("rm -rf '" + work + "/out-deep'").c_str());
        const Output deep(work + "/out-deep", "");
        TimeStart("folders 1,500 levels deep", deep);
        TimeStopWhileUnpacking("folders 1,500 levels deep", deep);
        return 0;
    }

    // "throughput": requests per second only, on a quiet socket table and
    // with 2,000 more connections in it.
    if (argc > 1 && std::string(argv[1]) == "throughput") {
        std::system(("rm -rf '" + work + "/out-demo'").c_str());
        const Output demo(work + "/out-demo", std::string(KORV_IDE_DIR) + "/Examples/demo");
        CompareThroughput(demo);
        // Created only after the quiet comparison has run, and kept open until main returns.
        const IdleConnections idle(2000);
        CompareThroughput(demo, ", 2,000 other connections open");
        return 0;
    }
    // "memory": the PHP workers' memory before and after 200,000 requests.
    if (argc > 1 && std::string(argv[1]) == "memory") {
        std::system(("rm -rf '" + work + "/out-demo'").c_str());
        // The temporary Output lives until the end of this full expression, so through the whole
        // measurement.
        MeasureWorkerMemory(Output(work + "/out-demo", std::string(KORV_IDE_DIR) + "/Examples/demo"));
        return 0;
    }

    const std::string large = work + "/site-2000";
    // KORV_BENCH_DIR is a string literal, so it joins the adjacent literals at compile time.
    std::string generate = "python3 '" KORV_BENCH_DIR "/make_site.py' '" + large + "' --files 2000 --mb 200";
    if (std::system(generate.c_str()) != 0)
        Fail("make_site.py failed");

    std::system(("rm -rf '" + work + "/out-demo' '" + work + "/out-large' '" + work + "/out-deep'").c_str());
    const Output demo(work + "/out-demo", std::string(KORV_IDE_DIR) + "/Examples/demo");
    const Output big(work + "/out-large", large);
    const Output deep(work + "/out-deep", "");
    struct stat st;
    stat(big.archive.c_str(), &st);
    // Decimal megabytes: the byte count divided by 1e6.
    std::printf("large archive: %.1f MB\n", static_cast<double>(st.st_size) / 1e6);

    TimeStart("demo site", demo);
    TimeStart("2,000 files / 200 MB site", big);
    TimeStopWhileUnpacking("2,000 files / 200 MB site", big);
    // "start": the start figures of these two only (an earlier Halvex, say,
    // that would take minutes over the deep site).
    if (argc > 1 && std::string(argv[1]) == "start")
        return 0;
    TimeStart("folders 1,500 levels deep", deep);
    TimeStopWhileUnpacking("folders 1,500 levels deep", deep);
    // A full run measures throughput only with a quiet socket table.
    CompareThroughput(demo);
    return 0;
}
