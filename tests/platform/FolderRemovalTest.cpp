#include "platform/FolderRemoval.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/OtherUser.h"
#include "common/TempFolder.h"
#include "platform/FileDescriptor.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Every entry below the folder, links not followed, "/" after a folder.
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        names.insert(fs::relative(it->path(), folder).string() +
                     (it->is_directory() && !it->is_symlink() ? "/" : ""));
    return names;
}

// Removes the entries of the folder at path, keeping keep.
bool RemoveEntries(const std::string& path, const std::string& keep, platform::RemovalFailure& failure)
{
    const platform::FileDescriptor folder(platform::OpenFolderAt(AT_FDCWD, path));
    EXPECT_GE(folder.Get(), 0) << path;
    return platform::RemoveFolderEntries(folder.Get(), keep, failure);
}

} // namespace

// Links at every depth go as links; what they lead to stays whole.
TEST(FolderRemovalTest, DeletesTheTreeButNeverFollowsALink)
{
    korvtest::TempFolder tmp;
    Write(tmp / "keep/precious.txt", "mine");
    Write(tmp / "keep/sub/deep.txt", "deep");
    Write(tmp / "out/a.txt", "a");
    Write(tmp / "out/.hidden", "h");
    Write(tmp / "out/sub/deeper/b.txt", "b");
    fs::create_directories(tmp / "out/empty");
    fs::create_directory_symlink(tmp / "keep", tmp / "out/linkToKeep");
    fs::create_directory_symlink(tmp / "keep/sub", tmp / "out/sub/deeper/linkToSub");
    fs::create_symlink(tmp / "keep/precious.txt", tmp / "out/sub/fileLink");
    fs::create_directory_symlink("..", tmp / "out/sub/loop");
    const auto kept = Entries(tmp / "keep");

    platform::RemovalFailure failure;
    EXPECT_TRUE(RemoveEntries(tmp / "out", "", failure)) << failure.path;

    EXPECT_TRUE(fs::is_empty(tmp / "out"));
    EXPECT_EQ(Entries(tmp / "keep"), kept);
    std::ifstream in(tmp / "keep/precious.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

// The kept entry stays with the folders that lead to it; all else goes.
TEST(FolderRemovalTest, KeepsTheNamedEntryAndTheFoldersAboveIt)
{
    korvtest::TempFolder tmp;
    Write(tmp / "out/Resource/BuildOutput.txt", "marker");
    Write(tmp / "out/Resource/Velloc.dll", "zip");
    Write(tmp / "out/Resource/Data/x.txt", "x");
    Write(tmp / "out/Shop", "program");
    platform::RemovalFailure failure;
    EXPECT_TRUE(RemoveEntries(tmp / "out", "Resource/BuildOutput.txt", failure));
    EXPECT_EQ(Entries(tmp / "out"), (std::set<std::string>{"Resource/", "Resource/BuildOutput.txt"}));
}

// As a user that permissions bind: a folder of that user's own that a
// program made read-only is emptied and deleted, and a read-only folder
// reached through a link keeps its mode; an entry in another user's folder
// stays, with the folders above it, and is named with the reason and that
// folder's owner; the removal still deletes everything else.
TEST(FolderRemovalTest, EmptiesReadOnlyFoldersOfItsOwnUserAndNamesWhatStays)
{
    korvtest::TempFolder tmp;
    chmod(tmp.Path().c_str(), 0777);
    fs::create_directories(tmp / "out");
    chmod((tmp / "out").c_str(), 0777);
    // Another user's folder inside (root's, as the removal runs as nobody).
    Write(tmp / "out/theirs/stays.txt", "s");
    chmod((tmp / "out/theirs").c_str(), 0755);
    const bool asOtherUser = geteuid() == 0;
    const std::string outcome = korvtest::RunWithoutRoot([&]() -> std::string {
        Write(tmp / "out/readonly/deep/goes.txt", "g");
        Write(tmp / "out/readonly/goes.txt", "g");
        Write(tmp / "out/other/goes.txt", "g");
        Write(tmp / "out/goes.txt", "g");
        Write(tmp / "elsewhere/kept.txt", "k");
        fs::create_directory_symlink(tmp / "elsewhere", tmp / "out/readonly/link");
        for (const char* folder : {"out/readonly/deep", "out/readonly", "elsewhere"})
            chmod((tmp / folder).c_str(), folder[0] == 'e' ? 0555 : 0500);
        platform::RemovalFailure failure;
        const bool whole = RemoveEntries(tmp / "out", "", failure);
        struct stat st;
        if (stat((tmp / "elsewhere").c_str(), &st) != 0 || (st.st_mode & 0777) != 0555)
            return "the folder behind the link changed its mode";
        if (!fs::exists(tmp / "elsewhere/kept.txt"))
            return "deleted through the link";
        if (!asOtherUser)
            return whole ? "" : "failure: " + failure.path;
        if (whole)
            return "reported whole";
        if (failure.path != "theirs/stays.txt" || failure.error != EACCES)
            return "failure: " + failure.path + " " + std::to_string(failure.error);
        if (!failure.otherUser || failure.folder != "theirs" || failure.owner != 0)
            return "the folder in the way: " + failure.folder + " of " + std::to_string(failure.owner);
        if (Entries(tmp / "out") != std::set<std::string>{"theirs/", "theirs/stays.txt"})
            return "left the wrong entries";
        return "";
    });
    EXPECT_EQ(outcome, "");
    struct stat st;
    if (asOtherUser && stat((tmp / "out/theirs").c_str(), &st) == 0) {
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "another user's folder changed its mode";
    }
}
