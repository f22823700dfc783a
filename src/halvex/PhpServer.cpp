#include "halvex/PhpServer.h"

#include "halvex/HalvexError.h"
#include "halvex/OwnerCheck.h"
#include "halvex/PrivateFolder.h"
#include "halvex/SpawnSetup.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace halvex {

namespace {

constexpr std::chrono::milliseconds kPollStep(10);

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A secret of 32 hexadecimal digits from the kernel's random source.
std::string RandomSecret()
{
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw CHalvexError(SystemErrorText("cannot make a random secret", errno));
        got += static_cast<size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// text inside single quotes in PHP.
std::string PhpQuoted(const std::string& text)
{
    std::string quoted;
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

// text as a double-quoted value in php.ini (and -d), whatever it holds.
std::string IniQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '$')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// path with every link resolved, as PHP compares it with open_basedir.
std::string RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    const std::string resolved = real ? real : path;
    free(real);
    return resolved;
}

// How long one probe may wait for an answer; PHP answers in milliseconds.
constexpr int kProbeTimeoutMs = 1000;

} // namespace

CPhpServer::CPhpServer(int port, std::string documentRoot, std::string privateFolder)
    : m_nPort(port), m_strDocumentRoot(std::move(documentRoot)), m_strPrivateFolder(std::move(privateFolder)),
      m_strProbe(RandomSecret()), m_strAnswer(RandomSecret()),
      m_strAnnouncement("(http://127.0.0.1:" + std::to_string(port) + ") started"),
      m_strListenFailure("Failed to listen on 127.0.0.1:" + std::to_string(port) + " ")
{
}

std::string CPhpServer::RouterPath() const
{
    return m_strPrivateFolder + "/router.php";
}

