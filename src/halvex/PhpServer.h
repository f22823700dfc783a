// PHP's built-in web server serving one folder on 127.0.0.1:<port>, started
// from PATH (PHPRC honoured through the environment) with several workers, in
// a process group of its own so that the workers end with it. A router script
// of ours answers 403 to a request whose Host is not this server, which keeps
// pages elsewhere from reaching the site through DNS rebinding, and to one that
// another site's page has the user's browser make (its fetch metadata or its
// Origin say so), which keeps them from running the site's pages. Halvex knows
// that the listener on the port is its own PHP, not another program's that
// won the port, from PHP's "started" line on PHP's own output or, for a PHP
// that words it otherwise, from the router's answer to a probe that carries
// a secret of this run. PHP's output
// (errors; -q keeps the request log out) comes to Halvex through a pipe of
// its own and is dropped, never passed to Halvex's own output, which nobody
// reads after the handshake.
// Owned by CHalvexApp.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace halvex {

class CPhpServer
{
public:
    // privateFolder receives the router script.
    CPhpServer(int port, std::string documentRoot, std::string privateFolder);
    ~CPhpServer() { Stop(); }
    CPhpServer(const CPhpServer&) = delete;
    CPhpServer& operator=(const CPhpServer&) = delete;

    // userBasedir: the open_basedir that PHP has from the user's php.ini
    // ("" for none). siteFolders: in a built program, the folders that serve
    // the site (its unpacked copy and Resource/Data, which holds its excluded
    // files), which a setting that names the site's own folder does not
    // cover there; empty in a test run, where the site lies where it is named.
    // Throws CPortTakenError when the port is taken, CHalvexError when PHP
    // cannot be started.
    void Start(const std::string& userBasedir, const std::vector<std::string>& siteFolders);
    // Throws CPortTakenError when something listens on the port already.
    static void CheckPortFree(int port);
    // Returns once this server's own PHP listens on the port: once it says
    // so on its output, or answers the probe.
    // Throws CHalvexError when PHP ends first (with PHP's own reason when it
    // gave one; CPortTakenError when another program has the port now), when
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

    // The router script: for this port, the probe's two secrets (letters and
    // digits), the private folder's lock and the owner check's socket.
    std::string RouterScript() const;
    // The request header that carries the probe's secret.
    static constexpr const char* kProbeHeader = "X-Halvex-Probe";

    static constexpr int kWorkers = 4;

private:
    void WriteRouter() const;
    // True when this server's PHP answered the probe.
    bool AnswersProbe() const;
    void ReapGroup() const;

    int m_nPort;
    std::string m_strDocumentRoot;
    std::string m_strPrivateFolder;
    std::string m_strProbe;
    std::string m_strAnswer;
    // What PHP's server writes once it listens; seen in its output.
    std::string m_strAnnouncement;
    bool m_bAnnounced = false;
    // What PHP's server writes when it cannot listen on the port; seen in
    // its output.
    std::string m_strListenFailure;
    bool m_bListenFailed = false;
    pid_t m_pid = -1;
    bool m_bEnded = false;
    int m_outputFd = -1;
    std::string m_strLastLine;
    std::string m_strPartialLine;
};

} // namespace halvex
