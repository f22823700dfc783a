/*
 * Tests for the CSwitchObject launcher. Start turns an argument line into a child process, and a
 * controller (m_pControl) keeps that process's id, handle and monitor thread. When the child ends
 * by itself, the monitor posts WM_CHILD_PROCESS_ENDED through the CSwitchUi seam, and
 * FilterMessage turns that message into Stop. UiRecorder plays the owner's UI thread. Each wait in
 * the file is bounded by kBoundMs, so a broken launcher fails a test instead of hanging it. The
 * cases cover a child that ends by itself, quoting of paths, three ways of stopping a running
 * child, programs that cannot start, and a browser started for a web address.
 */
#include <gtest/gtest.h>

#include "project/ControlIExplore.h"
#include "project/SwitchObject.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/ResourceFixture.h"
#include "common/ScopedEnv.h"

namespace {

using korvtest::ScopedEnv;
using korvtest::TempFolder;

using platform::ProcessHandle;
using platform::WaitResult;

// The bound for every wait in this file, 10 seconds: long enough for a loaded machine, short
// enough that a hang shows as a failure.
constexpr int kBoundMs = 10000;

// Stands in for the owner's UI: records what the launcher posts and how often
// it raises the owner window.
class UiRecorder
{
public:
    // The callbacks capture this, so the recorder must outlive the launcher. Each test declares
    // the recorder first, so it is destroyed after the launcher and its monitor thread.
    CSwitchUi Ui()
    {
        CSwitchUi ui;
        // The monitor thread may call this off the test thread, so the vector is guarded, and the
        // notify wakes a WaitForMessage that is blocked.
        ui.postToUiThread = [this](unsigned message) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_messages.push_back(message);
            m_changed.notify_all();
        };
        // The launcher calls this when a start fails: the failure cases expect the owner once, and
        // the successful ones expect nothing. Returning true reports that the window was raised.
        ui.bringToFront = [this](wxWindow* owner) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_raised.push_back(owner);
            return true;
        };
        return ui;
    }
    std::vector<unsigned> Messages()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }
    std::vector<wxWindow*> Raised()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_raised;
    }
    // The predicate makes the wait return at once for a message posted before the call, and it
    // ignores spurious wakeups. The result is false only if no message came within kBoundMs.
    bool WaitForMessage()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kBoundMs),
                                  [this] { return !m_messages.empty(); });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<unsigned> m_messages;
    std::vector<wxWindow*> m_raised;
};

// A program's override of Stop, counted.
class CCountingSwitch : public CSwitchObject
{
public:
    using CSwitchObject::CSwitchObject;
    // Counts each call, then runs the base Stop, so a test can see that FilterMessage reaches Stop
    // through the virtual call.
    bool Stop() override
    {
        ++m_nStops;
        return CSwitchObject::Stop();
    }
    int m_nStops = 0;
};

// An owner window that only the seam sees: the launcher never touches it.
wxWindow* FakeOwner()
{
    // The static gives a stable, non-null address that is never dereferenced, only passed through
    // and compared with what bringToFront recorded.
    static int marker;
    return reinterpret_cast<wxWindow*>(&marker);
}

// Polls every 5 ms until the condition holds and returns false once kBoundMs has passed. A
// condition that becomes true after 40 ms is checked about eight times.
template <typename Condition> bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Wait with a zero timeout never blocks. TimedOut means the process has not ended yet.
bool IsRunning(ProcessHandle& process)
{
    return process.Wait(0) == WaitResult::TimedOut;
}

// Resolves symbolic links, so a path reached through a link compares equal to its target. A path
// that cannot be resolved gives an empty string.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

// Lines come without their line ends. A file that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The "stay" argument keeps the helper child running until it is ended; the tests use such a
// process as a same-image relative that must end, or must survive.
ProcessHandle StartStaying(const std::string& program)
{
    return platform::SpawnProcess({wxString(program), "stay"});
}