std::string CPhpServer::RouterScript() const
{
    const std::string port_text = std::to_string(m_nPort);
    // A closure, so that the site's scripts see none of the router's variables.
    return "<?php\n"
           "return (static function (): bool {\n"
           "    $forbidden = static function (): bool {\n"
           "        http_response_code(403);\n"
           "        header('Content-Type: text/plain');\n"
           "        echo \"Forbidden\\n\";\n"
           "        return true;\n"
           "    };\n"
           "    // Halvex and its guardian hold this lock for as long as either\n"
           "    // lives. Free, it means both were killed: nobody will end this\n"
           "    // server, so it ends itself (PHP's whole process group), answering\n"
           "    // nothing. Looked at whenever Halvex does not answer.\n"
           "    $endIfOrphaned = static function (): void {\n"
           "        $lock = @fopen('" +
           PhpQuoted(m_strPrivateFolder + "/" + CPrivateFolder::kLockName) +
           "', 'r');\n"
           "        if ($lock === false || flock($lock, LOCK_EX | LOCK_NB)) {\n"
           "            if (function_exists('posix_kill'))\n"
           "                posix_kill(0, 9);\n"
           "            http_response_code(503);\n"
           "            exit;\n"
           "        }\n"
           "        fclose($lock);\n"
           "    };\n"
           "    // PHP's built-in server keeps the request's address for good once\n"
           "    // $_SERVER shares it (some 40 bytes a request, so a worker grows\n"
           "    // without end); $_SERVER's own copy is freed with the request.\n"
           "    if (isset($_SERVER['REQUEST_URI']))\n"
           "        $_SERVER['REQUEST_URI'] = sprintf('%s', $_SERVER['REQUEST_URI']);\n"
           "    // 403 unless the request names this server, so that a page\n"
           "    // elsewhere cannot reach the site through DNS rebinding.\n"
           "    $host = strtolower($_SERVER['HTTP_HOST'] ?? '');\n"
           "    if ($host !== '127.0.0.1:" +
           port_text + "' && $host !== 'localhost:" + port_text +
           "') {\n"
           "        $endIfOrphaned();\n"
           "        return $forbidden();\n"
           "    }\n"
           "    // Halvex's probe gets the answer that shows this is its own server.\n"
           "    if (hash_equals('" +
           m_strProbe +
           "', (string) ($_SERVER['HTTP_X_HALVEX_PROBE'] ?? ''))) {\n"
           "        header('Content-Type: text/plain');\n"
           "        echo '" +
           m_strAnswer +
           "';\n"
           "        return true;\n"
           "    }\n"
           "    // 403 to what another site's page makes the browser ask, as the\n"
           "    // browser's fetch metadata tells: an image, a script or a form that\n"
           "    // would run the site's pages for that page. A request without it\n"
           "    // (an older client, the site calling itself), one the user typed or\n"
           "    // handed over (\"none\") and a link followed to the site (a top-level\n"
           "    // GET) pass. \"same-site\" does not: a page of another program on\n"
           "    // another port of this address is same-site.\n"
           "    $site = $_SERVER['HTTP_SEC_FETCH_SITE'] ?? null;\n"
           "    $method = strtoupper($_SERVER['REQUEST_METHOD'] ?? '');\n"
           "    if ($site !== null && $site !== 'same-origin' && $site !== 'none' &&\n"
           "        !($method === 'GET' && ($_SERVER['HTTP_SEC_FETCH_MODE'] ?? '') === 'navigate' &&\n"
           "          ($_SERVER['HTTP_SEC_FETCH_DEST'] ?? '') === 'document'))\n"
           "        return $forbidden();\n"
           "    // A client without fetch metadata still names the page that sends\n"
           "    // a form or changes data in its Origin.\n"
           "    if (in_array($method, ['POST', 'PUT', 'PATCH', 'DELETE'], true) &&\n"
           "        isset($_SERVER['HTTP_ORIGIN']) && strtolower($_SERVER['HTTP_ORIGIN']) !== 'http://' . "
           "$host)\n"
           "        return $forbidden();\n"
           "    // Only the owner's own programs may use the site: Halvex looks the\n"
           "    // client's end of the connection up in the kernel's socket table.\n"
           "    // The connection to Halvex is persistent: this worker keeps it for\n"
           "    // its next requests. Any fault closes it, and the next try\n"
           "    // connects afresh.\n"
           "    $question = ($_SERVER['REMOTE_ADDR'] ?? '') . ' ' . ($_SERVER['REMOTE_PORT'] ?? '') . "
           "\"\\n\";\n"
           "    $verdict = '';\n"
           "    for ($try = 0; $try < 2 && $verdict === ''; ++$try) {\n"
           "        $check = @stream_socket_client('unix://" +
           PhpQuoted(m_strPrivateFolder + "/" + COwnerCheck::kSocketName) +
           "', $errno, $error, 2.0, STREAM_CLIENT_CONNECT | STREAM_CLIENT_PERSISTENT);\n"
           "        if ($check === false)\n"
           "            break;\n"
           "        stream_set_timeout($check, 2);\n"
           "        if (@fwrite($check, $question) === strlen($question))\n"
           "            $verdict = (string) fgets($check);\n"
           "        // Anything but the answer to this question: the connection is\n"
           "        // out of step, and the next try starts afresh.\n"
           "        if ($verdict !== 'yes ' . $question && $verdict !== 'no ' . $question) {\n"
           "            fclose($check);\n"
           "            $verdict = '';\n"
           "        }\n"
           "    }\n"
           "    if ($verdict === '')\n"
           "        $endIfOrphaned();\n"
           "    if ($verdict !== 'yes ' . $question)\n"
           "        return $forbidden();\n"
           "    return false;\n"
           "})();\n";
}

void CPhpServer::WriteRouter() const
{
    std::ofstream router(RouterPath(), std::ios::binary | std::ios::trunc);
    router << RouterScript();
    if (!router.flush())
        throw CHalvexError("cannot write the router script " + RouterPath());
}

