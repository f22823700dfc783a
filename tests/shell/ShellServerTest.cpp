// The server start with stub servers: shell scripts put where the shell looks
// for Halvex, which record what they were given and answer as told.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/utils.h>

#include "platform/LocalPorts.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "shell/StubServerFolder.h"
#include "shell/core/ShellServer.h"

namespace {

using namespace stubserver;

// PATH and PHPRC as they were, restored after each test.
class ServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hadPath = wxGetEnv("PATH", &m_path);
        m_hadPhprc = wxGetEnv("PHPRC", &m_phprc);
    }
    void TearDown() override
    {
        m_hadPath ? wxSetEnv("PATH", m_path) : wxUnsetEnv("PATH");
        m_hadPhprc ? wxSetEnv("PHPRC", m_phprc) : wxUnsetEnv("PHPRC");
    }

    bool m_hadPath = false, m_hadPhprc = false;
    wxString m_path, m_phprc;
};

void ExpectNoPipes(const CShellServer& server)
{
    EXPECT_EQ(server.m_hStdinRead, -1);
    EXPECT_EQ(server.m_hServerStdin, -1);
    EXPECT_EQ(server.m_hStdoutRead, -1);
    EXPECT_EQ(server.m_hStdoutWrite, -1);
}

TEST_F(ServerTest, ABuiltProgramStartsTheServerWithItsArchiveAndQuitsIt)
{
    StubServerFolder folder("OK\\r\\n");
    CShellServer server;
    server.m_strProgramFolder = folder.ProgramFolder();
    server.m_strArchivePasswordText = "B0Q \"x\" fu";
    server.m_strStartPage = "index.php";
    server.PrepareServerEnvironment();

    ASSERT_TRUE(server.StartServer());
    EXPECT_TRUE(server.m_bServerReady);
    EXPECT_GE(server.m_nServerPort, 8080);
    EXPECT_EQ(server.m_nServerPort % 2, 0);
    // Only our end of the server's input is left open.
    EXPECT_EQ(server.m_hStdinRead, -1);
    EXPECT_GE(server.m_hServerStdin, 0);
    EXPECT_EQ(server.m_hStdoutRead, -1);
    EXPECT_EQ(server.m_hStdoutWrite, -1);

    const std::vector<std::string> expected{std::to_string(server.m_nServerPort),
                                            folder.Root() + "/Resource/Data",
                                            folder.Root() + "/Resource/Velloc.dll", "B0Q \"x\" fu"};
    EXPECT_EQ(folder.Args(), expected);
    EXPECT_EQ(ReadFile(folder.Out("cwd")), folder.Root() + "/Resource\n");
    EXPECT_EQ(ReadFile(folder.Out("path")), folder.Root() + "/Resource/bin:" + m_path.ToStdString());
    EXPECT_EQ(ReadFile(folder.Out("phprc")), folder.Root() + "/Resource/bin");

    server.FormStartUrl();
    EXPECT_EQ(server.m_strStartUrl, wxString::Format("http://127.0.0.1:%d/index.php", server.m_nServerPort));

    server.QuitServer();
    EXPECT_FALSE(server.m_bServerReady);
    ExpectNoPipes(server);
    EXPECT_EQ(folder.WaitForInput(), "Quit\r\n");
}

TEST_F(ServerTest, TheServerSeesEndOfInputWhenTheShellIsGone)
{
    // The server holds only its own pipe ends: once the shell's end goes
    // without the exit steps (the shell was killed), its input ends.
    StubServerFolder folder("OK");
    CShellServer server;
    server.m_strProgramFolder = folder.ProgramFolder();
    ASSERT_TRUE(server.StartServer());
    close(server.m_hServerStdin);
    server.m_hServerStdin = -1;
    EXPECT_EQ(folder.WaitForInput(), "");
}

