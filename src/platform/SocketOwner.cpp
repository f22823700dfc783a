#include "platform/SocketOwner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// One exact lookup (no dump): the kernel finds the socket by its address
// pair in its hash table.
std::optional<uid_t> Lookup(int family, const void* client, int clientPort, const void* server,
                            int serverPort)
{
    const int sock = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (sock < 0)
        return std::nullopt;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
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
    std::optional<uid_t> owner;
    if (sendto(sock, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t n;
        while ((n = recv(sock, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
        }
        int length = static_cast<int>(n);
        for (auto* reply = reinterpret_cast<nlmsghdr*>(buffer); n > 0 && NLMSG_OK(reply, length);
             reply = NLMSG_NEXT(reply, length)) {
            if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            owner = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply))->idiag_uid;
            break;
        }
    }
    close(sock);
    return owner;
}

} // namespace

std::optional<uid_t> TcpClientOwner(const std::string& clientAddress, int clientPort,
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

} // namespace platform
