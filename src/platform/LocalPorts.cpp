/*
 * Tests whether a loopback port can be taken by really binding to it: first a TCP socket, and then
 * a UDP socket at the same port, each closed again before the answer is returned.
 */
#include "platform/LocalPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

bool BindsLocally(int socket, int port)
{
    // Zeroed first, so sin_zero and every unset field stay zero; the port and the address go in
    // network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

bool IsPortFree(int port)
{
    // Port 0 and anything outside the 16-bit range count as not free.
    if (port <= 0 || port > 65535)
        return false;
    const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (tcp < 0)
        return false;
    bool free = false;
    if (BindsLocally(tcp, port)) {
        const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (udp >= 0) {
            free = BindsLocally(udp, port);
            close(udp);
        }
    }
    close(tcp);
    return free;
}

} // namespace platform
