#include "halvex/PrivateFolder.h"
#include "halvex/HalvexTestSupport.h"

#include "common/ChildRun.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using halvex::CPrivateFolder;
using namespace halvex_test;
using namespace std::chrono_literals;

TEST(PrivateFolder, IsMadeOwnerOnlyUnderTheRuntimeFolder)
{
    CTempFolder runtime;
    CScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
    CPrivateFolder folder;
    folder.Create();
    EXPECT_EQ(folder.Path().rfind(runtime.Path() + "/halvex-", 0), 0u) << folder.Path();
    struct stat st;
    ASSERT_EQ(stat(folder.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    folder.Remove();
    EXPECT_TRUE(ListFolder(runtime.Path()).empty());
}

TEST(PrivateFolder, FallsBackToTheTemporaryFolder)
{
    CTempFolder tmp;
    CScopedEnv tmpdir("TMPDIR", tmp.Path().c_str());
    {
        CScopedEnv xdg("XDG_RUNTIME_DIR", (tmp / "missing").c_str());
        EXPECT_EQ(CPrivateFolder::BaseFolder(), tmp.Path());
    }
    CScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(CPrivateFolder::BaseFolder(), tmp.Path());
}

namespace {

// A folder below root whose path is exactly length bytes long.
std::string FolderOfLength(const CTempFolder& root, const std::string& name, size_t length)
{
    std::string path = root / name;
    path += std::string(length - path.size(), 'x');
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    return path;
}

} // namespace

TEST(PrivateFolder, PassesOverFoldersWhosePathIsTooLongForTheSocketOrHoldsAColon)
{
    // "<base>/halvex-XXXXXX/owner.sock" must fit in a socket address's 108
    // bytes, and open_basedir cannot name a path with a ':'.
    CTempFolder root;
    const std::string fits = FolderOfLength(root, "fits", 82);
    const std::string tooLong = FolderOfLength(root, "long", 83);
    const std::string veryLong = FolderOfLength(root, "very", 90);
    const std::string colon = root / "a:b";
    mkdir(colon.c_str(), 0700);
    struct Case
    {
        std::string runtime, tmp, expected;
    };
    for (const Case& c :
         {Case{fits, root.Path(), fits}, Case{tooLong, root.Path(), root.Path()},
          Case{veryLong, tooLong, "/tmp"}, Case{fits + "/", tooLong, fits + "/"}, Case{colon, fits, fits}}) {
        CScopedEnv xdg("XDG_RUNTIME_DIR", c.runtime.c_str());
        CScopedEnv tmpdir("TMPDIR", c.tmp.c_str());
        EXPECT_EQ(CPrivateFolder::BaseFolder(), c.expected) << c.runtime.size() << " " << c.tmp.size();
        CPrivateFolder folder;
        folder.Create();
        EXPECT_EQ(folder.Path().rfind(c.expected, 0), 0u) << folder.Path();
    }
    EXPECT_EQ(ListFolder(fits), std::vector<std::string>{});
}

TEST(PrivateFolder, RemovalNeverFollowsLinks)
{
    CTempFolder root;
    // Outside: what the links point to, as Resource/Data would be.
    mkdir((root / "data").c_str(), 0755);
    mkdir((root / "data/uploads").c_str(), 0755);
    WriteFile(root / "data/notes.txt", "keep");
    WriteFile(root / "data/uploads/a.txt", "keep too");

    mkdir((root / "private").c_str(), 0700);
    mkdir((root / "private/site").c_str(), 0700);
    mkdir((root / "private/site/locked").c_str(), 0700);
    WriteFile(root / "private/site/locked/x", "x");
    chmod((root / "private/site/locked").c_str(), 0500);
    WriteFile(root / "private/site/index.php", "<?php");
    symlink((root / "data/notes.txt").c_str(), (root / "private/site/notes.txt").c_str());
    symlink((root / "data/uploads").c_str(), (root / "private/site/uploads").c_str());
    symlink((root / "data").c_str(), (root / "private/root-link").c_str());

    EXPECT_TRUE(CPrivateFolder::RemoveTree(root / "private"));
    EXPECT_FALSE(Exists(root / "private"));
    EXPECT_EQ(ReadFile(root / "data/notes.txt"), "keep");
    EXPECT_EQ(ReadFile(root / "data/uploads/a.txt"), "keep too");
}

TEST(PrivateFolder, RemovalDoesNotDependOnTheDepth)
{
    // Far more levels than open descriptors allowed: one descriptor per level
    // would leave the folder behind.
    CTempFolder root;
    std::string deep = root / "private";
    for (int level = 0; level < 1500; ++level) {
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << level;
        if (level % 500 == 0)
            WriteFile(deep + "/f", "x");
        deep += "/d";
    }
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool removed = CPrivateFolder::RemoveTree(root / "private");
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Exists(root / "private"));
}

TEST(PrivateFolder, RemovesOnlyTheFoldersWhoseOwnerIsGone)
{
    CTempFolder runtime;
    CScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
    CTempFolder elsewhere;
    WriteFile(elsewhere / "keep.txt", "keep");

    // Left by a killed run: its lock file is there, nobody holds it.
    mkdir((runtime / "halvex-dead01").c_str(), 0700);
    WriteFile(runtime / "halvex-dead01/owner.lock", "");
    mkdir((runtime / "halvex-dead01/site").c_str(), 0700);
    WriteFile(runtime / "halvex-dead01/site/index.php", "<?php");
    symlink(elsewhere.Path().c_str(), (runtime / "halvex-dead01/site/data").c_str());
    // Left by a run whose removal failed part-way after its lock file had gone.
    mkdir((runtime / "halvex-dead02").c_str(), 0700);
    mkdir((runtime / "halvex-dead02/site").c_str(), 0700);
    WriteFile(runtime / "halvex-dead02/site/index.php", "<?php");
    symlink(elsewhere.Path().c_str(), (runtime / "halvex-dead02/site/data").c_str());
    // A live run's folder, made by the class itself, and two being made (no lock file yet).
    CPrivateFolder live;
    live.Create();
    mkdir((runtime / "halvex-young1").c_str(), 0700);
    WriteFile(runtime / "halvex-young1/.new-lock", "");
    mkdir((runtime / "halvex-young2").c_str(), 0700);
    // Not private folders of ours at all.
    symlink(elsewhere.Path().c_str(), (runtime / "halvex-link01").c_str());
    mkdir((runtime / "other-dead01").c_str(), 0700);
    WriteFile(runtime / "other-dead01/owner.lock", "");
    mkdir((runtime / "halvex-test-dead01").c_str(), 0700);
    WriteFile(runtime / "halvex-test-dead01/index.php", "<?php");

    EXPECT_EQ(CPrivateFolder::RemoveAbandoned(), 2);
    const std::string liveName = live.Path().substr(runtime.Path().size() + 1);
    std::vector<std::string> expected = {"halvex-link01", "halvex-test-dead01", "halvex-young1",
                                         "halvex-young2", "other-dead01",       liveName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(runtime.Path()), expected);
    EXPECT_EQ(ReadFile(elsewhere / "keep.txt"), "keep");
    live.Remove();
    EXPECT_FALSE(Exists(runtime / liveName));
}

TEST(PrivateFolder, AFolderMadeWhileAnotherStartSweepsIsNeverTakenForAnAbandonedOne)
{
    // Programs started together each sweep while the others make their
    // folders: a folder whose lock file got its name in the middle of a look
    // at it is a live one.
    CTempFolder runtime;
    CScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
    std::atomic<bool> stop{false};
    std::atomic<unsigned> sweeps{0};
    std::thread sweeper([&] {
        while (!stop) {
            CPrivateFolder::RemoveAbandoned();
            ++sweeps;
        }
    });
    int taken = 0;
    for (int i = 0; i < 3000 && taken == 0; ++i) {
        CPrivateFolder folder;
        folder.Create();
        // Two more sweeps: the one under way when the folder was made ends,
        // then a whole one looks at it.
        const unsigned seen = sweeps;
        while (sweeps < seen + 2)
            std::this_thread::yield();
        struct stat st;
        if (stat((folder.Path() + '/' + CPrivateFolder::kLockName).c_str(), &st) != 0)
            ++taken;
        folder.Remove();
    }
    stop = true;
    sweeper.join();
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(ListFolder(runtime.Path()).empty());
}

TEST(PrivateFolder, ARemovalThatFailsPartWayKeepsTheLockForTheNextStart)
{
    CTempFolder runtime;
    CScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
    CPrivateFolder folder;
    folder.Create();
    const std::string path = folder.Path();
    mkdir((path + "/site").c_str(), 0700);
    mkdir((path + "/site/inc").c_str(), 0700);
    WriteFile(path + "/site/index.php", "<?php");
    WriteFile(path + "/site/inc/lib.php", "<?php");
    WriteFile(path + "/router.php", "<?php");
    {
        // Enough for the folder itself and the list of its entries, not for
        // the list of a folder below.
        CDescriptorLimit limit(2);
        folder.Remove();
    }
    ASSERT_TRUE(Exists(path + "/site/index.php")) << "the removal did not fail";
    EXPECT_TRUE(Exists(path + "/" + CPrivateFolder::kLockName));
    EXPECT_EQ(CPrivateFolder::RemoveAbandoned(), 1);
    EXPECT_TRUE(ListFolder(runtime.Path()).empty());
}

namespace {

// The start time of a process in clock ticks after boot, as /proc gives it.
std::string StartTime(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field;
}

bool IsRunning(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    return !stat.empty() && stat.find(") Z") == std::string::npos;
}

} // namespace

TEST(PrivateFolder, TheSweepEndsARecordedGroupWithoutItsLeaderOnlyWhenItRunsOurPhp)
{
    // The recorded PHP's leader is gone; its group's id now names either
    // what is left of that PHP, or another program's group that took the id
    // once ours had ended.
    struct Case
    {
        const char* name;
        bool ours;
    };
    for (const Case& c : {Case{"workers of our PHP", true}, Case{"another program's group", false}}) {
        CTempFolder runtime;
        CScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
        const std::string folder = runtime / "halvex-dead04";
        mkdir(folder.c_str(), 0700);
        WriteFile(folder + "/owner.lock", "");
        const std::string failure = korvtest::RunInChild([&]() -> std::string {
            // Ends of orphans come here, so that they can be waited for.
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            int ready[2];
            if (pipe2(ready, O_CLOEXEC) != 0)
                return "pipe failed";
            const pid_t leader = fork();
            if (leader == 0) {
                setpgid(0, 0);
                if (fork() == 0) {
                    const std::string router = folder + "/router.php";
                    if (c.ours)
                        execl("/bin/sh", "sh", "-c", "sleep 30; :", router.c_str(), nullptr);
                    else
                        execl("/bin/sh", "sh", "-c", "sleep 30; :", "sh", nullptr);
                    _exit(127);
                }
                // Once the member runs.
                std::this_thread::sleep_for(200ms);
                close(ready[1]);
                _exit(0);
            }
            close(ready[1]);
            char byte;
            while (read(ready[0], &byte, 1) > 0) {
            }
            siginfo_t info{};
            waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT);
            WriteFile(folder + "/server.pid", std::to_string(leader) + " " + StartTime(leader) + "\n");
            waitpid(leader, nullptr, 0);
            std::vector<pid_t> members;
            for (const std::string& name : ListFolder("/proc"))
                if (name.find_first_not_of("0123456789") == std::string::npos && IsRunning(std::stoi(name)) &&
                    getpgid(std::stoi(name)) == leader)
                    members.push_back(std::stoi(name));
            if (members.size() != 2)
                return std::to_string(members.size()) + " members in the group";

            if (CPrivateFolder::RemoveAbandoned() != 1)
                return "the folder was not removed";
            // A killed process takes a moment to end; one that was not
            // killed must still run a while later.
            const auto deadline = std::chrono::steady_clock::now() + (c.ours ? 3000ms : 300ms);
            while (std::chrono::steady_clock::now() < deadline &&
                   !(c.ours && std::none_of(members.begin(), members.end(), IsRunning)))
                std::this_thread::sleep_for(10ms);
            std::string result;
            for (pid_t member : members)
                if (IsRunning(member) == c.ours)
                    result += std::to_string(member) + (c.ours ? " runs on; " : " was ended; ");
            kill(-leader, SIGKILL);
            while (waitpid(-1, nullptr, 0) > 0) {
            }
            return result;
        });
        EXPECT_EQ(failure, "") << c.name;
    }
}