void CPhpServer::CheckPortFree(int port)
{
    // PHP binds with SO_REUSEADDR; doing the same here only fails when
    // something listens there already, which PHP would report less clearly.
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        throw CHalvexError(SystemErrorText("cannot make a socket", errno));
    const int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = LoopbackAddress(port);
    const bool bound = bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int err = errno;
    close(sock);
    if (!bound && err == EADDRINUSE)
        throw CPortTakenError(SystemErrorText("port " + std::to_string(port) + " is not available", err));
    if (!bound)
        throw CHalvexError(SystemErrorText("port " + std::to_string(port) + " is not available", err));
}

void CPhpServer::Start(const std::string& userBasedir, const std::vector<std::string>& siteFolders)
{
    CheckPortFree(m_nPort);
    WriteRouter();

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw CHalvexError(SystemErrorText("cannot make a pipe for php", errno));
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    m_outputFd = output[0];

    CSpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.m_actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.m_actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&setup.m_actions, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&setup.m_actions, m_strDocumentRoot.c_str());

    std::vector<std::string> environment;
    bool workersSet = false;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
        workersSet = workersSet || std::strncmp(*entry, "PHP_CLI_SERVER_WORKERS=", 23) == 0;
    }
    if (!workersSet)
        environment.push_back("PHP_CLI_SERVER_WORKERS=" + std::to_string(kWorkers));

    std::vector<char*> argv, envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string address = "127.0.0.1:" + std::to_string(m_nPort);
    const std::string router = RouterPath();
    // -q: no line per request in the log.
    std::vector<std::string> args = {"php", "-q", "-S", address, "-t", m_strDocumentRoot};
    // Under the user's open_basedir PHP would not open our router, which
    // lies outside the site: the router and the lock it reads are added to
    // it, and so are the folders that serve the site where it does not lie
    // where the user's setting names it, and nothing else, so the site
    // stays held to what the user allows.
    if (!userBasedir.empty()) {
        std::string basedir = userBasedir;
        // A folder ends in "/": PHP would take the bare name as a prefix of
        // other names too.
        for (const std::string& folder : siteFolders)
            basedir += ":" + RealPath(folder) + "/";
        basedir +=
            ":" + RealPath(router) + ":" + RealPath(m_strPrivateFolder + "/" + CPrivateFolder::kLockName);
        args.push_back("-d");
        args.push_back("open_basedir=" + IniQuoted(basedir));
    }
    args.push_back(router);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int err =
        posix_spawnp(&m_pid, "php", &setup.m_actions, &setup.m_attributes, argv.data(), envp.data());
    // Only PHP writes into the pipe, so that its end shows as end of file.
    close(output[1]);
    if (err != 0) {
        m_pid = -1;
        if (err == ENOENT)
            throw CHalvexError("php was not found on PATH");
        throw CHalvexError(SystemErrorText("cannot start php", err));
    }
    m_bEnded = false;
}

void CPhpServer::DrainOutput()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = m_outputFd < 0 ? 0 : read(m_outputFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return; // nothing more for now
        if (n == 0) {
            // Every writer is gone: PHP and all its workers have ended.
            if (m_outputFd >= 0)
                close(m_outputFd);
            m_outputFd = -1;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (m_strPartialLine.find(m_strAnnouncement) != std::string::npos)
                    m_bAnnounced = true;
                else if (!m_strPartialLine.empty())
                    m_strLastLine = m_strPartialLine;
                if (m_strPartialLine.find(m_strListenFailure) != std::string::npos)
                    m_bListenFailed = true;
                m_strPartialLine.clear();
            } else if (c != '\r' && m_strPartialLine.size() < 400) {
                m_strPartialLine += c;
            }
        }
    }
}

