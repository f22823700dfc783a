// Fixtures shared by the Halvex tests: temporary folders, site archives with
// their trailer, free ports, a minimal HTTP client and a Halvex process with
// the two pipes that lumbrex gives it.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace halvex_test {

// A fresh folder under the temporary folder, deleted with everything in it.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& relative) const { return m_strPath + '/' + relative; }

private:
    std::string m_strPath;
};

// Sets (or, with nullptr, unsets) an environment variable for its lifetime.
class CScopedEnv
{
public:
    CScopedEnv(const char* name, const char* value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_old;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
bool IsLink(const std::string& path);
std::string LinkTarget(const std::string& path);
// Makes every folder from path down read-only (0555), as an install by
// another user looks to whoever runs it; root runs such a test as another
// user (common/OtherUser.h).
void ShutForWriting(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);

// Lowers the limit of open descriptors so that exactly free more can be
// opened; puts it back when it goes.
class CDescriptorLimit
{
public:
    explicit CDescriptorLimit(int free);
    ~CDescriptorLimit();
    CDescriptorLimit(const CDescriptorLimit&) = delete;
    CDescriptorLimit& operator=(const CDescriptorLimit&) = delete;

private:
    rlimit m_old{};
};

// One archive entry: a folder when bytes is empty (name ends in "/").
struct ArchiveEntry
{
    std::string m_strName;
    std::optional<std::string> m_bytes;
    bool m_bLink = false; // marked as a symbolic link in its Unix mode
};

// Writes an archive of the entries with the build's archive writer, without
// the trailer; file entries are encrypted. The writer never marks links:
// entries with m_bLink need WriteForeignArchive.
void WriteArchive(const std::string& path, const std::string& password,
                  const std::vector<ArchiveEntry>& entries);
// The same with libzip, which can also mark an entry as a symbolic link, as
// an archive from elsewhere might.
void WriteForeignArchive(const std::string& path, const std::string& password,
                         const std::vector<ArchiveEntry>& entries);
// Appends the 4-byte trailer the build stamps on every archive.
void AppendTrailer(const std::string& path);

// A port on 127.0.0.1 that was free a moment ago.
int FreePort();

struct HttpResponse
{
    int m_nStatus = 0; // 0 when no answer came
    std::string m_strBody;
};
// One request over a fresh connection; host defaults to 127.0.0.1:<port>.
// headers: more header lines, each ending in "\r\n".
HttpResponse HttpRequest(int port, const std::string& method, const std::string& path,
                         const std::string& host = "", const std::string& formBody = "",
                         const std::string& headers = "");

// Halvex started as lumbrex starts it: standard input from one pipe, standard
// output and error into another.
class CHalvexProcess
{
public:
    // env entries replace or add variables ("NAME=value"); PATH starts with
    // the IDE folder's Resource/bin unless env sets PATH. withoutRoot: run by
    // root, Halvex runs as the user of common/OtherUser.h ("nobody").
    CHalvexProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   bool withoutRoot = false);
    ~CHalvexProcess();
    CHalvexProcess(const CHalvexProcess&) = delete;
    CHalvexProcess& operator=(const CHalvexProcess&) = delete;

    // The bytes of the first read from the output pipe (empty at end of file
    // or after the time limit).
    std::string ReadFirstOutput(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Everything until end of file or the time limit.
    std::string ReadAllOutput(std::chrono::milliseconds limit = std::chrono::seconds(20));
    void Write(const std::string& bytes);
    void CloseInput();
    void CloseOutput();
    void Signal(int sig);
    pid_t Pid() const { return m_pid; }
    // The process ids of its children (PHP's server) but its guardian, read
    // from /proc.
    std::vector<pid_t> Children() const;
    // The exit status (as from waitpid), or nullopt when it is still running
    // after limit. A Halvex whose status no test took and that got no signal
    // must end normally once its input ends (checked when this object goes).
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    bool m_signalled = false; // the test sent a signal: how it ended is the test's to check
    int m_inputFd = -1;
    int m_outputFd = -1;
};

} // namespace halvex_test
