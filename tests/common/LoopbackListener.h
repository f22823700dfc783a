// A TCP listener on 127.0.0.1 and the connections it accepts, and a client
// that connects to it: the two ends of local connections whose owner a test
// asks the kernel about.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace korvtest {

class LoopbackListener
{
public:
    LoopbackListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_fd, 4);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        CloseAccepted();
        close(m_fd);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return m_port; }
    // The client's port of the next connection accepted, as the server sees it.
    int AcceptClientPort()
    {
        sockaddr_in client{};
        socklen_t length = sizeof client;
        const int fd = accept(m_fd, reinterpret_cast<sockaddr*>(&client), &length);
        if (fd < 0)
            return -1;
        m_accepted.push_back(fd);
        return ntohs(client.sin_port);
    }
    void CloseAccepted()
    {
        for (int fd : m_accepted)
            close(fd);
        m_accepted.clear();
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_accepted;
};

// A client socket of family AF_INET or AF_INET6 (127.0.0.1 mapped) connected
// to port on 127.0.0.1.
inline int ConnectToLoopback(int family, int port)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    return fd;
}

} // namespace korvtest
