// PHP's built-in web server serving one folder on 127.0.0.1:<port>, started
// from PATH (PHPRC honoured through the environment) with several workers, in
// a process group of its own so that the workers end with it. A router script
// of ours answers 403 to a request whose Host is not this server, which keeps
// pages elsewhere from reaching the site through DNS rebinding. PHP's output
// (errors; -q keeps the request log out) comes to Halvex through a pipe of
// its own and is dropped, never passed to Halvex's own output, which nobody
// reads after the handshake.
// Owned by CHalvexApp.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace halvex {

class CPhpServer
{
public:
    // privateFolder receives the router script.
    CPhpServer(int port, std::string documentRoot, std::string privateFolder);
    ~CPhpServer() { Stop(); }
    CPhpServer(const CPhpServer&) = delete;
    CPhpServer& operator=(const CPhpServer&) = delete;

    // Throws CHalvexError when the port is taken or PHP cannot be started.
    void Start();
    // Throws CHalvexError when something listens on the port already.
    static void CheckPortFree(int port);
    // Returns once the port accepts a TCP connection. Throws CHalvexError
    // when PHP ends first (with PHP's own reason when it gave one), when
    // limit passes, or when stopRequested says yes.
    void WaitUntilListening(std::chrono::milliseconds limit, const std::function<bool()>& stopRequested);
    // True once the server process has ended (it is then reaped, with its
    // workers). Reaps any other child that has ended on the way.
    bool HasEnded();
    // Ends the server and its workers: SIGTERM to the group, SIGKILL after
    // the grace time. Safe to call more than once.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

    pid_t ProcessId() const { return m_pid; }
    // The read end of PHP's standard output and error (-1 once they have
    // closed). The owner polls it and calls DrainOutput whenever it is
    // readable, so that PHP never blocks on a full pipe; what PHP writes is
    // dropped, but its last line is kept as the reason should PHP fail to start.
    int OutputFd() const { return m_outputFd; }
    void DrainOutput();
    std::string RouterPath() const;

    // The router script for a port; exposed for the tests.
    static std::string RouterScript(int port);

    static constexpr int kWorkers = 4;

private:
    void WriteRouter() const;
    void ReapGroup() const;

    int m_nPort;
    std::string m_strDocumentRoot;
    std::string m_strPrivateFolder;
    pid_t m_pid = -1;
    bool m_bEnded = false;
    int m_outputFd = -1;
    std::string m_strLastLine;
    std::string m_strPartialLine;
};

} // namespace halvex