void CPhpServer::WaitUntilListening(std::chrono::milliseconds limit,
                                    const std::function<bool()>& stopRequested)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    unsigned attempts = 0;
    for (;;) {
        if (HasEnded()) {
            DrainOutput();
            const std::string reason = m_strPartialLine.empty() ? m_strLastLine : m_strPartialLine;
            const std::string text = reason.empty()
                                         ? "php ended before it listened on port " + std::to_string(m_nPort)
                                         : "php ended: " + reason;
            // Another program that took the port first is what ends PHP at
            // once when several start together. PHP's own line says so even
            // when the port is free again by now: another program's search
            // for a free port binds each port it looks at for a moment.
            if (m_bListenFailed || m_strPartialLine.find(m_strListenFailure) != std::string::npos)
                throw CPortTakenError(text);
            try {
                CheckPortFree(m_nPort);
            } catch (const CPortTakenError&) {
                throw CPortTakenError(text);
            }
            throw CHalvexError(text);
        }
        if (stopRequested && stopRequested())
            throw CHalvexError("stopped before the server was ready");
        // PHP's own line on its own output says that it listens: no other
        // program's server can write there. For a PHP that words it
        // otherwise, the probe runs now and then.
        if (m_bAnnounced || (++attempts % 5 == 0 && AnswersProbe()))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw CHalvexError("php did not listen on port " + std::to_string(m_nPort) + " within " +
                               std::to_string(limit.count()) + " ms");
        pollfd output{m_outputFd, POLLIN, 0};
        if (m_outputFd < 0 || m_bAnnounced)
            std::this_thread::sleep_for(kPollStep);
        else if (poll(&output, 1, static_cast<int>(kPollStep.count())) > 0)
            DrainOutput();
    }
}

bool CPhpServer::AnswersProbe() const
{
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    const timeval timeout{kProbeTimeoutMs / 1000, (kProbeTimeoutMs % 1000) * 1000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const sockaddr_in address = LoopbackAddress(m_nPort);
    std::string response;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET / HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(m_nPort) + "\r\n" +
                                    kProbeHeader + ": " + m_strProbe + "\r\n\r\n";
        if (send(sock, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[1024];
            for (ssize_t n; response.size() < 8192 && (n = recv(sock, buffer, sizeof buffer, 0)) > 0;)
                response.append(buffer, static_cast<size_t>(n));
        }
    }
    close(sock);
    // Another program's server may answer anything, but not our secret.
    const size_t body = response.find("\r\n\r\n");
    return body != std::string::npos && response.compare(body + 4, std::string::npos, m_strAnswer) == 0;
}

bool CPhpServer::HasEnded()
{
    if (m_pid < 0 || m_bEnded)
        return true;
    // As subreaper Halvex also adopts what the site's scripts leave running
    // when their parent ends; those are reaped here too, as they end.
    for (;;) {
        const pid_t got = waitpid(-1, nullptr, WNOHANG);
        if (got == m_pid || (got < 0 && errno == ECHILD)) {
            m_bEnded = true;
            break;
        }
        if (got <= 0)
            break;
    }
    if (m_bEnded) {
        // The workers outlive their parent; they go with it.
        kill(-m_pid, SIGKILL);
        ReapGroup();
    }
    return m_bEnded;
}

void CPhpServer::ReapGroup() const
{
    // The workers are ours to reap once their parent has gone (Halvex is
    // their subreaper); they were sent SIGKILL, so this does not block long.
    while (waitpid(-m_pid, nullptr, 0) > 0 || errno == EINTR) {
    }
}

void CPhpServer::Stop(std::chrono::milliseconds grace)
{
    if (m_pid < 0)
        return;
    if (!m_bEnded) {
        kill(-m_pid, SIGTERM);
        // Wait without reaping: while the parent is a zombie its group id
        // cannot be taken by another process, so the SIGKILL below is safe.
        const auto deadline = std::chrono::steady_clock::now() + grace;
        siginfo_t info{};
        while (std::chrono::steady_clock::now() < deadline) {
            info.si_pid = 0;
            if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == m_pid)
                break;
            std::this_thread::sleep_for(kPollStep);
        }
        kill(-m_pid, SIGKILL);
        ReapGroup();
        m_bEnded = true;
    }
    m_pid = -1;
    if (m_outputFd >= 0)
        close(m_outputFd);
    m_outputFd = -1;
}

} // namespace halvex
