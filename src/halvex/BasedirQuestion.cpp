/*
 * Asks a separately spawned php, given the server's environment, for its open_basedir value, and
 * takes the answer later. The constructor starts the child with its standard output on a pipe.
 * Answer reads that pipe until the output ends, 64 KiB arrive or the time limit passes. End then
 * kills and reaps the child, and the hex after the last mark is decoded.
 */
#include "halvex/BasedirQuestion.h"

#include "halvex/SpawnSetup.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvex {

namespace {

// Warnings may come first on the output: the value follows a mark, in
// hexadecimal digits.
const char kMark[] = "open_basedir=";

} // namespace

CBasedirQuestion::CBasedirQuestion(char* const* envp)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        // Without a pipe nothing is asked, and Answer returns the empty value at once.
        m_bAnswered = true;
        return;
    }
    CSpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.m_actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The leading newline puts the mark at the start of a line, after any warnings, where rfind
    // looks for it. Hex keeps any byte of the value from breaking that line.
    std::string code = "echo \"\\n";
    code += kMark;
    code += "\", bin2hex((string) ini_get('open_basedir')), \"\\n\";";
    const char* argv[] = {"php", "-r", code.c_str(), nullptr};
    const int err = posix_spawnp(&m_pid, "php", &setup.m_actions, &setup.m_attributes,
                                 const_cast<char* const*>(argv), envp);
    close(output[1]);
    if (err != 0) {
        m_pid = -1;
        close(output[0]);
        m_bAnswered = true;
        return;
    }
    m_outputFd = output[0];
}

CBasedirQuestion::~CBasedirQuestion()
{
    End();
}

void CBasedirQuestion::End()
{
    if (m_outputFd >= 0)
        close(m_outputFd);
    m_outputFd = -1;
    if (m_pid > 0) {
        // The child is killed even if it has already finished. The wait reaps it, retrying across
        // signals, so no zombie is left.
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

const std::string& CBasedirQuestion::Answer()
{
    if (m_bAnswered)
        return m_strAnswer;
    m_bAnswered = true;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (text.size() < 65536) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{m_outputFd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(m_outputFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    End();
    const size_t mark = text.rfind(std::string("\n") + kMark);
    if (mark == std::string::npos)
        return m_strAnswer;
    // sizeof kMark counts the terminating NUL, which matches the '\n' in front of the mark in the
    // searched string, so i starts just past the mark. Digit pairs are decoded until a non-hex
    // character or a lone last digit.
    for (size_t i = mark + sizeof kMark;
         i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) &&
         std::isxdigit(static_cast<unsigned char>(text[i + 1]));
         i += 2)
        m_strAnswer += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return m_strAnswer;
}

} // namespace halvex