TEST_F(ServerTest, ATestRunServesTheSiteFolderWithoutArchive)
{
    StubServerFolder folder("OK");
    CShellServer server;
    server.m_strProgramFolder = folder.ProgramFolder();
    server.m_strWebRoot = "/home/u/My Site";
    server.m_strArchivePasswordText = "B0Qfuyxp3q4I";

    ASSERT_TRUE(server.StartServer());
    const std::vector<std::string> expected{std::to_string(server.m_nServerPort), "/home/u/My Site", "",
                                            "B0Qfuyxp3q4I"};
    EXPECT_EQ(folder.Args(), expected);
    server.QuitServer();
    EXPECT_EQ(folder.WaitForInput(), "Quit\r\n");
}

TEST_F(ServerTest, AServerThatDoesNotAnswerOkStillGetsQuitAtExit)
{
    const struct
    {
        std::string answer;
        std::string label;
    } cases[] = {
        {"ok\\r\\n", "lower case"},
        {"O", "a single letter"},
        {"", "nothing before its input closes"},
        {"Error: OK\\r\\n", "OK later in the text"},
    };
    for (const auto& c : cases) {
        // The stub that answers nothing must still end the read: it closes
        // its output before waiting for its input.
        StubServerFolder folder(c.answer, c.answer.empty() ? kCloseOutputThenCaptureInput : kCaptureInput);
        CShellServer server;
        server.m_strProgramFolder = folder.ProgramFolder();
        EXPECT_FALSE(server.StartServer()) << c.label;
        EXPECT_FALSE(server.m_bServerReady) << c.label;
        server.QuitServer();
        ExpectNoPipes(server);
        EXPECT_EQ(folder.WaitForInput(), "Quit\r\n") << c.label;
    }
}

TEST_F(ServerTest, AServerThatCannotBeStartedLeavesItsPipesForTheExitSteps)
{
    StubServerFolder folder("OK");
    unlink(folder.Server().c_str());
    CShellServer server;
    server.m_strProgramFolder = folder.ProgramFolder();
    EXPECT_FALSE(server.StartServer());
    EXPECT_GE(server.m_hStdinRead, 0);
    EXPECT_GE(server.m_hServerStdin, 0);
    EXPECT_GE(server.m_hStdoutRead, 0);
    EXPECT_GE(server.m_hStdoutWrite, 0);
    server.QuitServer();
    ExpectNoPipes(server);
}

// Holds a TCP or UDP socket bound to 127.0.0.1 at a port.
class HeldPort
{
public:
    HeldPort(int port, int type)
    {
        m_socket = socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (m_bound && type == SOCK_STREAM)
            listen(m_socket, 1);
    }
    ~HeldPort() { close(m_socket); }
    bool Bound() const { return m_bound; }

private:
    int m_socket = -1;
    bool m_bound = false;
};

// An even port p with p to p + 3 free, picked at random below the system's
// range for outgoing connections (whose TIME_WAIT leftovers block binds
// there), so that tests running in parallel land on different ports.
int FreePortBlock()
{
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(10000 / 2, 32000 / 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = pick(random) * 2;
        if (platform::IsPortFree(port) && platform::IsPortFree(port + 1) && platform::IsPortFree(port + 2) &&
            platform::IsPortFree(port + 3))
            return port;
    }
    return -1;
}

TEST(IsPortFree, NeedsBothTheTcpAndTheUdpBind)
{
    const int port = FreePortBlock();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(platform::IsPortFree(port));
    {
        HeldPort udp(port, SOCK_DGRAM);
        ASSERT_TRUE(udp.Bound());
        EXPECT_FALSE(platform::IsPortFree(port));
    }
    {
        HeldPort tcp(port, SOCK_STREAM);
        ASSERT_TRUE(tcp.Bound());
        EXPECT_FALSE(platform::IsPortFree(port));
    }
    EXPECT_FALSE(platform::IsPortFree(0));
    EXPECT_FALSE(platform::IsPortFree(65536));
}

TEST(FindFreePortPair, TakesTheFirstPairWhoseTwoPortsAreFree)
{
    const int port = FreePortBlock();
    ASSERT_GT(port, 0);
    EXPECT_EQ(CShellServer::FindFreePortPair(port, port + 4), port);
    {
        HeldPort second(port + 1, SOCK_STREAM);
        ASSERT_TRUE(second.Bound());
        EXPECT_EQ(CShellServer::FindFreePortPair(port, port + 4), port + 2);
        HeldPort udpOnly(port + 2, SOCK_DGRAM);
        ASSERT_TRUE(udpOnly.Bound());
        EXPECT_EQ(CShellServer::FindFreePortPair(port, port + 4), -1);
    }
    // The limit is exclusive for the first port of a pair.
    EXPECT_EQ(CShellServer::FindFreePortPair(port, port), -1);
}

