#include "shell/core/ShellServer.h"

#include <cstring>
#include <random>
#include <sys/wait.h>

#include "platform/LocalPorts.h"
#include "platform/Pipe.h"
#include "platform/Text.h"
#include "platform/UserBrowser.h"

namespace {

const char kReady[] = "OK";
const char kQuitCommand[] = "Quit\r\n";
const size_t kHandshakeSize = 100;
// A server that lost its port ends right after its answer; one that has
// not ended within this time did not lose it. Generous: the answer is the
// end of its output, and on a machine busy with several programs starting
// at once (their browsers' processes among them) the end itself can take
// more than a second.
const int kServerEndWaitMs = 5000;
// The server's exit code when another program took its port first.
const int kPortTakenExit = 2;
// Programs that lost the same pair spread over this many pairs above it
// for their next try, so that they do not all meet again on one pair.
const int kRetrySpreadPairs = 16;

} // namespace

CShellServer::CShellServer() = default;

CShellServer::~CShellServer()
{
    StopServerWatch();
    platform::ClosePipeEnd(m_hStdinRead);
    platform::ClosePipeEnd(m_hServerStdin);
    platform::ClosePipeEnd(m_hStdoutRead);
    platform::ClosePipeEnd(m_hStdoutWrite);
}

void CShellServer::StopServerWatch()
{
    if (m_watchThread.joinable()) {
        m_watchStop.Signal();
        m_watchThread.join();
    }
}

std::vector<std::string> CShellServer::ServerEnvironment(std::vector<std::string> environment,
                                                         const wxString& programFolder)
{
    // Bytes throughout: a folder or PATH entry that is not ASCII must reach
    // the server as it is, whatever the C library's locale.
    const std::string runtimeFolder = platform::ToPathBytes(programFolder + "Resource/bin");
    std::string oldPath;
    platform::GetEnvironmentValue(environment, "PATH", &oldPath);
    // An empty entry would stand for the current folder.
    platform::SetEnvironmentValue(environment, "PATH",
                                  oldPath.empty() ? runtimeFolder : runtimeFolder + ":" + oldPath);
    platform::SetEnvironmentValue(environment, "PHPRC", runtimeFolder);
    return environment;
}

void CShellServer::PrepareServerEnvironment()
{
    m_serverEnvironment = ServerEnvironment(platform::CurrentEnvironment(), m_strProgramFolder);
}

int CShellServer::FindFreePortPair(int first, int limit)
{
    for (int port = first; port < limit; port += 2) {
        // Both ports are probed even when the first one is taken.
        const bool firstFree = platform::IsPortFree(port);
        const bool secondFree = platform::IsPortFree(port + 1);
        if (firstFree && secondFree)
            return port;
    }
    return -1;
}

std::vector<wxString> CShellServer::ServerArguments(const wxString& resourceLibrary) const
{
    return {wxString::Format("%d", m_nServerPort), m_strWebRoot, resourceLibrary,
            platform::FromPathBytes(m_strArchivePasswordText)};
}

bool CShellServer::StartServer(int firstPort, int limit)
{
    return BeginServerStart(firstPort, limit) && FinishServerStart();
}

bool CShellServer::BeginServerStart(int firstPort, int limit)
{
    m_nPortLimit = limit;
    m_strResourceLibrary.clear();
    if (m_strWebRoot.empty()) {
        m_strWebRoot = m_strProgramFolder + "Resource/Data";
        m_strResourceLibrary = m_strProgramFolder + "Resource/Velloc.dll";
    }
    return SpawnServerOn(firstPort);
}

bool CShellServer::FinishServerStart()
{
    // Programs that start at the same moment find the same free pair, and
    // only one server gets it; the others end at once saying so, and try the
    // next pair.
    for (int attempt = 1;; ++attempt) {
        if (AwaitServerReady() || attempt == kStartAttempts || !ServerLostThePort())
            return m_bServerReady;
        platform::ClosePipeEnd(m_hServerStdin);
        m_hServerProcess = platform::ProcessHandle();
        if (!SpawnServerOn(NextFirstPort(m_nServerPort, m_nPortLimit)))
            return false;
    }
}

