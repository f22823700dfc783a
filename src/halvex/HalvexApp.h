// The web server program's run: parses the command line, prepares the folder
// to serve (the web root in a test run, the unpacked archive in a built
// program), starts PHP, answers "OK" once its own PHP answers on the port,
// then waits for "Quit\r\n", the end of standard input, SIGTERM/SIGINT/SIGHUP
// or the end of PHP, and cleans up on every way out. A stop request is
// honoured at any point of the start too. A guardian cleans up should Halvex
// be killed outright, and each start removes what killed runs left behind.
// main() owns the one object.
#pragma once

#include "halvex/Guardian.h"
#include "halvex/OwnerCheck.h"
#include "halvex/PhpServer.h"
#include "halvex/PrivateFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace halvex {

class CHalvexApp
{
public:
    CHalvexApp();
    ~CHalvexApp();
    CHalvexApp(const CHalvexApp&) = delete;
    CHalvexApp& operator=(const CHalvexApp&) = delete;

    // args are the arguments after the program path; returns the exit code.
    int Run(const std::vector<std::string>& args);

    // How long PHP may take to accept connections after it was started.
    static constexpr int kListenLimitMs = 5000;
    // The exit code when another program took the port first (programs that
    // start at the same moment pick the same free port): the caller may start
    // Halvex again on another port. Other failures end with 1.
    static constexpr int kPortTakenExit = 2;

private:
    void StartServing(const std::vector<std::string>& args);
    // Returns the exit code once it is time to end.
    int ServeUntilQuit();
    bool StopSignalPending();
    // Reads once from standard input; true once it said "Quit" or ended.
    bool ReadInput();
    // A stop signal came, or standard input asks to stop; does not block.
    bool StopRequested();
    void CleanUp();

    int m_signalFd = -1;
    std::string m_strInputLine;
    // Said once on standard error after the handshake.
    std::string m_strStartNote;
    CPrivateFolder m_folder;
    CGuardian m_guardian;
    std::unique_ptr<COwnerCheck> m_pOwnerCheck;
    std::unique_ptr<CPhpServer> m_pServer;
};

} // namespace halvex
