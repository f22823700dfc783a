#include "halvex/OwnerCheck.h"

#include "halvex/HalvexError.h"
#include "platform/SocketOwner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace halvex {

namespace {

// How long a connected router may take to send its line; it sends it at once.
constexpr int kQuestionTimeoutMs = 200;

std::string ReadQuestion(int fd)
{
    std::string line;
    char buffer[128];
    while (line.size() < 128 && line.find('\n') == std::string::npos) {
        pollfd question{fd, POLLIN, 0};
        if (poll(&question, 1, kQuestionTimeoutMs) <= 0)
            return {};
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        line.append(buffer, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

COwnerCheck::COwnerCheck(const std::string& folder, int serverPort) : m_nServerPort(serverPort)
{
    const std::string path = folder + '/' + kSocketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw CHalvexError("the private folder's path is too long for a socket: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 64) != 0) {
        const int err = errno;
        if (m_listenFd >= 0)
            close(m_listenFd);
        m_listenFd = -1;
        throw CHalvexError(SystemErrorText("cannot listen at " + path, err));
    }
}

COwnerCheck::~COwnerCheck()
{
    if (m_listenFd >= 0)
        close(m_listenFd);
}

void COwnerCheck::AnswerWaiting() const
{
    for (;;) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0)
            return;
        const std::string question = ReadQuestion(fd);
        const size_t blank = question.find(' ');
        bool owner = false;
        if (blank != std::string::npos) {
            const std::optional<uid_t> user =
                platform::TcpClientOwner(question.substr(0, blank), std::atoi(question.c_str() + blank + 1),
                                         "127.0.0.1", m_nServerPort);
            owner = user && *user == geteuid();
        }
        const char* answer = owner ? "yes\n" : "no\n";
        send(fd, answer, std::strlen(answer), MSG_NOSIGNAL);
        close(fd);
    }
}

} // namespace halvex