TEST(Launcher, ChildThatEndsByItselfIsReportedOnceAndLeavesNothingToEnd)
{
    TempFolder temp;
    // A blank in the folder and in the program name checks that the program path reaches the
    // system as one word.
    const std::string folder = temp.Path() + "/with blank";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string program = folder + "/launcher child";
    // The launcher runs a link to the helper, yet records the resolved image (checked below). That
    // is what makes sameImage, started from the real path, a relative of the child.
    ASSERT_EQ(symlink(KORV_LAUNCHER_CHILD, program.c_str()), 0);
    ProcessHandle sameImage = StartStaying(KORV_LAUNCHER_CHILD);
    ASSERT_TRUE(sameImage.IsValid());

    UiRecorder ui;
    CCountingSwitch launcher(ui.Ui());
    launcher.m_strProgramPath = program;
    const std::string record = temp.Path() + "/out file";
    // Quoted words keep their blanks, and "" gives an empty argument. The record below shows
    // argv[0] as the link path given, followed by the five arguments in order.
    ASSERT_TRUE(launcher.Start(nullptr, "record \"" + record + "\" \"two words\" \"\" plain"));
    EXPECT_FALSE(launcher.m_bStopped);
    ASSERT_NE(launcher.m_pControl, nullptr);
    EXPECT_EQ(launcher.m_pControl->m_strImagePath, RealPath(KORV_LAUNCHER_CHILD));

    // With "record", the child writes its arguments and ends, so the monitor posts its message.
    ASSERT_TRUE(ui.WaitForMessage());
    EXPECT_EQ(ReadLines(record),
              (std::vector<std::string>{program, "record", record, "two words", "", "plain"}));
    // After it has posted, the monitor thread clears itself, the process id becomes 0 and the
    // handle is closed. Nothing of the ended child is left for Stop to end.
    ASSERT_TRUE(WaitUntil([&] { return launcher.m_pControl->m_pMonitorThread == nullptr; }));
    EXPECT_EQ(ui.Messages(), std::vector<unsigned>{WM_CHILD_PROCESS_ENDED});
    EXPECT_EQ(launcher.m_pControl->m_dwProcessId, 0);
    EXPECT_FALSE(launcher.m_pControl->m_hProcess.IsValid());
    // A start that succeeded never raises the owner.
    EXPECT_TRUE(ui.Raised().empty());

    // The owner's handling of the message: stop, as korvane's frame does.
    EXPECT_TRUE(launcher.FilterMessage(WM_CHILD_PROCESS_ENDED));
    // The owner's handling: the message is taken, Stop runs exactly once and the controller is
    // released.
    EXPECT_EQ(launcher.m_nStops, 1);
    EXPECT_TRUE(launcher.m_bStopped);
    EXPECT_EQ(launcher.m_pControl, nullptr);
    // A Stop after the child ended must not end other processes of the same image.
    EXPECT_TRUE(IsRunning(sameImage)) << "a child that ended leaves its relatives alone";
    EXPECT_EQ(ui.Messages().size(), 1u);

    // The sibling is ended here so that no process outlives the test.
    sameImage.Terminate();
    EXPECT_EQ(sameImage.Wait(kBoundMs), WaitResult::Ended);
}

TEST(Launcher, QuotesAndBackslashesInThePathsArriveUnchanged)
{
    // korvane's test run: lumbrex in a folder, and a project file, whose
    // names hold what this file system allows, quotes included.
    TempFolder temp;
    // Quotes and a trailing backslash in the folder name; this file system allows both.
    const std::string folder = temp.Path() + "/My \"Best\" IDE \\";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string program = folder + "/launcher child";
    ASSERT_EQ(symlink(KORV_LAUNCHER_CHILD, program.c_str()), 0);
    const std::string record = temp.Path() + "/record";
    // The project path mixes quotes and backslashes. QuoteArgument must quote it so that Start
    // splits it back into exactly one argument, byte for byte.
    const std::string project = "/home/u/My \"Best\" Site\\/p \"\\\".phf\\";

    UiRecorder ui;
    CCountingSwitch launcher(ui.Ui());
    launcher.m_strProgramPath = program;
    // The program and the record path also pass through QuoteArgument, as a caller builds the
    // line.
    ASSERT_TRUE(launcher.Start(nullptr, "record " + platform::QuoteArgument(record) +
                                            " /cfg:" + platform::QuoteArgument(project) + " /Start"));
    ASSERT_TRUE(ui.WaitForMessage());
    EXPECT_EQ(ReadLines(record),
              (std::vector<std::string>{program, "record", record, "/cfg:" + project, "/Start"}));
}

