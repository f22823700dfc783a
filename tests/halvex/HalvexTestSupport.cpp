/*
 * Test helpers for Halvex: plain file and folder checks, guards that put back an environment
 * variable or the descriptor limit when they go, two ways to write site archives plus their
 * trailer, a loopback port finder and HTTP client, and a wrapper around a spawned Halvex.
 * CHalvexProcess spawns Halvex wired to two pipes; a test writes to the input pipe and reads the
 * output pipe. Closing the input is what tells Halvex to quit. The destructor closes both pipes
 * and waits, and it expects a normal exit unless Signal was called or WaitForExit already reaped
 * the process.
 */
#include "halvex/HalvexTestSupport.h"

#include "common/ProcessExit.h"
#include "halvex/PrivateFolder.h"

#include <build/MyExeFileCRC.h>
#include <build/ZipWriter.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

// The child's environment is built by copying this list, then applying overrides.
extern char** environ;

namespace halvex_test {

CTempFolder::CTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the XXXXXX in place, so
    // pattern then holds the real folder name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvex-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_strPath = pattern;
}

CTempFolder::~CTempFolder()
{
    // Uses the same tree removal as the private folders under test.
    halvex::CPrivateFolder::RemoveTree(m_strPath);
}

CScopedEnv::CScopedEnv(const char* name, const char* value) : m_strName(name)
{
    // m_old stays empty when the variable was unset, so the destructor can tell "unset" from "set
    // to an empty string".
    if (const char* old = std::getenv(name))
        m_old = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

CScopedEnv::~CScopedEnv()
{
    if (m_old)
        setenv(m_strName.c_str(), m_old->c_str(), 1);
    else
        unsetenv(m_strName.c_str());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A file that failed to open leaves the stream failed too, so open errors and write errors
    // both throw here.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    // A missing or unreadable file gives an empty string, not an exception; Children and
    // AppendTrailer rely on that.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat, so a dangling link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkTarget(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

void ShutForWriting(const std::string& path)
{
    // Folders last, so that their own entries can still be changed.
    nftw(
        path.c_str(),
        [](const char* entry, const struct stat* st, int, FTW*) {
            // FTW_DEPTH visits a folder only after everything below it, so its entries are still
            // writable while they are walked; FTW_PHYS keeps links from being followed; files keep
            // their modes.
            if (S_ISDIR(st->st_mode))
                chmod(entry, 0555);
            return 0;
        },
        16, FTW_PHYS | FTW_DEPTH);
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // readdir gives no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

CDescriptorLimit::CDescriptorLimit(int free)
{
    getrlimit(RLIMIT_NOFILE, &m_old);
    rlimit low = m_old;
    // Counts upward from descriptor 0 and stops past the free-th closed slot. Example: with 0 to 3
    // open and free 2, slots 4 and 5 are counted, fd ends at 6, and a limit of 6 allows exactly
    // those two.
    int fd = 0;
    for (int left = free; left > 0; ++fd)
        if (fcntl(fd, F_GETFD) == -1)
            --left;
    low.rlim_cur = static_cast<rlim_t>(fd);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
}

CDescriptorLimit::~CDescriptorLimit()
{
    // Restores the soft and hard limits exactly as read before the change.
    setrlimit(RLIMIT_NOFILE, &m_old);
}

void WriteArchive(const std::string& path, const std::string& password,
                  const std::vector<ArchiveEntry>& entries)
{
    ZipWriter* writer = nullptr;
    // The writer takes a wide path, so the UTF-8 path is converted first.
    if (ZipWriterOpen(wxString::FromUTF8(path).wc_str(), password.c_str(), &writer) != ZIP_OK)
        throw std::runtime_error("cannot create " + path);
    for (const ArchiveEntry& entry : entries) {
        // A link entry is a mistake in the test itself, hence logic_error rather than a runtime
        // failure.
        if (entry.m_bLink)
            throw std::logic_error("the archive writer never writes links");
        // An entry without bytes becomes a folder entry with no data; entries with bytes are added
        // from memory.
        const int result =
            entry.m_bytes
                ? ZipWriterAddEntry(writer, entry.m_strName.c_str(), entry.m_bytes->data(),
                                    static_cast<std::uint32_t>(entry.m_bytes->size()), ZIP_SOURCE_MEMORY)
                : ZipWriterAddEntry(writer, entry.m_strName.c_str(), nullptr, 0, ZIP_SOURCE_FOLDER);
        if (result != ZIP_OK)
            throw std::runtime_error("cannot add " + entry.m_strName);
    }
    if (ZipWriterFinish(writer) != ZIP_OK)
        throw std::runtime_error("cannot finish " + path);
}

void WriteForeignArchive(const std::string& path, const std::string& password,
                         const std::vector<ArchiveEntry>& entries)
{
    int error = 0;
    // ZIP_TRUNCATE makes an existing file at path get replaced instead of extended.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path);
    for (const ArchiveEntry& entry : entries) {
        zip_int64_t index = -1;
        if (!entry.m_bytes) {
            std::string name = entry.m_strName;
            // One trailing slash is dropped before zip_dir_add, so "site/" and "site" name the
            // same folder.
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // libzip does not copy this buffer; it reads it at zip_close, and the entries outlive
            // that call.
            zip_source_t* source =
                zip_source_buffer(archive, entry.m_bytes->data(), entry.m_bytes->size(), 0);
            index = zip_file_add(archive, entry.m_strName.c_str(), source, ZIP_FL_ENC_RAW);
            // A failed add leaves the source with the caller, so it is freed here; a successful
            // one hands it to the archive. Only file entries get encrypted.
            if (index < 0)
                zip_source_free(source);
            else
                zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                        password.c_str());
        }
        if (index < 0)
            throw std::runtime_error("cannot add " + entry.m_strName + ": " + zip_strerror(archive));
        // 0120777 is the Unix link type with rwx bits; Unix modes sit in the upper 16 bits of the
        // external attributes, and the entry's content serves as the link target.
        if (entry.m_bLink)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(0120777) << 16);
    }
    // After a failed zip_close the handle is still valid, so zip_strerror can report why.
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path + ": " + zip_strerror(archive));
}

