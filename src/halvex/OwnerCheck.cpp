/*
 * Serves the owner-check socket. The constructor binds and listens, and each AcceptWaiting call
 * empties the accept queue. Each connection gets a thread running AnswerConnection, or a single
 * inline AnswerOnce once kMaxAnswerers are open or a thread cannot start. Only the caller's thread
 * touches the answerer list; an answerer thread only sets its own m_bDone, which ReapAnswerers
 * reads to join finished threads.
 */
#include "halvex/OwnerCheck.h"

#include "halvex/HalvexError.h"
#include "platform/SocketOwner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace halvex {

namespace {

// How long a router that connects past the limit of answerers may take to
// send its line; it sends it at once.
constexpr int kQuestionTimeoutMs = 200;
// A question is an address and a port.
constexpr size_t kLongestQuestion = 128;

// Loops over partial sends; with MSG_NOSIGNAL a closed peer makes it return false instead of
// raising SIGPIPE.
bool SendAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

COwnerCheck::COwnerCheck(const std::string& folder, int serverPort) : m_nServerPort(serverPort)
{
    const std::string path = folder + '/' + kSocketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The length must leave room for the terminating NUL copied below, so a path of exactly sizeof
    // sun_path bytes is refused.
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
    // The answerers' descriptors stay open until their threads have ended,
    // so that none can be closed, taken again and shut down by mistake.
    for (CAnswerer& answerer : m_answerers)
        shutdown(answerer.m_fd, SHUT_RDWR);
    // Once every socket is shut down, each blocked recv returns 0, so every thread ends and each
    // join returns.
    for (CAnswerer& answerer : m_answerers) {
        answerer.m_thread.join();
        close(answerer.m_fd);
    }
    if (m_listenFd >= 0)
        close(m_listenFd);
}

std::string COwnerCheck::Answer(const std::string& question, platform::CSocketTable& table) const
{
    const size_t blank = question.find(' ');
    bool owner = false;
    if (blank != std::string::npos) {
        const std::optional<uid_t> user = table.TcpClientOwner(
            question.substr(0, blank), std::atoi(question.c_str() + blank + 1), "127.0.0.1", m_nServerPort);
        owner = user && *user == geteuid();
    }
    return (owner ? "yes " : "no ") + question + '\n';
}

void COwnerCheck::AnswerConnection(CAnswerer& answerer) const
{
    platform::CSocketTable table;
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t n = recv(answerer.m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        bool open = true;
        // One read may bring several questions; each complete line is answered in order, and the
        // rest waits for more data.
        while (open && (end = pending.find('\n')) != std::string::npos) {
            open = SendAll(answerer.m_fd, Answer(pending.substr(0, end), table));
            pending.erase(0, end + 1);
        }
        // A failed send, or a tail longer than kLongestQuestion without a newline, closes the
        // connection.
        if (!open || pending.size() > kLongestQuestion)
            break;
    }
    // Set last, so the join in ReapAnswerers only waits for the return.
    answerer.m_bDone = true;
}

void COwnerCheck::AnswerOnce(int fd) const
{
    std::string line;
    char buffer[128];
    while (line.size() < kLongestQuestion && line.find('\n') == std::string::npos) {
        pollfd question{fd, POLLIN, 0};
        // Each wait is capped at kQuestionTimeoutMs, so a silent client cannot stall the accepting
        // thread; it gets no answer.
        if (poll(&question, 1, kQuestionTimeoutMs) <= 0)
            return;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        line.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = line.find('\n');
    if (end == std::string::npos)
        return;
    platform::CSocketTable table;
    SendAll(fd, Answer(line.substr(0, end), table));
}

void COwnerCheck::ReapAnswerers()
{
    for (auto it = m_answerers.begin(); it != m_answerers.end();) {
        if (!it->m_bDone) {
            ++it;
            continue;
        }
        it->m_thread.join();
        close(it->m_fd);
        // std::list keeps the other answerers at their addresses, which their threads hold by
        // reference.
        it = m_answerers.erase(it);
    }
}

void COwnerCheck::AcceptWaiting()
{
    for (;;) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        // The listening socket is non-blocking, so EAGAIN here means the queue is empty.
        if (fd < 0)
            return;
        // Reaped first, so connections that have closed free their slots before the count.
        ReapAnswerers();
        if (m_answerers.size() >= kMaxAnswerers) {
            AnswerOnce(fd);
            close(fd);
            continue;
        }
        CAnswerer& answerer = m_answerers.emplace_back();
        answerer.m_fd = fd;
        try {
            // The thread holds a reference to this element, which must stay in the list until it
            // is joined.
            answerer.m_thread = std::thread([this, &answerer] { AnswerConnection(answerer); });
        } catch (const std::system_error&) {
            // Thread creation failed: the entry is removed and the client is served as an overflow
            // connection.
            m_answerers.pop_back();
            AnswerOnce(fd);
            close(fd);
        }
    }
}

} // namespace halvex