// Each way of giving up a running child must end the child and every process of the same image,
// leave other programs running and post no message.
TEST(Launcher, StoppingARunningChildEndsItAndItsSameImageSiblingsOnly)
{
    enum class Way { Stop, DestroyOwner, StartAgain };
    for (Way way : {Way::Stop, Way::DestroyOwner, Way::StartAgain}) {
        SCOPED_TRACE(int(way));
        // A sibling of the same image that is expected to end together with the child.
        ProcessHandle sameImage = StartStaying(KORV_LAUNCHER_CHILD);
        // A process of another image that must still be running afterwards.
        ProcessHandle otherImage = platform::SpawnProcess({"sleep", "120"});
        ASSERT_TRUE(sameImage.IsValid());
        ASSERT_TRUE(otherImage.IsValid());

        UiRecorder ui;
        auto launcher = std::make_unique<CSwitchObject>(ui.Ui());
        launcher->m_strProgramPath = KORV_LAUNCHER_CHILD;
        ASSERT_TRUE(launcher->Start(nullptr, "stay"));
        // Opened by id, so the child can be waited for after the launcher drops its controller.
        ProcessHandle child = ProcessHandle::Open(launcher->m_pControl->m_dwProcessId);
        ASSERT_TRUE(child.IsValid());
        EXPECT_NE(launcher->m_pControl->m_pMonitorThread, nullptr);

        switch (way) {
        case Way::Stop:
            EXPECT_TRUE(launcher->Stop());
            EXPECT_EQ(launcher->m_pControl, nullptr);
            break;
        case Way::DestroyOwner:
            launcher.reset();
            break;
        case Way::StartAgain:
            // A start that finds a controller left ends it before starting anew.
            ASSERT_TRUE(launcher->Start(nullptr, "stay"));
            // The new child has a new id. The old one is checked below to have ended.
            EXPECT_NE(launcher->m_pControl->m_dwProcessId, child.Id());
            break;
        }
        EXPECT_EQ(child.Wait(kBoundMs), WaitResult::Ended);
        EXPECT_EQ(sameImage.Wait(kBoundMs), WaitResult::Ended);
        EXPECT_TRUE(IsRunning(otherImage));
        // An end the owner asked for is not reported: no WM_CHILD_PROCESS_ENDED is posted in any
        // of the three ways.
        EXPECT_TRUE(ui.Messages().empty());

        // Only StartAgain leaves a controller. Destroying the launcher must end its second child
        // as well.
        if (launcher && launcher->m_pControl) {
            // The second child of StartAgain ends with its owner.
            ProcessHandle second = ProcessHandle::Open(launcher->m_pControl->m_dwProcessId);
            launcher.reset();
            EXPECT_EQ(second.Wait(kBoundMs), WaitResult::Ended);
        }
        // otherImage would otherwise sleep on for two minutes.
        otherImage.Terminate();
        EXPECT_EQ(otherImage.Wait(kBoundMs), WaitResult::Ended);
    }
}

// A program that does not exist and a file without execute permission both fail to start.
TEST(Launcher, ProgramThatCannotStartLeavesAControllerWithoutProcess)
{
    TempFolder temp;
    const std::string notExecutable = temp.Path() + "/plain file";
    std::ofstream(notExecutable) << "text";
    for (const std::string& program : {temp.Path() + "/no such program", notExecutable}) {
        UiRecorder ui;
        CSwitchObject launcher(ui.Ui());
        launcher.m_strProgramPath = program;
        // The failed start still leaves a controller, but with id 0, no handle and no monitor. The
        // owner is raised once and nothing is posted.
        EXPECT_FALSE(launcher.Start(FakeOwner(), "/Start")) << program;
        ASSERT_NE(launcher.m_pControl, nullptr);
        EXPECT_EQ(launcher.m_pControl->m_dwProcessId, 0);
        EXPECT_FALSE(launcher.m_pControl->m_hProcess.IsValid());
        EXPECT_EQ(launcher.m_pControl->m_pMonitorThread, nullptr);
        EXPECT_FALSE(launcher.m_bStopped);
        EXPECT_EQ(ui.Raised(), std::vector<wxWindow*>{FakeOwner()});
        EXPECT_TRUE(ui.Messages().empty());
    }
}

