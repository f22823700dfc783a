/*
 * Tests WriteFileAtomically against real files in a per-test temporary folder; it returns 0 on
 * success and an errno value on failure. The tests cover the mode a new file gets from the umask,
 * a replaced file keeping its own mode, link chains that end in another folder, targets it
 * refuses, and the file size limit, a full disk and a read-only file system. In the limit cases
 * the old file must stay whole. After each write, Names checks that no temporary file is left
 * beside the target. Process-wide state is always put back: umask straight after use, and the size
 * limit lives only in a forked child.
 */
#include "platform/AtomicFile.h"

#include "common/OtherUser.h"
#include "common/PartWrittenCopies.h"
#include "common/SmallFileSystem.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::WriteFileAtomically;

namespace {

// Reads the whole file as binary; a file that cannot be opened gives an empty string, because the
// stream buffer yields end-of-file at once.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so shorter text fully replaces longer old content.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every entry name except "." and ".."; a folder that cannot be opened gives an empty set.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// Only the permission bits, including setuid, setgid and sticky; if stat fails the zeroed struct
// makes this 0.
mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// gtest builds a new fixture object for each test, so each test gets its own m_folder.
class AtomicFile : public ::testing::Test
{
protected:
    korvtest::TempFolder m_folder;
};

TEST_F(AtomicFile, NewFileTakesTheUmask)
{
    // Mask arithmetic for the expected mode: for example 0666 & ~027 = 0640, which takes away
    // group write and all bits for others.
    const mode_t old = umask(027);
    const int result = WriteFileAtomically(m_folder / "new.phf", "text");
    umask(old);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Read(m_folder / "new.phf"), "text");
    EXPECT_EQ(ModeOf(m_folder / "new.phf"), mode_t(0640));
    EXPECT_EQ(Names(m_folder.Path()), std::set<std::string>{"new.phf"});
}

TEST_F(AtomicFile, ReplacingKeepsTheModeOfTheFile)
{
    // The old text is longer than the new one, so any leftover tail would show up in Read.
    Write(m_folder / "p.phf", "a much longer old content than the new one");
    // 0604 is not a mode any usual umask gives, so finding it afterwards shows the old file's mode
    // was carried over.
    chmod((m_folder / "p.phf").c_str(), 0604);
    ASSERT_EQ(WriteFileAtomically(m_folder / "p.phf", "new"), 0);
    EXPECT_EQ(Read(m_folder / "p.phf"), "new");
    EXPECT_EQ(ModeOf(m_folder / "p.phf"), mode_t(0604));
    EXPECT_EQ(Names(m_folder.Path()), std::set<std::string>{"p.phf"});
}

TEST_F(AtomicFile, EmptyDataMakesAnEmptyFile)
{
    Write(m_folder / "p.phf", "old");
    ASSERT_EQ(WriteFileAtomically(m_folder / "p.phf", "", 0), 0);
    EXPECT_EQ(Read(m_folder / "p.phf"), "");
}

