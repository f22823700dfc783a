// Who owns the other end of a local TCP connection: the kernel's socket
// table, asked for the one entry (netlink sock_diag), so that the cost does
// not grow with the number of sockets on the machine.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace platform {

// The user of the TCP socket whose own end is client (an IPv4 address as
// text, and a port) and whose other end is server, as the server sees a
// connection; a client of IPv6 with a mapped IPv4 address is found too.
// Nothing when there is no such socket.
std::optional<uid_t> TcpClientOwner(const std::string& clientAddress, int clientPort,
                                    const std::string& serverAddress, int serverPort);

} // namespace platform
