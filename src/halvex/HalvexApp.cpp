#include "halvex/HalvexApp.h"

#include "halvex/ArchivePassword.h"
#include "halvex/BasedirQuestion.h"
#include "halvex/ExcludedFileLinker.h"
#include "halvex/HalvexError.h"
#include "halvex/ServerArguments.h"
#include "halvex/SiteArchive.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace halvex {

namespace {

sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&set, sig);
    return set;
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char* cwd = getcwd(nullptr, 0);
    const std::string absolute = std::string(cwd ? cwd : ".") + '/' + path;
    free(cwd);
    return absolute;
}

bool WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

CHalvexApp::CHalvexApp()
{
    // The handshake write must fail, not kill us, when the shell is gone.
    signal(SIGPIPE, SIG_IGN);
    const sigset_t watched = WatchedSignals();
    sigprocmask(SIG_BLOCK, &watched, nullptr);
    m_signalFd = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    // PHP's workers outlive their parent when it is killed; as their
    // subreaper we can reap them instead of leaving that to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

CHalvexApp::~CHalvexApp()
{
    CleanUp();
    if (m_signalFd >= 0)
        close(m_signalFd);
}

bool CHalvexApp::StopSignalPending()
{
    signalfd_siginfo info;
    bool stop = false;
    while (read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        stop = stop || info.ssi_signo != SIGCHLD;
    return stop;
}

bool CHalvexApp::ReadInput()
{
    char buffer[512];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    // End of input: the shell has gone without saying "Quit".
    if (n <= 0)
        return true;
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
            if (m_strInputLine.size() < 64)
                m_strInputLine += buffer[i];
            continue;
        }
        if (!m_strInputLine.empty() && m_strInputLine.back() == '\r')
            m_strInputLine.pop_back();
        if (m_strInputLine == "Quit")
            return true;
        m_strInputLine.clear();
    }
    return false;
}

bool CHalvexApp::StopRequested()
{
    if (StopSignalPending())
        return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && input.revents && ReadInput();
}

void CHalvexApp::CleanUp()
{
    if (m_pServer) {
        m_pServer->Stop();
        m_pServer.reset();
    }
    m_pOwnerCheck.reset();
    m_folder.Remove();
    m_guardian.Release();
}

void CHalvexApp::StartServing(const std::vector<std::string>& args)
{
    if (m_signalFd < 0)
        throw CHalvexError(SystemErrorText("cannot watch signals", errno));
    const CServerArguments arguments = CServerArguments::Parse(args);
    const std::string webRoot = AbsolutePath(arguments.m_strWebRoot);
    // PHP takes its time to start and answer; meanwhile the folder is made
    // and the archive unpacked.
    CBasedirQuestion basedir(environ);
    CPrivateFolder::RemoveAbandoned();
    // The archive is checked and measured first: where the private folder
    // goes depends on the room that the site needs.
    std::unique_ptr<CSiteArchive> archive;
    std::uint64_t bytes = 0, entries = 0;
    if (!arguments.IsTestRun()) {
        // Before the unpacking, which takes a while for a large site.
        CPhpServer::CheckPortFree(arguments.m_nPort);
        archive = std::make_unique<CSiteArchive>(AbsolutePath(arguments.m_strArchive));
        archive->UnpackedSize(bytes, entries);
    }
    m_folder.Create(bytes, entries);
    // Before any thread of ours runs: the guardian is a forked copy.
    m_guardian.Start(m_folder.Path(), m_folder.LockFd());
    const auto stopRequested = [this] { return StopRequested(); };

    std::string documentRoot;
    std::vector<std::string> siteFolders;
    if (!archive) {
        struct stat st;
        if (stat(webRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw CHalvexError("the web root " + webRoot + " is not a folder");
        documentRoot = webRoot;
    } else {
        const std::string password = UnscrambleArchivePassword(arguments.m_strScrambledPassword);
        const std::string siteFolder = m_folder.Path() + "/site";
        if (mkdir(siteFolder.c_str(), S_IRWXU) != 0)
            throw CHalvexError(SystemErrorText("cannot create " + siteFolder, errno));
        archive->Unpack(password, siteFolder, stopRequested);
        CExcludedFileLinker linker(siteFolder, webRoot);
        documentRoot = linker.LinkExcludedFiles(stopRequested);
        m_strStartNote = linker.UnkeptNote();
        siteFolders = {documentRoot};
        if (documentRoot != webRoot)
            siteFolders.push_back(webRoot);
    }

    m_pOwnerCheck = std::make_unique<COwnerCheck>(m_folder.Path(), arguments.m_nPort);
    m_pServer = std::make_unique<CPhpServer>(arguments.m_nPort, documentRoot, m_folder.Path());
    m_pServer->Start(basedir.Answer(), siteFolders);
    m_guardian.WatchGroup(m_pServer->ProcessId());
    m_folder.RecordServer(m_pServer->ProcessId());
    m_pServer->WaitUntilListening(std::chrono::milliseconds(kListenLimitMs), stopRequested);
}

int CHalvexApp::ServeUntilQuit()
{
    for (;;) {
        pollfd fds[4] = {{STDIN_FILENO, POLLIN, 0},
                         {m_signalFd, POLLIN, 0},
                         {m_pServer->OutputFd(), POLLIN, 0},
                         {m_pOwnerCheck->Fd(), POLLIN, 0}};
        if (poll(fds, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[2].revents)
            m_pServer->DrainOutput();
        if (fds[3].revents)
            m_pOwnerCheck->AcceptWaiting();
        if (fds[1].revents & POLLIN) {
            if (StopSignalPending())
                return 0;
            if (m_pServer->HasEnded())
                return 1;
        }
        if (fds[0].revents && ReadInput())
            return 0;
    }
}

int CHalvexApp::Run(const std::vector<std::string>& args)
{
    try {
        StartServing(args);
    } catch (const CHalvexError& error) {
        CleanUp();
        std::fprintf(stderr, "Halvex: %s\n", error.what());
        return dynamic_cast<const CPortTakenError*>(&error) ? kPortTakenExit : 1;
    }

    static const char kReady[] = "OK\r\n";
    const bool told = WriteAll(STDOUT_FILENO, kReady, sizeof kReady - 1);
    // After the handshake, which must come first: lumbrex reads standard
    // output and error through one pipe.
    if (told && !m_strStartNote.empty()) {
        const std::string note = "Halvex: " + m_strStartNote + "\n";
        WriteAll(STDERR_FILENO, note.data(), note.size());
    }
    // Nobody reads our output after the handshake: anything written there
    // later could fill the pipe and block us, so it goes nowhere.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        close(devNull);
    }

    const int code = told ? ServeUntilQuit() : 1;
    CleanUp();
    return code;
}

} // namespace halvex
