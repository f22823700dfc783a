/*
 * Tests CExcludedFileLinker on two trees that LinkFixture builds: the site folder unpacked from an
 * archive and the Data web root. LinkExcludedFiles returns the folder to serve: the site when
 * anything was packed, otherwise the web root. Web-root files missing from the site become links
 * to them. Folders with no packed file at any depth become links to web-root folders, which are
 * made if missing. The cases run as a user without root (RunWithoutRoot) cover a web root that
 * user cannot write: such folders and files are served from the site copy and reported by
 * UnkeptNote. The body's failures come back as text.
 */
#include "halvex/ExcludedFileLinker.h"
#include "halvex/HalvexError.h"
#include "halvex/HalvexTestSupport.h"

#include "common/OtherUser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using halvex::CExcludedFileLinker;
using halvex::MakeFolders;
using namespace halvex_test;

namespace {

// site/ as unpacked from an archive, data/ as Resource/Data after a build.
struct LinkFixture
{
    CTempFolder root;
    std::string site = root / "site";
    // Neither folder exists until a helper writes into it, so a test that never calls Excluded
    // runs without a web root.
    std::string data = root / "Data";

    void Packed(const std::string& relative, const std::string& bytes = "packed")
    {
        const std::string path = site + '/' + relative;
        // The parent of the file is made first: "inc/header.php" makes site/inc.
        MakeFolders(path.substr(0, path.find_last_of('/')));
        WriteFile(path, bytes);
    }
    void PackedFolder(const std::string& relative) { MakeFolders(site + '/' + relative); }
    // For the user of RunWithoutRoot, who fills the site folder.
    void OpenSiteToAnotherUser()
    {
        chmod(root.Path().c_str(), 0755);
        // site is made here, before the body runs, so that the body's Packed calls can write into
        // it. The chmod then sets 0777 exactly, since mkdir's mode is reduced by the umask and
        // chmod's is not.
        mkdir(site.c_str(), 0700);
        chmod(site.c_str(), 0777);
    }
    void Excluded(const std::string& relative, const std::string& bytes = "excluded")
    {
        const std::string path = data + '/' + relative;
        MakeFolders(path.substr(0, path.find_last_of('/')));
        WriteFile(path, bytes);
    }
};

} // namespace

TEST(ExcludedFileLinker, LinksExcludedFilesBesideThePackedOnes)
{
    LinkFixture f;
    f.Packed("index.php");
    f.Packed("inc/header.php");
    f.Excluded("notes.txt");
    f.Excluded("inc/config.ini");

    EXPECT_EQ(CExcludedFileLinker(f.site, f.data).LinkExcludedFiles(), f.site);

    EXPECT_EQ(LinkTarget(f.site + "/notes.txt"), f.data + "/notes.txt");
    EXPECT_EQ(LinkTarget(f.site + "/inc/config.ini"), f.data + "/inc/config.ini");
    // inc holds a packed file, so it stays a real folder and only config.ini inside it is linked.
    EXPECT_FALSE(IsLink(f.site + "/inc"));
    EXPECT_FALSE(IsLink(f.site + "/index.php"));
    // Writing through the link lands in the web root.
    WriteFile(f.site + "/notes.txt", "changed");
    EXPECT_EQ(ReadFile(f.data + "/notes.txt"), "changed");
}

