#include "platform/SocketOwner.h"

#include "common/OtherUser.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A listener on 127.0.0.1 and what it accepts: the server's side of the test.
class Listener
{
public:
    Listener()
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
    ~Listener()
    {
        CloseAccepted();
        close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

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

int Connect(int family, int port)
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

} // namespace

TEST(SocketOwner, NamesTheUserOfTheClientsEnd)
{
    Listener listener;
    for (const int family : {AF_INET, AF_INET6}) {
        const int client = Connect(family, listener.Port());
        const int clientPort = listener.AcceptClientPort();
        ASSERT_GT(clientPort, 0) << family;
        const std::optional<uid_t> owner =
            platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port());
        ASSERT_TRUE(owner.has_value()) << family;
        EXPECT_EQ(*owner, geteuid()) << family;
        close(client);
    }
    EXPECT_FALSE(platform::TcpClientOwner("127.0.0.1", 1, "127.0.0.1", listener.Port()).has_value());
    EXPECT_FALSE(platform::TcpClientOwner("not an address", 1, "127.0.0.1", listener.Port()).has_value());
}

TEST(SocketOwner, OneTableAnswersManyQuestionsEachAboutItsOwnSocket)
{
    Listener listener;
    platform::CSocketTable table;
    for (int round = 0; round < 3; ++round) {
        // A question about no socket leaves nothing behind for the next one.
        EXPECT_FALSE(table.TcpClientOwner("127.0.0.1", 1, "127.0.0.1", listener.Port()).has_value());
        const int client = Connect(AF_INET, listener.Port());
        const int clientPort = listener.AcceptClientPort();
        const std::optional<uid_t> owner =
            table.TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port());
        ASSERT_TRUE(owner.has_value()) << round;
        EXPECT_EQ(*owner, geteuid()) << round;
        close(client);
    }
}

TEST(SocketOwner, AClientThatHasClosedItsEndHasNoKnownOwner)
{
    // Once its program has closed it, a socket belongs to nobody: in
    // TIME_WAIT the kernel reports user 0 whoever opened it.
    struct Case
    {
        const char* name;
        bool serverCloses;
    };
    for (const Case& c : {Case{"closed by the client only (FIN_WAIT2)", false},
                          Case{"closed by both, the client first (TIME_WAIT)", true}}) {
        Listener listener;
        const int client = Connect(AF_INET, listener.Port());
        const int clientPort = listener.AcceptClientPort();
        ASSERT_GT(clientPort, 0) << c.name;
        ASSERT_TRUE(platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port()))
            << c.name;
        close(client);
        if (c.serverCloses)
            listener.CloseAccepted();
        usleep(20000);
        EXPECT_FALSE(platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port()))
            << c.name;
    }
}

TEST(SocketOwner, NamesAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a connection of another user needs root here";
    Listener listener;
    const std::string owner = korvtest::RunWithoutRoot([&] {
        const int client = Connect(AF_INET, listener.Port());
        const int clientPort = listener.AcceptClientPort();
        const std::optional<uid_t> owner =
            platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port());
        close(client);
        return owner ? std::to_string(*owner) : std::string("none");
    });
    EXPECT_EQ(owner, "65534");
}
