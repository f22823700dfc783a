#include "build/FolderTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include "BuildTestSupport.h"

using buildtest::Exists;
using buildtest::ReadFile;
using buildtest::Snapshot;
using buildtest::TempFolder;
using buildtest::WriteFile;

TEST(DeleteFolderTreeTest, DeletesNestedTreeButNeverFollowsLinks)
{
    TempFolder tmp;
    WriteFile(tmp / "keep/precious.txt", "mine");
    WriteFile(tmp / "out/a.txt", "a");
    WriteFile(tmp / "out/.hidden", "h");
    WriteFile(tmp / "out/sub/deeper/b.txt", "b");
    ASSERT_EQ(mkdir((tmp / "out/empty").c_str(), 0755), 0);
    ASSERT_EQ(symlink((tmp / "keep").c_str(), (tmp / "out/sub/linkToKeep").c_str()), 0);
    ASSERT_EQ(symlink("..", (tmp / "out/sub/loop").c_str()), 0);

    DeleteFolderTree(tmp / "out");

    EXPECT_FALSE(Exists(tmp / "out"));
    EXPECT_EQ(ReadFile(tmp / "keep/precious.txt"), "mine");
}

TEST(DeleteFolderTreeTest, FolderThatIsALinkLosesOnlyTheLink)
{
    TempFolder tmp;
    WriteFile(tmp / "real/data.txt", "d");
    ASSERT_EQ(symlink((tmp / "real").c_str(), (tmp / "out").c_str()), 0);

    DeleteFolderTree(tmp / "out");

    EXPECT_FALSE(Exists(tmp / "out"));
    EXPECT_EQ(ReadFile(tmp / "real/data.txt"), "d");
}

TEST(DeleteFolderTreeTest, WhatCannotBeDeletedStaysWithTheFoldersAboveIt)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root deletes from read-only folders";
    TempFolder tmp;
    WriteFile(tmp / "out/locked/stays.txt", "s");
    WriteFile(tmp / "out/other/goes.txt", "g");
    WriteFile(tmp / "out/goes.txt", "g");
    ASSERT_EQ(chmod((tmp / "out/locked").c_str(), 0555), 0);

    DeleteFolderTree(tmp / "out");

    chmod((tmp / "out/locked").c_str(), 0755);
    EXPECT_EQ(Snapshot(tmp / "out"),
              (std::map<std::string, std::string>{{"locked/", ""}, {"locked/stays.txt", "s"}}));
}

TEST(DeleteFolderTreeTest, MissingFolderIsNoError)
{
    TempFolder tmp;
    DeleteFolderTree(tmp / "missing");
    EXPECT_FALSE(Exists(tmp / "missing"));
}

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

TEST(CopyFolderTreeTest, SkipsFolderLinksAndSpecialFiles)
{
    TempFolder tmp;
    WriteFile(tmp / "src/real.txt", "r");
    ASSERT_EQ(symlink("real.txt", (tmp / "src/fileLink").c_str()), 0);
    ASSERT_EQ(symlink("..", (tmp / "src/loop").c_str()), 0);
    ASSERT_EQ(mkfifo((tmp / "src/pipe").c_str(), 0600), 0);

    CopyFolderTree(tmp / "src", tmp / "dst");

    EXPECT_EQ(Snapshot(tmp / "dst"),
              (std::map<std::string, std::string>{{"real.txt", "r"}, {"fileLink", "r"}}));
}

// Names this file system allows: a backslash is part of a name, and bytes
// that are not UTF-8 stay the bytes they are.
TEST(CopyFolderTreeTest, CopiesAndDeletesNamesThatAreBytes)
{
    TempFolder tmp;
    WriteFile(tmp / "src/back\\slash.txt", "b");
    WriteFile(tmp / "src/caf\xE9/n\xFF.txt", "raw");
    WriteFile(tmp / "src/dir\\sub/x.txt", "x");

    EXPECT_TRUE(CopyFolderTree(tmp / "src", tmp / "dst"));
    EXPECT_EQ(Snapshot(tmp / "dst"), Snapshot(tmp / "src"));
    EXPECT_FALSE(Exists(tmp / "dst/back/slash.txt"));

    DeleteFolderTree(tmp / "dst");
    EXPECT_FALSE(Exists(tmp / "dst"));
}