TEST(Launcher, BrowserCountsAsStartedOnlyWhenItStaysOpen)
{
    TempFolder temp;
    const std::string log = temp.Path() + "/url";
    // The helper browsers are given this log path through the environment, and the address they
    // received is read back from the file.
    ScopedEnv logEnv("KORV_BROWSER_LOG", log);
    const wxString url = "http://127.0.0.1:8080/index.php?a=1&b=two words";
    // What the browser gets: one argument, the blank escaped (xdg-open would
    // split the address at it).
    const std::string given = "http://127.0.0.1:8080/index.php?a=1&b=two%20words";

    {
        // A browser that ends at once counts as a failed start: false, no process id and the owner
        // raised.
        ScopedEnv browser("BROWSER", KORV_LAUNCHER_HELPERS "/browser-exits");
        UiRecorder ui;
        CSwitchObject launcher(ui.Ui());
        EXPECT_FALSE(launcher.Start(FakeOwner(), url));
        ASSERT_NE(launcher.m_pControl, nullptr);
        EXPECT_EQ(launcher.m_pControl->m_dwProcessId, 0);
        EXPECT_EQ(launcher.m_pControl->m_pMonitorThread, nullptr);
        EXPECT_EQ(ui.Raised(), std::vector<wxWindow*>{FakeOwner()});
    }
    {
        // A browser that keeps running is a started child and is watched like any other.
        ScopedEnv browser("BROWSER", KORV_LAUNCHER_HELPERS "/browser-stays");
        UiRecorder ui;
        CSwitchObject launcher(ui.Ui());
        ASSERT_TRUE(launcher.Start(FakeOwner(), url));
        EXPECT_TRUE(ui.Raised().empty());
        // The browser writes its log on its own time, so the test polls for the file.
        ASSERT_TRUE(WaitUntil([&] { return access(log.c_str(), F_OK) == 0; }));
        EXPECT_EQ(ReadLines(log), std::vector<std::string>{given});

        // The user closes the browser: the launcher reports it.
        ProcessHandle browserProcess = ProcessHandle::Open(launcher.m_pControl->m_dwProcessId);
        // Ending the browser from outside stands in for the user closing it, and the monitor
        // reports it as a child that ended.
        ASSERT_TRUE(browserProcess.Terminate());
        ASSERT_TRUE(ui.WaitForMessage());
        EXPECT_TRUE(launcher.FilterMessage(WM_CHILD_PROCESS_ENDED));
        EXPECT_EQ(launcher.m_pControl, nullptr);
        EXPECT_EQ(ui.Messages(), std::vector<unsigned>{WM_CHILD_PROCESS_ENDED});
    }
}

// Only WM_CHILD_PROCESS_ENDED is taken. The message just below it and 0 pass through without
// calling Stop.
TEST(Launcher, FilterMessageTakesOnlyTheChildsEnd)
{
    struct Case
    {
        unsigned message;
        bool taken;
    };
    for (const Case& c :
         {Case{WM_CHILD_PROCESS_ENDED, true}, Case{WM_CHILD_PROCESS_ENDED - 1, false}, Case{0, false}}) {
        // Built without a UI and never started, so this checks FilterMessage alone. It calls Stop
        // for the taken message even when no child exists.
        CCountingSwitch launcher;
        EXPECT_EQ(launcher.FilterMessage(c.message), c.taken) << c.message;
        EXPECT_EQ(launcher.m_nStops, c.taken ? 1 : 0) << c.message;
    }
}

} // namespace