TEST_F(ServerTest, NoFreePortPairMakesNoPipeAndNoProcess)
{
    const int port = FreePortBlock();
    ASSERT_GT(port, 0);
    HeldPort held(port, SOCK_STREAM);
    ASSERT_TRUE(held.Bound());
    StubServerFolder folder("OK");
    CShellServer server;
    server.m_strProgramFolder = folder.ProgramFolder();
    EXPECT_FALSE(server.StartServer(port, port + 2));
    ExpectNoPipes(server);
    EXPECT_FALSE(server.m_hServerProcess.IsValid());
    EXPECT_NE(access(folder.Out("args").c_str(), F_OK), 0);
    server.QuitServer();
}

TEST_F(ServerTest, TheWatchThreadReportsAServerThatEnds)
{
    StubServerFolder folder("OK", kEnd);
    CShellServer server;
    server.m_strProgramFolder = folder.ProgramFolder();
    std::mutex lock;
    std::condition_variable ended;
    bool seen = false;
    server.m_onServerEnded = [&] {
        std::lock_guard<std::mutex> guard(lock);
        seen = true;
        ended.notify_one();
    };
    ASSERT_TRUE(server.StartServer());
    {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(ended.wait_for(guard, std::chrono::seconds(10), [&] { return seen; }));
    }
    // The exit steps then write into a pipe that nobody reads any more; that
    // must not end this process.
    server.QuitServer();
    ExpectNoPipes(server);
}

TEST(ServerEnvironment, RuntimeFolderInFrontOfPathAndAsPhprcAsBytes)
{
    const wxString folder = wxString::FromUTF8("/opt/K\xc3\xa4se App/");
    const std::string runtime = "/opt/K\xc3\xa4se App/Resource/bin";
    struct Case
    {
        std::vector<std::string> environment;
        std::string path;
    };
    const Case cases[] = {
        // An empty entry would add the current folder to the search.
        {{"HOME=/root"}, runtime},
        {{"PATH="}, runtime},
        {{"PATH=/usr/bin:/bin", "PHPRC=/elsewhere"}, runtime + ":/usr/bin:/bin"},
        // What the user's PATH holds stays byte for byte.
        {{"PATH=/\xff\xfe/bin:/\xc3\xa9t\xc3\xa9"}, runtime + ":/\xff\xfe/bin:/\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> environment = CShellServer::ServerEnvironment(c.environment, folder);
        std::string path, phprc;
        EXPECT_TRUE(platform::GetEnvironmentValue(environment, "PATH", &path));
        EXPECT_TRUE(platform::GetEnvironmentValue(environment, "PHPRC", &phprc));
        EXPECT_EQ(path, c.path) << c.environment.front();
        EXPECT_EQ(phprc, runtime);
        // Nothing else changes; each name once.
        std::vector<std::string> others;
        for (const std::string& entry : c.environment)
            if (entry.rfind("PATH=", 0) != 0 && entry.rfind("PHPRC=", 0) != 0)
                others.push_back(entry);
        EXPECT_EQ(environment.size(), others.size() + 2);
        for (const std::string& entry : others)
            EXPECT_NE(std::find(environment.begin(), environment.end(), entry), environment.end());
    }
}

TEST_F(ServerTest, AProgramFolderWithNonAsciiCharactersReachesTheServersEnvironment)
{
    // The same program folder under a name that the C library's locale
    // ("C" here, as under GTK) cannot convert.
    StubServerFolder folder("OK\\r\\n");
    const std::string named = folder.Root() + "/K\xc3\xa4se \xe2\x82\xac";
    ASSERT_EQ(symlink(folder.Root().c_str(), named.c_str()), 0);
    CShellServer server;
    server.m_strProgramFolder = wxString::FromUTF8(named + "/");
    server.PrepareServerEnvironment();
    ASSERT_TRUE(server.StartServer());
    EXPECT_EQ(ReadFile(folder.Out("path")), named + "/Resource/bin:" + m_path.ToStdString());
    EXPECT_EQ(ReadFile(folder.Out("phprc")), named + "/Resource/bin");
    EXPECT_EQ(folder.Args().at(1), named + "/Resource/Data");
    server.QuitServer();
    EXPECT_EQ(folder.WaitForInput(), "Quit\r\n");
    // Our own environment is not changed for the server.
    wxString path;
    wxGetEnv("PATH", &path);
    EXPECT_EQ(path, m_path);
}

} // namespace