TEST(ExcludedFileLinker, LinksEachFolderWithoutPackedFilesAsAWhole)
{
    LinkFixture f;
    f.Packed("index.php");
    f.PackedFolder("uploads"); // all its files excluded
    f.Excluded("uploads/old.txt");
    f.PackedFolder("cache");        // empty, and not yet in the web root
    f.PackedFolder("media/thumbs"); // nested, nothing packed at any depth
    f.Packed("lib/deep/x.php");     // packed file two levels down
    f.PackedFolder("lib/empty");

    CExcludedFileLinker(f.site, f.data).LinkExcludedFiles();

    // media is linked as a whole because media/thumbs has nothing packed. lib stays real because
    // lib/deep/x.php is packed, yet lib/empty beside it is linked.
    for (const char* folder : {"uploads", "cache", "media", "lib/empty"}) {
        EXPECT_EQ(LinkTarget(f.site + "/" + folder), f.data + "/" + folder) << folder;
        struct stat st;
        // Each linked folder that was missing from the web root must have been made there as a
        // folder.
        EXPECT_TRUE(stat((f.data + "/" + folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << folder;
    }
    EXPECT_FALSE(IsLink(f.site + "/lib"));
    EXPECT_FALSE(IsLink(f.site + "/lib/deep"));
    EXPECT_EQ(ReadFile(f.site + "/uploads/old.txt"), "excluded");
    // A file the site makes in such a folder lands in the web root.
    WriteFile(f.site + "/cache/new.txt", "new");
    EXPECT_EQ(ReadFile(f.data + "/cache/new.txt"), "new");
}

TEST(ExcludedFileLinker, LinksFoldersTheArchiveDoesNotKnow)
{
    LinkFixture f;
    f.Packed("index.php");
    f.Excluded("made-at-run-time/a.txt");
    CExcludedFileLinker(f.site, f.data).LinkExcludedFiles();
    EXPECT_EQ(LinkTarget(f.site + "/made-at-run-time"), f.data + "/made-at-run-time");
}

TEST(ExcludedFileLinker, KeepsThePackedFileWhenTheWebRootHasOneOfTheSameName)
{
    LinkFixture f;
    f.Packed("index.php", "packed");
    f.Excluded("index.php", "stale");
    CExcludedFileLinker(f.site, f.data).LinkExcludedFiles();
    EXPECT_FALSE(IsLink(f.site + "/index.php"));
    EXPECT_EQ(ReadFile(f.site + "/index.php"), "packed");
}

TEST(ExcludedFileLinker, ServesTheWebRootWhenNothingWasPacked)
{
    LinkFixture f;
    f.PackedFolder("empty");
    // Nothing packed means the web root itself is served, and it is made even though the fixture
    // never created it.
    EXPECT_EQ(CExcludedFileLinker(f.site, f.data).LinkExcludedFiles(), f.data);
    struct stat st;
    EXPECT_TRUE(stat(f.data.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST(ExcludedFileLinker, WithoutAWebRootLinksNothingButFoldersWithoutFiles)
{
    LinkFixture f;
    f.Packed("index.php");
    f.PackedFolder("logs");
    CExcludedFileLinker(f.site, f.data).LinkExcludedFiles();
    EXPECT_EQ(ListFolder(f.site), (std::vector<std::string>{"index.php", "logs"}));
    // With no web root at the start, logs is still linked, and the linker makes it in the new web
    // root; index.php is not.
    EXPECT_EQ(ListFolder(f.data), (std::vector<std::string>{"logs"}));
}

TEST(ExcludedFileLinker, MakesEveryFolderBelowALinkedFolderInTheWebRoot)
{
    // A data folder whose files are all excluded, with folders that ship empty:
    // the site expects them at start, at any depth, and keeps what is there.
    struct Case
    {
        const char* name;
        bool packSomething; // false: the web root itself is served
    };
    // The same tree is checked both when the site folder is served and when the web root is.
    for (const Case& c : {Case{"beside packed files", true}, Case{"nothing packed", false}}) {
        LinkFixture f;
        if (c.packSomething)
            f.Packed("index.php");
        f.PackedFolder("data/pages");
        f.Excluded("data/pages/x.txt");
        for (const char* folder :
             {"data/cache/views/compiled", "data/tmp", "data/locks", "data/sessions/a/b/c"})
            f.PackedFolder(folder);
        f.Excluded("data/tmp/keep.txt", "kept");

        const std::string served = CExcludedFileLinker(f.site, f.data).LinkExcludedFiles();
        EXPECT_EQ(served, c.packSomething ? f.site : f.data) << c.name;
        for (const char* folder :
             {"data/pages", "data/cache/views/compiled", "data/tmp", "data/locks", "data/sessions/a/b/c"}) {
            struct stat st;
            EXPECT_TRUE(stat((served + "/" + folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                << c.name << ": " << folder;
            // Each such folder in the web root must be writable, since the site writes there at
            // run time.
            EXPECT_EQ(access((f.data + "/" + folder).c_str(), W_OK), 0) << c.name << ": " << folder;
        }
        EXPECT_EQ(ReadFile(served + "/data/tmp/keep.txt"), "kept") << c.name;
        EXPECT_EQ(ReadFile(served + "/data/pages/x.txt"), "excluded") << c.name;
    }
}

TEST(ExcludedFileLinker, HandlesVeryDeepFolderChains)
{
    // Each level once: a quadratic or cubic walk would take minutes here.
    LinkFixture f;
    std::string packed = "p", empty = "e";
    // 1500 levels give relative paths of 3001 characters, one chain with a packed file at the
    // bottom and one with nothing packed.
    for (int level = 0; level < 1500; ++level) {
        packed += "/p";
        empty += "/e";
    }
    f.Packed(packed + "/page.php");
    f.PackedFolder(empty);
    f.Excluded("p/p/p/notes.txt");

    CExcludedFileLinker(f.site, f.data).LinkExcludedFiles();
    EXPECT_EQ(ReadFile(f.site + "/" + packed + "/page.php"), "packed");
    EXPECT_EQ(ReadFile(f.site + "/p/p/p/notes.txt"), "excluded");
    // The chain with nothing packed is linked once, at its top folder, and its whole depth is made
    // in the web root.
    EXPECT_EQ(LinkTarget(f.site + "/e"), f.data + "/e");
    struct stat st;
    EXPECT_TRUE(stat((f.data + "/" + empty).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST(ExcludedFileLinker, StopsWhenAskedTo)
{
    LinkFixture f;
    f.Packed("index.php");
    std::string chain = "e";
    for (int level = 0; level < 300; ++level)
        chain += "/e";
    f.PackedFolder(chain);
    int asked = 0;
    // The callback says stop on its third call; the linker then throws, and asked == 3 shows it
    // was not asked again after that.
    EXPECT_THROW(CExcludedFileLinker(f.site, f.data).LinkExcludedFiles([&] { return ++asked > 2; }),
                 halvex::CHalvexError);
    EXPECT_EQ(asked, 3);
}

TEST(ExcludedFileLinker, AFolderThatCannotBeReadIsAnErrorWithItsReason)
{
    // Taken for empty, the folder's files would be missing from the site.
    LinkFixture f;
    std::string chain = "d";
    for (int level = 0; level < 40; ++level) {
        // Forty nested folders, each with a packed page, need many open folders at once, so the
        // low descriptor limit below makes an open fail part way down.
        f.Packed(chain + "/page.php");
        chain += "/d";
    }
    f.Excluded("d/notes.txt");
    std::string error;
    {
        // The limit holds only inside this scope, so the checks after it run with descriptors
        // available again.
        CDescriptorLimit limit(6);
        try {
            CExcludedFileLinker(f.site, f.data).LinkExcludedFiles();
        } catch (const halvex::CHalvexError& e) {
            error = e.what();
        }
    }
    EXPECT_NE(error.find("cannot read the folder " + f.site + "/d/"), std::string::npos) << error;
    // The error must name the folder that failed and carry the text of EMFILE.
    EXPECT_NE(error.find(std::strerror(EMFILE)), std::string::npos) << error;
}

TEST(ExcludedFileLinker, ServesFoldersItCannotWriteInTheWebRootFromTheUnpackedCopy)
{
    // An output folder installed by another user (root, under /opt): the
    // folders without packed files are there (a build makes them) or not
    // (an older build did not), and none can be written or made.
    for (const bool made : {true, false}) {
        LinkFixture f;
        f.Excluded("uploads/old.txt");
        if (made) {
            for (const char* folder : {"cache", "storage/a/b", "logs"})
                MakeFolders(f.data + "/" + folder);
        }
        ShutForWriting(f.data);
        // Opened up by whoever installed it: served from the web root still.
        if (made) {
            // logs is open to everyone, so it can still be linked into the web root while its
            // siblings are not.
            chmod((f.data + "/logs").c_str(), 0777);
        }
        f.OpenSiteToAnotherUser();
        // The body runs as another user where the process is root. Failures are collected as text
        // and returned, and an empty string means everything held.
        const std::string failures = korvtest::RunWithoutRoot([&]() -> std::string {
            std::string failed;
            try {
                // The packed files are written inside the body, so they belong to the same user
                // the linker runs as.
                f.Packed("index.php");
                for (const char* folder : {"uploads", "cache", "storage/a/b", "logs"})
                    f.PackedFolder(folder);
                CExcludedFileLinker linker(f.site, f.data);
                if (linker.LinkExcludedFiles() != f.site)
                    failed += "not the site folder served; ";
                // Folders the web root cannot take must stay real folders in the site, and the
                // site must be able to write in them.
                for (const char* folder : {"uploads", "cache", "storage", "storage/a/b"}) {
                    const std::string path = f.site + "/" + folder;
                    if (IsLink(path))
                        failed += std::string(folder) + " linked; ";
                    WriteFile(path + "/new.txt", "new");
                }
                if (ReadFile(f.site + "/uploads/old.txt") != "excluded")
                    failed += "old.txt not linked; ";
                if (made && LinkTarget(f.site + "/logs") != f.data + "/logs")
                    failed += "writable logs not linked; ";
                // The note names each top folder served from the copy, not a folder below it such
                // as storage/a, and gives the EACCES reason.
                const std::string note = linker.UnkeptNote();
                for (const char* folder : {"/uploads", "/cache", "/storage"})
                    if (note.find(f.data + folder) == std::string::npos)
                        failed += std::string(folder) + " not named; ";
                if (note.find("storage/a") != std::string::npos ||
                    note.find(std::strerror(EACCES)) == std::string::npos)
                    failed += "note: " + note;
            } catch (const std::exception& e) {
                failed += e.what();
            }
            return failed;
        });
        EXPECT_EQ(failures, "") << (made ? "folders there" : "folders missing");
    }
}

TEST(ExcludedFileLinker, ServesACopyOfEachShippedFileItCannotWrite)
{
    // An install by another user whose site writes files it ships: a
    // database beside the pages, a counter among them. One file is open to
    // everyone, one can be neither read nor written.
    LinkFixture f;
    f.Excluded("shop.db", "SQLite format 3");
    f.Excluded("inc/count.txt", "1");
    f.Excluded("open.txt", "open");
    f.Excluded("secret.key", "key");
    // A fixed modification time, so the check below can tell whether the copy kept the shipped
    // file's time.
    const timespec shipped[2] = {{1500000000, 0}, {1500000000, 0}};
    utimensat(AT_FDCWD, (f.data + "/shop.db").c_str(), shipped, 0);
    ShutForWriting(f.data);
    // Read-only files are served as copies. open.txt (0666) stays linked, and secret.key (mode 0)
    // is linked but reported in the note.
    for (const char* file : {"shop.db", "inc/count.txt"})
        chmod((f.data + "/" + file).c_str(), 0444);
    chmod((f.data + "/open.txt").c_str(), 0666);
    chmod((f.data + "/secret.key").c_str(), 0);
    f.OpenSiteToAnotherUser();
    const std::string failures = korvtest::RunWithoutRoot([&]() -> std::string {
        std::string failed;
        try {
            f.Packed("index.php");
            f.Packed("inc/lib.php");
            CExcludedFileLinker linker(f.site, f.data);
            linker.LinkExcludedFiles();
            struct stat st;
            if (stat((f.site + "/shop.db").c_str(), &st) != 0 || st.st_mtim.tv_sec != 1500000000)
                failed += "shop.db's time not kept; ";
            for (const char* file : {"shop.db", "inc/count.txt"}) {
                const std::string copy = f.site + "/" + file;
                const std::string bytes = ReadFile(f.data + "/" + file);
                if (IsLink(copy) || ReadFile(copy) != bytes)
                    failed += std::string(file) + " not copied; ";
                // Writing the copy must leave the shipped file in the web root unchanged.
                WriteFile(copy, "written");
                if (ReadFile(f.data + "/" + file) != bytes)
                    failed += std::string(file) + " changed in the web root; ";
            }
            for (const char* file : {"open.txt", "secret.key"})
                if (LinkTarget(f.site + "/" + file) != f.data + "/" + file)
                    failed += std::string(file) + " not linked; ";
            WriteFile(f.site + "/open.txt", "changed");
            if (ReadFile(f.data + "/open.txt") != "changed")
                failed += "open.txt not written through; ";
            const std::string note = linker.UnkeptNote();
            const size_t asIs = note.find("; " + f.data + "/secret.key cannot be written by the site");
            // The two copied files may be listed in either order, followed by "is not kept".
            if (note.find(f.data + "/shop.db, " + f.data + "/inc/count.txt is not kept") ==
                    std::string::npos &&
                note.find(f.data + "/inc/count.txt, " + f.data + "/shop.db is not kept") == std::string::npos)
                failed += "note: " + note;
            // secret.key must be reported after "; " with the EACCES text, while open.txt, which
            // the site can write, must not appear at all.
            if (asIs == std::string::npos || note.find(std::strerror(EACCES), asIs) == std::string::npos ||
                note.find("open.txt") != std::string::npos)
                failed += "note: " + note;
        } catch (const std::exception& e) {
            failed += e.what();
        }
        return failed;
    });
    EXPECT_EQ(failures, "");
}
