#include "halvex/OwnerCheck.h"
#include "halvex/HalvexTestSupport.h"

#include "common/LoopbackListener.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using halvex::COwnerCheck;
using namespace halvex_test;

namespace {

int ConnectUnix(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, const std::string& text)
{
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// One line, or what came before the connection closed or a second passed.
std::string ReadLine(int fd)
{
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0 || recv(fd, &c, 1, 0) != 1)
            break;
        line += c;
    }
    return line;
}

} // namespace

TEST(OwnerCheck, AnswersEachQuestionWithTheQuestionOnConnectionsKeptOpen)
{
    CTempFolder folder;
    // A connection of ours to a listener: the server whose clients the check
    // is asked about.
    korvtest::LoopbackListener listener;
    const int client = korvtest::ConnectToLoopback(AF_INET, listener.Port());
    const int clientPort = listener.AcceptClientPort();
    COwnerCheck check(folder.Path(), listener.Port());
    const std::string path = folder / COwnerCheck::kSocketName;
    const std::string ours = "127.0.0.1 " + std::to_string(clientPort);
    const std::string nobodys = "127.0.0.1 1";

    // More connections than there are answering threads: those past the
    // limit get one answer and are closed, the others stay.
    std::vector<int> routers;
    for (size_t i = 0; i < COwnerCheck::kMaxAnswerers + 3; ++i) {
        const int fd = ConnectUnix(path);
        ASSERT_GE(fd, 0) << i;
        Send(fd, ours + "\n");
        check.AcceptWaiting();
        routers.push_back(fd);
    }
    for (size_t i = 0; i < routers.size(); ++i)
        EXPECT_EQ(ReadLine(routers[i]), "yes " + ours + "\n") << i;
    for (size_t i = 0; i < routers.size(); ++i) {
        const bool kept = i < COwnerCheck::kMaxAnswerers;
        // Two questions in one write, as a late line may follow an early one.
        send(routers[i], (nobodys + "\n" + ours + "\n").c_str(), nobodys.size() + ours.size() + 2,
             MSG_NOSIGNAL);
        EXPECT_EQ(ReadLine(routers[i]), kept ? "no " + nobodys + "\n" : "") << i;
        EXPECT_EQ(ReadLine(routers[i]), kept ? "yes " + ours + "\n" : "") << i;
    }
    // A question that is no address and a port, and one too long to be one.
    Send(routers[0], "garbage\n");
    EXPECT_EQ(ReadLine(routers[0]), "no garbage\n");
    Send(routers[1], std::string(4096, '1'));
    EXPECT_EQ(ReadLine(routers[1]), "");
    // Closed connections end their threads, which a later accept joins.
    for (int fd : routers)
        close(fd);
    const int late = ConnectUnix(path);
    Send(late, ours + "\n");
    check.AcceptWaiting();
    EXPECT_EQ(ReadLine(late), "yes " + ours + "\n");
    close(late);
    close(client);
}
