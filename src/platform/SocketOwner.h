// Who owns the other end of a local TCP connection: the kernel's socket
// table, asked for the one entry (netlink sock_diag), so that the cost does
// not grow with the number of sockets on the machine.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace platform {

// One netlink socket kept for many lookups, so that a busy caller does not
// make one per question. Not for use by two threads at once: each thread that
// asks keeps one of its own.
class CSocketTable
{
public:
    CSocketTable() = default;
    ~CSocketTable();
    CSocketTable(const CSocketTable&) = delete;
    CSocketTable& operator=(const CSocketTable&) = delete;

    // The user of the TCP socket whose own end is client (an IPv4 address as
    // text, and a port) and whose other end is server, as the server sees a
    // connection; a client of IPv6 with a mapped IPv4 address is found too.
    // Nothing when there is no such socket, or when the kernel cannot say
    // whose it is for sure: a socket that its program has closed (in
    // TIME_WAIT the kernel reports user 0 whoever opened it) has no owner.
    std::optional<uid_t> TcpClientOwner(const std::string& clientAddress, int clientPort,
                                        const std::string& serverAddress, int serverPort);

private:
    std::optional<uid_t> Lookup(int family, const void* client, int clientPort, const void* server,
                                int serverPort);

    int m_fd = -1;
    unsigned m_nSequence = 0;
};

// The same for a single question.
std::optional<uid_t> TcpClientOwner(const std::string& clientAddress, int clientPort,
                                    const std::string& serverAddress, int serverPort);

} // namespace platform
