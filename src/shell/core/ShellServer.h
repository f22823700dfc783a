// The shell's side of the local web server program (Resource/Halvex): the
// free-port search, the server's start with its two pipes and the "OK"
// handshake, the thread that watches the server process, the start URL and
// the quit command of the exit steps.
//
// The application object (CLumbrexApp) derives from this class, so the
// members are the application's own; the settings it reads (program folder,
// web root, start page, password text) come from CShellSettings. The server
// is never waited for or killed: it is told to quit, and it also sees end of
// file on its input once the shell is gone.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <wx/string.h>

#include "platform/Process.h"
#include "shell/core/ShellSettings.h"

class CShellServer : public CShellSettings
{
public:
    CShellServer();
    // Stops the watch thread (without touching the server); the exit steps
    // themselves leave it running until the server ends.
    ~CShellServer();
    CShellServer(const CShellServer&) = delete;
    CShellServer& operator=(const CShellServer&) = delete;

    // The server answered "OK" (cleared by the exit steps).
    bool m_bServerReady = false;
    // Address that the browser opens.
    wxString m_strStartUrl;
    int m_nServerPort = 0;
    // The server's process; the watch thread takes it over once the server
    // is ready and releases it when the server has ended.
    platform::ProcessHandle m_hServerProcess;
    // Pipe ends, -1 when unset: the server's standard input (its read end,
    // our write end kept for the quit command) and its standard output and
    // error (our read end for the handshake, its write end).
    int m_hStdinRead = -1;
    int m_hServerStdin = -1;
    int m_hStdoutRead = -1;
    int m_hStdoutWrite = -1;

    // Called on the watch thread when the watched server process has ended;
    // the application ends its main loop from here.
    std::function<void()> m_onServerEnded;

    // The environment of the server and the PHP runtime it runs: ours, with
    // <program folder>Resource/bin in front of PATH (alone when PATH is
    // unset or empty) and PHPRC naming that folder. Kept as bytes for the
    // server's start; our own environment stays as it is.
    void PrepareServerEnvironment();
    static std::vector<std::string> ServerEnvironment(std::vector<std::string> environment,
                                                      const wxString& programFolder);
    // Set by PrepareServerEnvironment; empty: the server gets ours.
    std::vector<std::string> m_serverEnvironment;

    // Starts the server on the first free port pair at or above firstPort
    // and below limit and waits for its "OK". True when it answered so; the
    // server is then watched. A server that lost its port to another program
    // is started again on a free pair above it, up to kStartAttempts times
    // in all. On failure whatever was made stays for the exit steps.
    bool StartServer(int firstPort = 8080, int limit = 65535);
    // StartServer in two halves, so that the caller can do other work while
    // the server starts: BeginServerStart starts it (false: there was no free
    // pair, or it could not be started), FinishServerStart then waits for its
    // "OK" and starts it again where it lost its port. FinishServerStart is
    // called only after BeginServerStart succeeded.
    bool BeginServerStart(int firstPort = 8080, int limit = 65535);
    bool FinishServerStart();
    static constexpr int kStartAttempts = 10;
    // Where the search for the next pair starts after the pair at lostPort
    // was lost: a random number of pairs above it, below limit.
    static int NextFirstPort(int lostPort, int limit);

    // The server's arguments after its program path: port, web root,
    // resource library (empty in a test run) and password text.
    std::vector<wxString> ServerArguments(const wxString& resourceLibrary) const;

    // m_strStartUrl from the port and the start page.
    void FormStartUrl();

    // The server's part of the exit steps: "Quit\r\n" to its input, which
    // is then closed, readiness cleared, the other pipe ends closed.
    void QuitServer();

    // First port p of the first pair p, p + 1 (p = first, first + 2, ...,
    // below limit) that are both free; -1 when there is none.
    static int FindFreePortPair(int first, int limit);

protected:
    // Ends the watch thread without touching the server. A class whose
    // m_onServerEnded reaches into itself calls this in its destructor.
    void StopServerWatch();

private:
    // Starts the server on the first free pair at or above firstPort.
    bool SpawnServerOn(int firstPort);
    // The handshake with the server just started; once it said "OK" it is
    // watched.
    bool AwaitServerReady();
    // After a start without "OK": the server ended saying that another
    // program had taken its port.
    bool ServerLostThePort();
    void ServerWatchThread();

    // Of the start under way: the limit of the port search and the
    // resource library argument (empty in a test run).
    int m_nPortLimit = 0;
    wxString m_strResourceLibrary;
    std::thread m_watchThread;
    platform::WakeUpEvent m_watchStop;
};