int CShellServer::NextFirstPort(int lostPort, int limit)
{
    // Every program that lost this pair tries again at the same moment:
    // moving up by one pair each would have them meet again, one winner a
    // round, so that a few programs started together would run out of
    // tries.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> skip(0, kRetrySpreadPairs - 1);
    const int port = lostPort + 2 + 2 * skip(generator);
    return port + 1 < limit ? port : lostPort + 2;
}

bool CShellServer::ServerLostThePort()
{
    if (m_hServerProcess.Wait(kServerEndWaitMs) != platform::WaitResult::Ended)
        return false;
    const int status = m_hServerProcess.ExitStatus();
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == kPortTakenExit;
}

bool CShellServer::SpawnServerOn(int firstPort)
{
    m_nServerPort = FindFreePortPair(firstPort, m_nPortLimit);
    if (m_nServerPort <= 0)
        return false;

    m_bServerReady = false;
    const wxString serverFolder = m_strProgramFolder + "Resource/";
    // The arguments go to the server as they are, one by one: no command
    // line is formed, so a quote in a path or the password cannot split or
    // add an argument.
    std::vector<wxString> argv{serverFolder + "Halvex"};
    for (const wxString& arg : ServerArguments(m_strResourceLibrary))
        argv.push_back(arg);

    if (!platform::CreatePipe(m_hStdinRead, m_hServerStdin))
        return false;
    if (!platform::CreatePipe(m_hStdoutRead, m_hStdoutWrite))
        return false;

    platform::SpawnOptions options;
    options.stdinFd = m_hStdinRead;
    options.stdoutFd = m_hStdoutWrite;
    options.stderrFd = m_hStdoutWrite;
    options.workingFolder = serverFolder;
    if (!m_serverEnvironment.empty())
        options.environment = m_serverEnvironment;
    platform::ProcessHandle process = platform::SpawnProcess(argv, options);
    if (!process.IsValid())
        return false;

    platform::ClosePipeEnd(m_hStdoutWrite);
    platform::ClosePipeEnd(m_hStdinRead);
    m_hServerProcess = std::move(process);
    return true;
}

bool CShellServer::AwaitServerReady()
{
    // One read, no time-out: the server answers once its port accepts
    // connections, or its exit ends the read with end of file.
    char answer[kHandshakeSize] = {};
    platform::ReadPipeOnce(m_hStdoutRead, answer, sizeof answer);
    m_bServerReady = std::memcmp(answer, kReady, 2) == 0;

    platform::ClosePipeEnd(m_hStdoutRead);

    if (m_bServerReady)
        m_watchThread = std::thread([this] { ServerWatchThread(); });
    return m_bServerReady;
}

void CShellServer::ServerWatchThread()
{
    platform::ProcessHandle process = std::move(m_hServerProcess);
    if (process.Wait(-1, &m_watchStop) != platform::WaitResult::Ended)
        return;
    process.Close();
    if (m_onServerEnded)
        m_onServerEnded();
}

void CShellServer::FormStartUrl()
{
    // The page is named by its bytes, which need not be UTF-8; the browser
    // asks for those bytes, whichever browser it is.
    m_strStartUrl = wxString::Format("http://127.0.0.1:%d/%s", m_nServerPort,
                                     platform::EscapeAddressBytes(m_strStartPage));
}

void CShellServer::QuitServer()
{
    if (m_hServerStdin >= 0) {
        platform::WritePipe(m_hServerStdin, kQuitCommand, std::strlen(kQuitCommand));
        platform::ClosePipeEnd(m_hServerStdin);
    }
    m_bServerReady = false;
    platform::ClosePipeEnd(m_hStdinRead);
    platform::ClosePipeEnd(m_hStdoutRead);
    platform::ClosePipeEnd(m_hStdoutWrite);
}
