#include "platform/SocketOwner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel answers an exact lookup at once; this only bounds a lost reply.
constexpr int kReplyTimeoutMs = 1000;

bool SameSocket(const inet_diag_sockid& a, const inet_diag_sockid& b, size_t addressSize)
{
    return a.idiag_sport == b.idiag_sport && a.idiag_dport == b.idiag_dport &&
           std::memcmp(a.idiag_src, b.idiag_src, addressSize) == 0 &&
           std::memcmp(a.idiag_dst, b.idiag_dst, addressSize) == 0;
}

} // namespace

CSocketTable::~CSocketTable()
{
    if (m_fd >= 0)
        close(m_fd);
}

// One exact lookup (no dump): the kernel finds the socket by its address
// pair in its hash table.
std::optional<uid_t> CSocketTable::Lookup(int family, const void* client, int clientPort, const void* server,
                                          int serverPort)
{
    if (m_fd < 0) {
        m_fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (m_fd < 0)
            return std::nullopt;
        const timeval timeout{kReplyTimeoutMs / 1000, (kReplyTimeoutMs % 1000) * 1000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++m_nSequence;
    message.request.sdiag_family = static_cast<__u8>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(static_cast<uint16_t>(clientPort));
    message.request.id.idiag_dport = htons(static_cast<uint16_t>(serverPort));
    const size_t size = family == AF_INET ? 4 : 16;
    std::memcpy(message.request.id.idiag_src, client, size);
    std::memcpy(message.request.id.idiag_dst, server, size);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(m_fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message)) {
        close(m_fd);
        m_fd = -1;
        return std::nullopt;
    }
    // The socket is kept, so a reply to an earlier question that was given
    // up on may still be waiting: only the reply to this one, about this
    // socket, counts.
    for (;;) {
        alignas(nlmsghdr) char buffer[8192];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::nullopt;
        if (n <= 0) {
            close(m_fd);
            m_fd = -1;
            return std::nullopt;
        }
        int length = static_cast<int>(n);
        for (auto* part = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(part, length);
             part = NLMSG_NEXT(part, length)) {
            if (part->nlmsg_seq != m_nSequence)
                continue;
            // No such socket (an error reply), or not the one asked about.
            if (part->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                part->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return std::nullopt;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(part));
            if (found->idiag_family != family || !SameSocket(found->id, message.request.id, size))
                return std::nullopt;
            // A socket that no program holds any more (closed, in TIME_WAIT,
            // or not yet accepted) has no inode, and its user is not known
            // for sure.
            if (found->idiag_inode == 0 || found->idiag_state == TCP_TIME_WAIT)
                return std::nullopt;
            return found->idiag_uid;
        }
    }
}

std::optional<uid_t> CSocketTable::TcpClientOwner(const std::string& clientAddress, int clientPort,
                                                  const std::string& serverAddress, int serverPort)
{
    in_addr client4{}, server4{};
    if (inet_pton(AF_INET, clientAddress.c_str(), &client4) != 1 ||
        inet_pton(AF_INET, serverAddress.c_str(), &server4) != 1)
        return std::nullopt;
    if (const std::optional<uid_t> owner = Lookup(AF_INET, &client4, clientPort, &server4, serverPort))
        return owner;
    in6_addr client6{}, server6{};
    if (inet_pton(AF_INET6, ("::ffff:" + clientAddress).c_str(), &client6) != 1 ||
        inet_pton(AF_INET6, ("::ffff:" + serverAddress).c_str(), &server6) != 1)
        return std::nullopt;
    return Lookup(AF_INET6, &client6, clientPort, &server6, serverPort);
}

std::optional<uid_t> TcpClientOwner(const std::string& clientAddress, int clientPort,
                                    const std::string& serverAddress, int serverPort)
{
    CSocketTable table;
    return table.TcpClientOwner(clientAddress, clientPort, serverAddress, serverPort);
}

} // namespace platform