// A chain of links (one relative, one absolute) ends in another folder; the
// links stay links, and the temporary file lived beside the final target.
TEST_F(AtomicFile, SavingThroughLinksReplacesTheFinalTarget)
{
    mkdir((m_folder / "real").c_str(), 0755);
    mkdir((m_folder / "links").c_str(), 0755);
    Write(m_folder / "real/p.phf", "old");
    chmod((m_folder / "real/p.phf").c_str(), 0600);
    ASSERT_EQ(symlink("../real/p.phf", (m_folder / "links/first").c_str()), 0);
    ASSERT_EQ(symlink((m_folder / "links/first").c_str(), (m_folder / "links/second").c_str()), 0);

    ASSERT_EQ(WriteFileAtomically(m_folder / "links/second", "new"), 0);

    struct stat st
    {
    };
    // lstat inspects the link itself, so this proves the save did not replace the link with a
    // regular file.
    ASSERT_EQ(lstat((m_folder / "links/second").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((m_folder / "links/first").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read(m_folder / "real/p.phf"), "new");
    EXPECT_EQ(ModeOf(m_folder / "real/p.phf"), mode_t(0600));
    // Only the target is in its folder: the temporary file was made there and renamed over it,
    // with nothing left behind.
    EXPECT_EQ(Names(m_folder / "real"), std::set<std::string>{"p.phf"});
    EXPECT_EQ(Names(m_folder / "links"), (std::set<std::string>{"first", "second"}));
}

TEST_F(AtomicFile, DanglingLinkCreatesItsTarget)
{
    // The relative target resolves inside m_folder, where the file does not exist yet.
    ASSERT_EQ(symlink("target.phf", (m_folder / "link").c_str()), 0);
    ASSERT_EQ(WriteFileAtomically(m_folder / "link", "new"), 0);
    struct stat st
    {
    };
    ASSERT_EQ(lstat((m_folder / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read(m_folder / "target.phf"), "new");
}

TEST_F(AtomicFile, RefusedTargetsAreLeftAlone)
{
    mkdir((m_folder / "folder").c_str(), 0755);
    Write(m_folder / "readonly", "old");
    chmod((m_folder / "readonly").c_str(), 0444);
    // A link named "loop" that points to itself, so resolving it can only end in ELOOP.
    ASSERT_EQ(symlink("loop", (m_folder / "loop").c_str()), 0);
    struct Case
    {
        std::string path;
        int error;
    } cases[] = {
        {m_folder / "folder", EISDIR},
        {m_folder / "readonly", EACCES},
        {m_folder / "missing/p.phf", ENOENT},
        {m_folder / "loop", ELOOP},
        {"", ENOENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteFileAtomically(c.path, "new"), c.error) << c.path;
    EXPECT_EQ(Read(m_folder / "readonly"), "old");
    // None of the refused writes created anything, not even a temporary file.
    EXPECT_EQ(Names(m_folder.Path()), (std::set<std::string>{"folder", "readonly", "loop"}));
}

// A write that runs into the file size limit fails with EFBIG and leaves the
// old file and nothing else. Run in a child so the limit stays there.
TEST_F(AtomicFile, FileSizeLimitLeavesTheOldFile)
{
    Write(m_folder / "p.phf", "old");
    const std::string path = m_folder / "p.phf";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write over the limit fails with EFBIG instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit of 4096 bytes; the 10000-byte text below must cross it.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(10000, 'x');
        // _exit passes the error code out as the exit status and skips the parent's exit handlers
        // in the child.
        _exit(WriteFileAtomically(path, big));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(m_folder.Path()), std::set<std::string>{"p.phf"});
}

// The copy being written shows nobody but its owner what it holds, whatever
// mode the file it replaces has or a new file will get; once written, the
// file has that mode.
TEST_F(AtomicFile, ACopyBeingWrittenIsReadableByItsOwnerAlone)
{
    struct Case
    {
        const char* name;
        mode_t existing; // 0: no file yet
        mode_t expected;
    };
    const Case cases[] = {
        {"config.php", 0600, 0600},
        {"index.php", 0644, 0644},
        {"shared.php", 0666, 0666},
        {"new.php", 0, 0644},
    };
    // umask 022 is what gives the new file 0644 below.
    const mode_t oldMask = umask(022);
    const std::string data(64 * 1024, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder / c.name;
        if (c.existing) {
            Write(path, "old");
            chmod(path.c_str(), c.existing);
        }
        std::vector<mode_t> seen;
        {
            // The test needs this write to fail with EFBIG and the watcher to report exactly one
            // copy seen mid-write; the watcher is gone before the real write below.
            korvtest::PartWrittenCopies watch(m_folder.Path(), 4096);
            EXPECT_EQ(WriteFileAtomically(path, data), EFBIG);
            seen = watch.Modes();
        }
        ASSERT_EQ(seen.size(), 1u);
        // No group or other bits, whatever mode the case ends with.
        EXPECT_EQ(seen[0] & 077, 0u) << std::oct << seen[0];

        ASSERT_EQ(WriteFileAtomically(path, data), 0);
        EXPECT_EQ(ModeOf(path), c.expected);
        // Removed so each case starts without a file of its own.
        unlink(path.c_str());
    }
    umask(oldMask);
}

// A full disk: the old file survives whole and no temporary file remains,
// whether the data or the new name itself does not fit.
TEST_F(AtomicFile, FullDiskLeavesTheOldFile)
{
    mkdir((m_folder / "mnt").c_str(), 0755);
    const std::string mnt = m_folder / "mnt";
    // The 256 KiB text cannot fit on the 64 KiB file system. The lambda returns an empty string
    // when every check passes, or a message; kNoSmallFileSystem means such a file system could not
    // be had, and the test is then skipped.
    const std::string result = korvtest::RunOnSmallFileSystem(mnt, 64 * 1024, [&]() -> std::string {
        Write(mnt + "/p.phf", "old");
        const std::string big(256 * 1024, 'x');
        const int error = WriteFileAtomically(mnt + "/p.phf", big);
        if (error != ENOSPC)
            return "expected ENOSPC, got " + std::to_string(error);
        if (Read(mnt + "/p.phf") != "old")
            return "the old file changed";
        if (Names(mnt) != std::set<std::string>{"p.phf"})
            return "something was left beside the file";
        // The same save that fits succeeds.
        if (WriteFileAtomically(mnt + "/p.phf", std::string(1000, 'y')) != 0 ||
            Read(mnt + "/p.phf") != std::string(1000, 'y'))
            return "a save that fits failed";
        return "";
    });
    if (result == korvtest::kNoSmallFileSystem)
        GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

// A writable project file in a folder that its user may not write (so no
// temporary file can be made beside it) is saved in place, as another user
// would see it; a new file there is refused with the system's reason.
TEST_F(AtomicFile, AWritableFileInAFolderThatTakesNoNewNameIsSavedInPlace)
{
    // Others need search permission on m_folder to reach "locked" once root is dropped.
    chmod(m_folder.Path().c_str(), 0755);
    const std::string locked = m_folder / "locked";
    mkdir(locked.c_str(), 0755);
    Write(locked + "/p.phf", "the old project text, longer than the new one");
    Write(locked + "/grows.phf", "old");
    chmod((locked + "/p.phf").c_str(), 0666);
    chmod((locked + "/grows.phf").c_str(), 0666);
    // Dropping the folder's write bit stops any new name being made in it, while both 0666 files
    // stay writable.
    chmod(locked.c_str(), 0555);
    const std::string result = korvtest::RunWithoutRoot([&]() -> std::string {
        // Without this check a writable folder would let the normal rename path pass, and the
        // in-place path would go untested.
        if (access(locked.c_str(), W_OK) == 0)
            return "the folder is writable for this user";
        for (const std::string name : {"p.phf", "grows.phf"}) {
            // p.phf gets shorter text and grows.phf 100000 bytes, so the in-place save must both
            // truncate and grow.
            const std::string text = name == "p.phf" ? "new" : std::string(100000, 'g');
            if (const int error = WriteFileAtomically(locked + "/" + name, text))
                return name + ": " + std::strerror(error);
            if (Read(locked + "/" + name) != text)
                return name + " does not hold the new text";
        }
        if (Names(locked) != std::set<std::string>{"p.phf", "grows.phf"})
            return "something was left beside the files";
        const int error = WriteFileAtomically(locked + "/new.phf", "x");
        if (error != EACCES)
            return std::string("a new file: expected EACCES, got ") + std::strerror(error);
        return "";
    });
    // Gives the folder its write bit back once the child work is done.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(result, "");
    // An in-place save keeps the file's own 0666 mode.
    EXPECT_EQ(ModeOf(locked + "/p.phf"), 0666u);
}

// A file on a read-only file system is reported as such, not as a file
// without permission.
TEST_F(AtomicFile, AReadOnlyFileSystemIsReportedAsSuch)
{
    mkdir((m_folder / "mnt").c_str(), 0755);
    const std::string mnt = m_folder / "mnt";
    const std::string result = korvtest::RunOnSmallFileSystem(mnt, 64 * 1024, [&]() -> std::string {
        Write(mnt + "/p.phf", "old");
        chmod((mnt + "/p.phf").c_str(), 0666);
        // If the remount fails, the sentinel makes the test skip rather than fail.
        if (mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
            return korvtest::kNoSmallFileSystem;
        const int error = WriteFileAtomically(mnt + "/p.phf", "new");
        if (error != EROFS)
            return std::string("expected EROFS, got ") + std::strerror(error);
        return Read(mnt + "/p.phf") == "old" ? "" : "the old file changed";
    });
    if (result == korvtest::kNoSmallFileSystem)
        GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

} // namespace
