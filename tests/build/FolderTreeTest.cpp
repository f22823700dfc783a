#include "build/FolderTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include "BuildTestSupport.h"
#include "build/BuildTexts.h"
#include "korvane_ids.h"

using buildtest::Exists;
using buildtest::ReadFile;
using buildtest::Snapshot;
using buildtest::TempFolder;
using buildtest::WriteFile;

TEST(CopyFolderTreeTest, CopiesTreeWithEmptyFoldersAndModes)
{
    TempFolder tmp;
    WriteFile(tmp / "src/php", "#!/bin/sh\n");
    ASSERT_EQ(chmod((tmp / "src/php").c_str(), 0755), 0);
    WriteFile(tmp / "src/php.ini", "ini");
    WriteFile(tmp / "src/ext/a.so", "so");
    ASSERT_EQ(mkdir((tmp / "src/empty").c_str(), 0755), 0);

    CopyFolderTree(tmp / "src", tmp / "new/target");

    EXPECT_EQ(Snapshot(tmp / "new/target"), Snapshot(tmp / "src"));
    EXPECT_EQ(access((tmp / "new/target/php").c_str(), X_OK), 0);
}

TEST(CopyFolderTreeTest, NeverReplacesAFileThatIsThere)
{
    TempFolder tmp;
    WriteFile(tmp / "src/php.ini", "new");
    WriteFile(tmp / "src/sub/x.txt", "new x");
    WriteFile(tmp / "dst/php.ini", "edited by the user");

    CopyFolderTree(tmp / "src", tmp / "dst");

    EXPECT_EQ(ReadFile(tmp / "dst/php.ini"), "edited by the user");
    EXPECT_EQ(ReadFile(tmp / "dst/sub/x.txt"), "new x");
}

// A link to a folder (an extension folder kept elsewhere) is copied as the
// folder it leads to; special files and dangling links are passed over.
TEST(CopyFolderTreeTest, FollowsFolderLinksAndSkipsSpecialFiles)
{
    TempFolder tmp;
    WriteFile(tmp / "src/real.txt", "r");
    WriteFile(tmp / "elsewhere/ext/x.so", "so");
    ASSERT_EQ(symlink("real.txt", (tmp / "src/fileLink").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "elsewhere/ext").c_str(), (tmp / "src/ext").c_str()), 0);
    ASSERT_EQ(symlink("missing", (tmp / "src/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((tmp / "src/pipe").c_str(), 0600), 0);

    wxString failure;
    EXPECT_TRUE(CopyFolderTree(tmp / "src", tmp / "dst", &failure)) << failure;

    EXPECT_EQ(Snapshot(tmp / "dst"),
              (std::map<std::string, std::string>{
                  {"real.txt", "r"}, {"fileLink", "r"}, {"ext/", ""}, {"ext/x.so", "so"}}));
    struct stat st;
    ASSERT_EQ(lstat((tmp / "dst/ext").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A link that leads back to a folder it lies in would copy without end:
// the copy fails, naming the link and the folder, and copies the rest.
TEST(CopyFolderTreeTest, ALinkBackToAFolderAboveFailsTheCopyNamingIt)
{
    TempFolder tmp;
    WriteFile(tmp / "src/real.txt", "r");
    WriteFile(tmp / "src/ext/a.so", "a");
    struct Case
    {
        std::string link, target, above;
    } cases[] = {
        {"src/loop", "..", ""},
        {"src/ext/up", tmp / "src", "src"},
        {"src/ext/self", ".", "src/ext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(symlink(c.target.c_str(), (tmp / c.link).c_str()), 0);
        wxString failure;
        EXPECT_FALSE(CopyFolderTree(tmp / "src", tmp / "dst", &failure));
        EXPECT_EQ(failure, wxString::Format(LoadBuildString(IDS_BUILD_RUNTIME_LINK_LOOP), tmp / c.link,
                                            c.above.empty() ? tmp.Path() : tmp / c.above));
        EXPECT_EQ(ReadFile(tmp / "dst/ext/a.so"), "a");
        unlink((tmp / c.link).c_str());
    }
}

// Names this file system allows: a backslash is part of a name, and bytes
// that are not UTF-8 stay the bytes they are.
TEST(CopyFolderTreeTest, CopiesNamesThatAreBytes)
{
    TempFolder tmp;
    WriteFile(tmp / "src/back\\slash.txt", "b");
    WriteFile(tmp / "src/caf\xE9/n\xFF.txt", "raw");
    WriteFile(tmp / "src/dir\\sub/x.txt", "x");

    EXPECT_TRUE(CopyFolderTree(tmp / "src", tmp / "dst"));
    EXPECT_EQ(Snapshot(tmp / "dst"), Snapshot(tmp / "src"));
    EXPECT_FALSE(Exists(tmp / "dst/back/slash.txt"));
}