namespace {

TEST(FormStartUrl, PutsTheStartPageAfterThePortAsItStands)
{
    const struct
    {
        int port;
        wxString startPage;
        wxString expected;
    } cases[] = {
        {8080, "index.php", "http://127.0.0.1:8080/index.php"},
        {8082, "", "http://127.0.0.1:8082/"},
        {9000, "shop/list page.php?a=1", "http://127.0.0.1:9000/shop/list page.php?a=1"},
        {9000, "/index.php", "http://127.0.0.1:9000//index.php"},
        // Outside ASCII the page's own bytes, escaped: Latin-1 as it is
        // named on the disk, UTF-8 as a browser asks for it.
        {8080, platform::FromPathBytes("caf\xE9.php"), "http://127.0.0.1:8080/caf%E9.php"},
        {8080, wxString::FromUTF8("caf\xC3\xA9.php?x=\xC3\xA9"),
         "http://127.0.0.1:8080/caf%C3%A9.php?x=%C3%A9"},
    };
    for (const auto& c : cases) {
        CShellServer server;
        server.m_nServerPort = c.port;
        server.m_strStartPage = c.startPage;
        server.FormStartUrl();
        EXPECT_EQ(server.m_strStartUrl, c.expected);
    }
}

} // namespace

namespace {

// The ports of the stub's starts, in order.
std::vector<int> StartedPorts(const StubServerFolder& folder)
{
    std::vector<int> ports;
    std::istringstream list(ReadFile(folder.Out("starts")));
    for (int port; list >> port;)
        ports.push_back(port);
    return ports;
}

} // namespace

TEST_F(ServerTest, AServerThatLostItsPortIsStartedAgainOnTheNextFreePair)
{
    const std::string record = "echo \"$1\" >> \"$OUT/starts\"\n";
    const struct
    {
        std::string script; // after the record of the start
        bool ready;
        size_t starts;
        std::string label;
    } cases[] = {
        {"if [ ! -e \"$OUT/lost\" ]; then touch \"$OUT/lost\"; echo 'Halvex: port taken'; exit 2; fi\n"
         "printf 'OK'\n" +
             std::string(kCaptureInput),
         true, 2, "lost once"},
        {"echo 'Halvex: port taken'; exit 2", false, size_t(CShellServer::kStartAttempts), "lost every time"},
        {"echo 'Halvex: php was not found'; exit 1", false, 1, "failed otherwise"},
    };
    for (const auto& c : cases) {
        StubServerFolder folder("", record + c.script);
        CShellServer server;
        server.m_strProgramFolder = folder.ProgramFolder();
        EXPECT_EQ(server.StartServer(), c.ready) << c.label;
        const std::vector<int> ports = StartedPorts(folder);
        ASSERT_EQ(ports.size(), c.starts) << c.label;
        for (size_t i = 1; i < ports.size(); ++i)
            EXPECT_GE(ports[i], ports[i - 1] + 2) << c.label;
        EXPECT_EQ(server.m_nServerPort, ports.back()) << c.label;
        // A built program's arguments on every start, not only on the first.
        EXPECT_EQ(folder.Args().at(2), folder.ProgramFolder() + "Resource/Velloc.dll") << c.label;
        server.QuitServer();
        ExpectNoPipes(server);
        if (c.ready) {
            EXPECT_EQ(folder.WaitForInput(), "Quit\r\n") << c.label;
        }
    }
}