void AppendTrailer(const std::string& path)
{
    CMyExeFileCRC stamp;
    // A zero result throws only when the file has content; a missing or empty file passes.
    if (stamp.AppendFileCrc(wxString::FromUTF8(path)) == 0 && !ReadFile(path).empty())
        throw std::runtime_error("cannot stamp " + path);
}

int FreePort()
{
    // sin_port is left at 0, so bind takes a port the kernel picks and getsockname reads it back.
    // The socket closes before returning, so the port may be taken again by then.
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port");
    close(sock);
    return ntohs(address.sin_port);
}

HttpResponse HttpRequest(int port, const std::string& method, const std::string& path,
                         const std::string& host, const std::string& formBody, const std::string& headers)
{
    HttpResponse response;
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return response;
    }
    // Without this timeout, a server that keeps the connection open would hang the read loop.
    timeval timeout{10, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // HTTP/1.0 with Connection: close makes the server close after its answer, so recv returning 0
    // marks the end of the body. Extra headers go in as given, before the blank line.
    std::string request = method + " " + path + " HTTP/1.0\r\nHost: " +
                          (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                          "\r\nConnection: close\r\n" + headers;
    // Only POST gets the form headers; any formBody is still sent after the blank line for other
    // methods.
    if (method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(formBody.size()) + "\r\n";
    request += "\r\n" + formBody;
    // MSG_NOSIGNAL turns a peer that already closed into an error return instead of SIGPIPE.
    send(sock, request.data(), request.size(), MSG_NOSIGNAL);

    std::string raw;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(sock, buffer, sizeof buffer, 0)) > 0)
        raw.append(buffer, static_cast<size_t>(n));
    close(sock);

    const size_t headerEnd = raw.find("\r\n\r\n");
    // Without an "HTTP/" start and a blank line, m_nStatus stays 0.
    if (raw.compare(0, 5, "HTTP/") != 0 || headerEnd == std::string::npos)
        return response;
    // The status follows the first space: "HTTP/1.0 404 Not Found" gives atoi("404 Not Found") =
    // 404.
    response.m_nStatus = std::atoi(raw.c_str() + raw.find(' ') + 1);
    response.m_strBody = raw.substr(headerEnd + 4);
    return response;
}

