/*
 * Tests TcpClientOwner, which takes the client's address and port and the server's address and
 * port of a loopback TCP connection. It answers the user id that owns the client's socket, or
 * nothing. The free function and a reused CSocketTable are checked against connections made by
 * this process, ports with no connection and unparsable addresses. They are also checked against
 * clients that have closed their end and, when the test runs as root, a connection opened by
 * another user.
 */
#include "platform/SocketOwner.h"

#include "common/LoopbackListener.h"
#include "common/OtherUser.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using korvtest::ConnectToLoopback;
using korvtest::LoopbackListener;

TEST(SocketOwner, NamesTheUserOfTheClientsEnd)
{
    LoopbackListener listener;
    // The same IPv4 addresses are passed for both families, and the owner must be found either
    // way.
    for (const int family : {AF_INET, AF_INET6}) {
        const int client = ConnectToLoopback(family, listener.Port());
        // The port the accepted connection came from identifies the client's socket.
        const int clientPort = listener.AcceptClientPort();
        ASSERT_GT(clientPort, 0) << family;
        const std::optional<uid_t> owner =
            platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port());
        ASSERT_TRUE(owner.has_value()) << family;
        EXPECT_EQ(*owner, geteuid()) << family;
        close(client);
    }
    // Port 1 has no such connection and "not an address" cannot be parsed; both give no owner.
    EXPECT_FALSE(platform::TcpClientOwner("127.0.0.1", 1, "127.0.0.1", listener.Port()).has_value());
    EXPECT_FALSE(platform::TcpClientOwner("not an address", 1, "127.0.0.1", listener.Port()).has_value());
}

TEST(SocketOwner, OneTableAnswersManyQuestionsEachAboutItsOwnSocket)
{
    LoopbackListener listener;
    // One table is reused across all three rounds.
    platform::CSocketTable table;
    for (int round = 0; round < 3; ++round) {
        // A question about no socket leaves nothing behind for the next one.
        EXPECT_FALSE(table.TcpClientOwner("127.0.0.1", 1, "127.0.0.1", listener.Port()).has_value());
        const int client = ConnectToLoopback(AF_INET, listener.Port());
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
        LoopbackListener listener;
        const int client = ConnectToLoopback(AF_INET, listener.Port());
        const int clientPort = listener.AcceptClientPort();
        ASSERT_GT(clientPort, 0) << c.name;
        // The owner is known while the client's end is open, so the later empty answer comes from
        // the close.
        ASSERT_TRUE(platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port()))
            << c.name;
        close(client);
        if (c.serverCloses)
            listener.CloseAccepted();
        // A short pause lets the connection reach its closing state before the second question.
        usleep(20000);
        EXPECT_FALSE(platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port()))
            << c.name;
    }
}

TEST(SocketOwner, NamesAnotherUser)
{
    // Only root can run code as another user, so otherwise the test is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "a connection of another user needs root here";
    LoopbackListener listener;
    // RunWithoutRoot runs the lambda as another user and returns its string; the connection is
    // made there, so its owner is that user.
    const std::string owner = korvtest::RunWithoutRoot([&] {
        const int client = ConnectToLoopback(AF_INET, listener.Port());
        const int clientPort = listener.AcceptClientPort();
        const std::optional<uid_t> owner =
            platform::TcpClientOwner("127.0.0.1", clientPort, "127.0.0.1", listener.Port());
        close(client);
        return owner ? std::to_string(*owner) : std::string("none");
    });
    EXPECT_EQ(owner, "65534");
}
