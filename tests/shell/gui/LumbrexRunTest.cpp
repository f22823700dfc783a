// Whole runs of the Lumbrex program: a copy of build/ide/Lumbrex in a
// temporary program folder whose Resource/Halvex is a stub server, run on
// the test display and ended as a user or the server ends it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <wx/filefn.h>

#include "TestDisplay.h"
#include "common/ProcessExit.h"
#include "platform/Process.h"
#include "shell/StubServerFolder.h"

namespace {

using namespace stubserver;

const int kTimeoutMs = 30000;

class LumbrexRun
{
public:
    explicit LumbrexRun(StubServerFolder& folder) : m_folder(folder)
    {
        const std::string program = folder.ProgramFolder() + "Lumbrex";
        wxCopyFile(KORV_IDE_DIR "/Lumbrex", program);
        chmod(program.c_str(), 0755);
    }
    ~LumbrexRun()
    {
        // A program that ended while the test looked elsewhere must not have
        // crashed either.
        if (m_process.IsValid() && !m_checked && m_process.HasEnded())
            EXPECT_TRUE(korvtest::ExitedWith(m_process.ExitStatus()));
        else if (m_process.IsValid() && !m_process.HasEnded())
            m_process.Terminate();
    }

    void Start(const std::vector<wxString>& args = {})
    {
        std::vector<wxString> argv{m_folder.ProgramFolder() + "Lumbrex"};
        argv.insert(argv.end(), args.begin(), args.end());
        m_process = platform::SpawnProcess(argv);
        ASSERT_TRUE(m_process.IsValid());
    }

    // The program ends by itself, with that exit status (and no signal).
    ::testing::AssertionResult Ends(int status = 0)
    {
        m_checked = true;
        return korvtest::EndsWithStatus(m_process, kTimeoutMs, status);
    }
    // The program is killed (SIGKILL) and ends of it.
    ::testing::AssertionResult EndsKilled()
    {
        m_checked = true;
        if (!m_process.Terminate())
            return ::testing::AssertionFailure() << "no process to kill";
        return korvtest::EndsBySignal(m_process, kTimeoutMs, SIGKILL);
    }
    pid_t Id() const { return m_process.Id(); }
    platform::ProcessHandle& Process() { return m_process; }

private:
    StubServerFolder& m_folder;
    platform::ProcessHandle m_process;
    bool m_checked = false;
};

TEST(LumbrexRun, ABuiltProgramEndsWithItsServerAndStillSendsQuit)
{
    StubServerFolder folder("OK\\r\\n", kEndLeavingInputCaptured);
    LumbrexRun run(folder);
    run.Start();
    ASSERT_TRUE(run.Ends());

    ASSERT_TRUE(WaitForFile(folder.Out("args")));
    const std::vector<std::string> args = folder.Args();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_GE(std::stoi(args[0]), 8080);
    EXPECT_EQ(args[1], folder.Root() + "/Resource/Data");
    EXPECT_EQ(args[2], folder.Root() + "/Resource/Velloc.dll");
    EXPECT_EQ(args[3], "B0Qfuyxp3q4I"); // the shell's own default text
    EXPECT_EQ(ReadFile(folder.Out("cwd")), folder.Root() + "/Resource\n");
    EXPECT_EQ(ReadFile(folder.Out("path")).rfind(folder.Root() + "/Resource/bin:", 0), 0u);
    EXPECT_EQ(ReadFile(folder.Out("phprc")), folder.Root() + "/Resource/bin");

    EXPECT_EQ(folder.WaitForInput(), "Quit\r\n");
}

TEST(LumbrexRun, ATestRunHandsTheServerTheSiteFolderAndNoArchive)
{
    StubServerFolder folder("OK\\r\\n", kEndLeavingInputCaptured);
    mkdir((folder.Root() + "/project").c_str(), 0700);
    const std::string projectFile = folder.Root() + "/project/My Site.phf";
    WriteFile(projectFile, "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<Folder>site</Folder>\r\n</Root>\r\n");
    LumbrexRun run(folder);
    run.Start({"/cfg:" + projectFile, "/Start"});
    ASSERT_TRUE(run.Ends());

    ASSERT_TRUE(WaitForFile(folder.Out("args")));
    const std::vector<std::string> args = folder.Args();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1], folder.Root() + "/project/site");
    EXPECT_EQ(args[2], "");
    EXPECT_EQ(args[3], "B0Qfuyxp3q4I");
    EXPECT_EQ(ReadFile(folder.Out("cwd")), folder.Root() + "/Resource\n");
    EXPECT_EQ(folder.WaitForInput(), "Quit\r\n");
}

TEST(LumbrexRun, ClosingTheWindowTellsTheServerToQuit)
{
    StubServerFolder folder("OK\\r\\n");
    LumbrexRun run(folder);
    run.Start();
    const auto windows = testdisplay::WaitForWindowsOf(run.Id(), kTimeoutMs);
    ASSERT_EQ(windows.size(), 1u);
    testdisplay::CloseWindow(windows.front().id);
    ASSERT_TRUE(run.Ends());
    EXPECT_EQ(folder.WaitForInput(), "Quit\r\n");
}

TEST(LumbrexRun, AServerWithoutOkGivesAnErrorAndStillGetsQuit)
{
    for (const char* answer : {"ok\\r\\n", "O"}) {
        StubServerFolder folder(answer);
        LumbrexRun run(folder);
        run.Start();
        // The only window is the message box, captioned with the program's
        // title; the main window never shows.
        const auto windows = testdisplay::WaitForWindowsOf(run.Id(), kTimeoutMs);
        ASSERT_EQ(windows.size(), 1u) << answer;
        EXPECT_EQ(windows.front().title, "Lumbrex") << answer;
        EXPECT_NE(access(folder.Out("stdin").c_str(), F_OK), 0) << answer;
        testdisplay::CloseWindow(windows.front().id);
        // A start-up that failed ends the program with status 255.
        ASSERT_TRUE(run.Ends(255)) << answer;
        EXPECT_EQ(folder.WaitForInput(), "Quit\r\n") << answer;
    }
}

TEST(LumbrexRun, AKilledShellLeavesItsServerAtEndOfInput)
{
    // The IDE's Project stop kills the shell: no quit command, but the
    // server's input ends, since only the shell held its other end.
    StubServerFolder folder("OK\\r\\n");
    LumbrexRun run(folder);
    run.Start();
    ASSERT_FALSE(testdisplay::WaitForWindowsOf(run.Id(), kTimeoutMs).empty());
    ASSERT_TRUE(run.EndsKilled());
    EXPECT_EQ(folder.WaitForInput(), "");
}

} // namespace