CHalvexProcess::CHalvexProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                               bool withoutRoot)
{
    int input[2], output[2];
    // O_CLOEXEC keeps the test's pipe ends out of the child; dup2 onto 0, 1 and 2 gives the child
    // copies without the flag.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // A map keeps one value per name, so env entries applied later replace inherited ones, and the
    // result comes out sorted.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t eq = text.find('=');
        if (eq != std::string::npos)
            variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    // Applied before env, so an env entry for PATH or PHPRC replaces these values entirely.
    variables["PATH"] = std::string(KORV_IDE_DIR) + "/Resource/bin:" + variables["PATH"];
    variables["PHPRC"] = std::string(KORV_IDE_DIR) + "/Resource/bin";
    for (const std::string& text : env) {
        const size_t eq = text.find('=');
        variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);

    const std::string halvex = std::string(KORV_IDE_DIR) + "/Resource/Halvex";
    // setpriv runs Halvex in its own process once it has dropped root.
    const bool drop = withoutRoot && geteuid() == 0;
    const std::string program = drop ? "/usr/bin/setpriv" : halvex;
    std::vector<std::string> argvStrings = {program};
    if (drop)
        argvStrings.insert(argvStrings.end(),
                           {"--reuid=65534", "--regid=65534", "--clear-groups", "--", halvex});
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // posix_spawn does not search PATH, so program is a full path; argv and envp point into
    // strings that live until the constructor returns.
    const int err = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends, or the output pipe never reaches end of file while
    // the parent holds a write end.
    close(input[0]);
    close(output[1]);
    m_inputFd = input[1];
    m_outputFd = output[0];
    if (err != 0)
        throw std::runtime_error("cannot start " + program);
}

CHalvexProcess::~CHalvexProcess()
{
    // A Halvex whose end the test did not take is told to quit by the end
    // of its input; it must then end normally, not by a signal.
    const bool unchecked = m_pid > 0 && !m_signalled;
    CloseInput();
    // With the read end closed, Halvex's further writes fail instead of blocking on a full pipe
    // during the wait below.
    CloseOutput();
    if (m_pid <= 0)
        return;
    if (const std::optional<int> status = WaitForExit(std::chrono::seconds(5))) {
        if (unchecked) {
            EXPECT_TRUE(korvtest::ExitedWith(*status)) << "Halvex at the end of the test";
        }
        return;
    }
    // Killed and reaped so no process or zombie outlives the test.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    ADD_FAILURE() << "Halvex still ran 5 s after its input ended";
}

std::string CHalvexProcess::ReadFirstOutput(std::chrono::milliseconds limit)
{
    pollfd fd{m_outputFd, POLLIN, 0};
    // A timeout or poll error returns empty; otherwise a single read of at most 100 bytes.
    if (poll(&fd, 1, static_cast<int>(limit.count())) <= 0)
        return {};
    char buffer[100];
    const ssize_t n = read(m_outputFd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string CHalvexProcess::ReadAllOutput(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string all;
    for (;;) {
        // Time left is recomputed each round, so the whole call is bounded by limit, not each
        // read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{m_outputFd, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return all;
        char buffer[4096];
        const ssize_t n = read(m_outputFd, buffer, sizeof buffer);
        // End of file comes only when every holder of the write end has closed it, inherited
        // copies in children included.
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<size_t>(n));
    }
}

void CHalvexProcess::Write(const std::string& bytes)
{
    const ssize_t n = write(m_inputFd, bytes.data(), bytes.size());
    // ASSERT_EQ in a void function fails the test and returns from Write only.
    ASSERT_EQ(n, static_cast<ssize_t>(bytes.size()));
}

void CHalvexProcess::CloseInput()
{
    if (m_inputFd >= 0)
        close(m_inputFd);
    // Reset to -1 so a later call or the destructor does not close a reused descriptor number.
    m_inputFd = -1;
}

void CHalvexProcess::CloseOutput()
{
    if (m_outputFd >= 0)
        close(m_outputFd);
    m_outputFd = -1;
}

void CHalvexProcess::Signal(int sig)
{
    // Set before kill so the destructor no longer demands a normal exit.
    m_signalled = true;
    kill(m_pid, sig);
}

namespace {

std::string ExeOf(pid_t pid)
{
    char target[4096];
    // Empty when the process is gone or its exe link cannot be read.
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

} // namespace

std::vector<pid_t> CHalvexProcess::Children() const
{
    std::vector<pid_t> children;
    // This file lists the direct children of the main thread, separated by whitespace; if it
    // cannot be read the list is empty.
    std::istringstream list(
        ReadFile("/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/children"));
    // The guardian is a forked copy of Halvex itself: not counted.
    const std::string self = ExeOf(m_pid);
    pid_t child;
    while (list >> child)
        if (self.empty() || ExeOf(child) != self)
            children.push_back(child);
    return children;
}

std::optional<int> CHalvexProcess::WaitForExit(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // WNOHANG polling every 10 ms; 0 means still running, and an error such as an already
        // reaped pid gives nullopt at once.
        const pid_t got = waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid) {
            m_pid = -1;
            return status;
        }
        if (got < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace halvex_test
