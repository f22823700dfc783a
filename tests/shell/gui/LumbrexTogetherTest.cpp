// Several built programs started at the same moment, as a user opens three
// of them at once: each finds the same free port pair, only one server gets
// it, and every program must still end up serving its own site. The sites
// are large enough that unpacking them keeps the port free for a while, as
// with real sites. These runs take no turns with other tests on purpose.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "TestDisplay.h"
#include "build/ProjectBuilder.h"
#include "common/HttpGet.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "project/PhpProject.h"

namespace {

using korvtest::HttpGet;

const int kTimeoutMs = 60000;

// The port of the server that the shell started (its own child, not the
// server's guardian below it).
int ServerPortOf(platform::ProcessId shell)
{
    std::vector<platform::ProcessEntry> table;
    platform::SnapshotProcesses(table);
    for (const platform::ProcessEntry& entry : table) {
        if (entry.parentId != shell || !platform::ProcessImagePath(entry.id).EndsWith("/Resource/Halvex"))
            continue;
        std::ifstream in("/proc/" + std::to_string(entry.id) + "/cmdline", std::ios::binary);
        std::string program, port;
        if (std::getline(in, program, '\0') && std::getline(in, port, '\0'))
            return std::stoi(port);
    }
    return 0;
}

// A program of its own, built from a site of its own.
class OwnProgram
{
public:
    explicit OwnProgram(int number) : m_strText("This is site number " + std::to_string(number) + ".")
    {
        char pattern[] = "/tmp/lumbrex-together-XXXXXX";
        m_strRoot = mkdtemp(pattern);
        wxFileName::Mkdir(m_strRoot + "/site");
        wxFileName::Mkdir(m_strRoot + "/dest");
        std::ofstream(m_strRoot + "/site/index.php") << "<?php echo '" << m_strText << "';";
        // Bytes that do not compress, so that unpacking takes a moment.
        std::string bulk(24 << 20, '\0');
        std::uint32_t x = 2463534242u + number;
        for (char& c : bulk) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        std::ofstream(m_strRoot + "/site/bulk.bin", std::ios::binary) << bulk;

        CPhpProject project;
        project.m_strTitle = wxString::Format("Site%d", number);
        project.m_strFolder = wxString::FromUTF8(m_strRoot + "/site");
        project.m_strDefault = "index.php";
        project.m_strDesFolder = wxString::FromUTF8(m_strRoot + "/dest");
        CProjectBuilder builder(&project, KORV_IDE_DIR);
        for (std::uint16_t& part : builder.m_wVersion)
            part = 1;
        m_bBuilt = builder.BuildProgram();
        m_strProgram = builder.m_strOutputProgram;
    }
    ~OwnProgram() { wxFileName::Rmdir(m_strRoot, wxPATH_RMDIR_RECURSIVE); }
    OwnProgram(const OwnProgram&) = delete;
    OwnProgram& operator=(const OwnProgram&) = delete;

    bool Built() const { return m_bBuilt; }
    const wxString& Program() const { return m_strProgram; }
    const std::string& Text() const { return m_strText; }

private:
    std::string m_strRoot;
    std::string m_strText;
    bool m_bBuilt = false;
    wxString m_strProgram;
};

void StartTogetherAndServeEach(const int kPrograms)
{
    std::vector<wxString> messages;
    const auto oldHandler = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        messages.push_back(text);
        return wxOK;
    });
    std::vector<std::unique_ptr<OwnProgram>> sites;
    for (int i = 0; i < kPrograms; ++i)
        sites.push_back(std::make_unique<OwnProgram>(i));
    platform::SetMessageBoxHandler(oldHandler);
    for (int i = 0; i < kPrograms; ++i)
        ASSERT_TRUE(sites[i]->Built()) << i << ": " << (messages.empty() ? wxString() : messages.front());
    std::vector<platform::ProcessHandle> shells;
    // A failed assertion leaves the rest of the test: the programs still
    // running then must not outlive it (they hold the test's output open).
    struct EndLeftOvers
    {
        std::vector<platform::ProcessHandle>& shells;
        ~EndLeftOvers()
        {
            for (platform::ProcessHandle& shell : shells)
                if (shell.IsValid() && !shell.HasEnded()) {
                    shell.Terminate();
                    shell.Wait(kTimeoutMs);
                }
        }
    } endLeftOvers{shells};
    for (int i = 0; i < kPrograms; ++i)
        shells.push_back(platform::SpawnProcess({sites[i]->Program()}));

    std::vector<int> ports;
    for (int i = 0; i < kPrograms; ++i) {
        ASSERT_TRUE(shells[i].IsValid()) << i;
        // The window shows only after its server has answered "OK".
        const auto windows = testdisplay::WaitForWindowsOf(shells[i].Id(), kTimeoutMs);
        ASSERT_FALSE(windows.empty()) << "program " << i << " shows no window";
        const int port = ServerPortOf(shells[i].Id());
        ASSERT_NE(port, 0) << i;
        ports.push_back(port);
        const std::string page = HttpGet(port, "/index.php");
        EXPECT_NE(page.find(" 200 "), std::string::npos) << i << ": " << page;
        EXPECT_NE(page.find(sites[i]->Text()), std::string::npos) << i << ": " << page;
    }
    for (int i = 0; i < kPrograms; ++i) {
        for (const auto& window : testdisplay::MappedWindowsOf(shells[i].Id()))
            testdisplay::CloseWindow(window.id);
        ASSERT_EQ(shells[i].Wait(kTimeoutMs), platform::WaitResult::Ended) << i;
        const int status = shells[i].ExitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i << ": " << status;
    }
}

} // namespace

TEST(LumbrexTogether, ThreeProgramsStartedAtOnceEachServeTheirOwnSite)
{
    StartTogetherAndServeEach(3);
}

// More programs than a start has tries: those that lost a pair together
// must not meet again on the next one.
TEST(LumbrexTogether, ManyProgramsStartedAtOnceEachServeTheirOwnSite)
{
    StartTogetherAndServeEach(12);
}
