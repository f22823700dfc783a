/*
 * Table tests for the path rules in the Windows and Posix styles. They cover splitting a path into
 * drive and folder, collapsing separator runs, one spelling per folder, the file name part, adding
 * a trailing separator, and comparing names. In the Windows style both '/' and '\' separate and
 * names ignore case. In the Posix style only '/' separates, a backslash is part of a name, and
 * names are compared exactly. Calls that leave out the style behave as Posix, as the FileNamePart
 * and StartsWithFileName cases show.
 */
#include <gtest/gtest.h>

#include "platform/PathRules.h"

using platform::PathStyle;
using platform::SameFileName;
using platform::StartsWithFileName;

namespace {

// hasDrive is true for "C:proj.phf" and for an absolute Posix path, but false for "\site" and for
// relative Posix paths.
struct PathCase
{
    const char* path;
    PathStyle style;
    const char* drive;
    const char* folder;
    bool hasDrive;
};

const PathCase kPathCases[] = {
    {"C:\\Web\\proj.phf", PathStyle::Windows, "C:", "\\Web\\", true},
    {"D:\\site", PathStyle::Windows, "D:", "\\", true},
    {"\\site", PathStyle::Windows, "", "\\", false},
    {"C:proj.phf", PathStyle::Windows, "C:", "", true},
    {"proj.phf", PathStyle::Windows, "", "", false},
    {"C:/Web/sub\\proj.phf", PathStyle::Windows, "C:", "/Web/sub\\", true},
    {"/home/u/web/proj.phf", PathStyle::Posix, "", "/home/u/web/", true},
    {"web/proj.phf", PathStyle::Posix, "", "web/", false},
    {"proj.phf", PathStyle::Posix, "", "", false},
    // A backslash is a character of a name here.
    {"C:\\Web\\proj.phf", PathStyle::Posix, "", "", false},
    {"/home/u/my\\site/a\\b.phf", PathStyle::Posix, "", "/home/u/my\\site/", true},
};

TEST(PathRules, DriveAndFolderParts)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::DrivePart(c.path, c.style), wxString(c.drive));
        EXPECT_EQ(platform::FolderPart(c.path, c.style), wxString(c.folder));
        // BaseFolder must equal the drive and folder parts joined, in every case.
        EXPECT_EQ(platform::BaseFolder(c.path, c.style), wxString(c.drive) + c.folder);
        EXPECT_EQ(platform::HasDrivePart(c.path, c.style), c.hasDrive);
    }
}

TEST(PathRules, FoldSeparators)
{
    struct Case
    {
        const char* in;
        PathStyle style;
        const char* out;
    } cases[] = {
        {"C:/Web//site", PathStyle::Windows, "C:\\Web\\site"},
        {"C:\\Web\\\\site\\", PathStyle::Windows, "C:\\Web\\site\\"},
        {"C:\\\\\\x", PathStyle::Windows, "C:\\\\x"}, // three become two
        {"/home//u\\web", PathStyle::Posix, "/home/u\\web"},
        {"/out\\\\put//", PathStyle::Posix, "/out\\\\put/"},
        {"/a/b", PathStyle::Posix, "/a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(platform::FoldSeparators(c.in, c.style), wxString(c.out));
    }
}

// Trailing separators and "." segments go and ".." stays; "./inc" becomes "inc", root stays "/"
// and "C:\" keeps its separator.
TEST(PathRules, NormalFolderPathOneSpellingPerFolder)
{
    struct Case
    {
        const char* in;
        PathStyle style;
        const char* out;
    } cases[] = {
        {"/srv/site", PathStyle::Posix, "/srv/site"},
        {"/srv/site/", PathStyle::Posix, "/srv/site"},
        {"/srv/site//", PathStyle::Posix, "/srv/site"},
        {"/srv/site/./", PathStyle::Posix, "/srv/site"},
        {"//srv/./site", PathStyle::Posix, "/srv/site"},
        {"/srv/../site", PathStyle::Posix, "/srv/../site"}, // a link may stand before ".."
        {"/srv/my\\site\\", PathStyle::Posix, "/srv/my\\site\\"},
        {"/", PathStyle::Posix, "/"},
        {"//", PathStyle::Posix, "/"},
        {"./inc", PathStyle::Posix, "inc"},
        {"/inc/", PathStyle::Posix, "/inc"},
        {"", PathStyle::Posix, ""},
        {"C:\\Web\\\\site\\", PathStyle::Windows, "C:\\Web\\site"},
        {"C:/Web/./site/", PathStyle::Windows, "C:\\Web\\site"},
        {"C:\\", PathStyle::Windows, "C:\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::NormalFolderPath(c.in, c.style), wxString(c.out)) << c.in;
}

TEST(PathRules, FileNameAndTrailingSeparator)
{
    EXPECT_EQ(platform::FileNamePart("C:\\Web\\a.php", PathStyle::Windows), "a.php");
    EXPECT_EQ(platform::FileNamePart("C:/Web\\a.php", PathStyle::Windows), "a.php");
    // No style given: the backslashes stay in the name, so the default is Posix.
    EXPECT_EQ(platform::FileNamePart("/web/d\\e\\a.php"), "d\\e\\a.php");
    EXPECT_EQ(platform::FileNamePart("/web/a.php"), "a.php");
    EXPECT_EQ(platform::FileNamePart("a.php"), "a.php");
    EXPECT_EQ(platform::WithTrailingSeparator("/web"), "/web/");
    EXPECT_EQ(platform::WithTrailingSeparator("/web/"), "/web/");
    // An empty path gets no separator, so it does not turn into the root.
    EXPECT_EQ(platform::WithTrailingSeparator(""), "");
    EXPECT_EQ(platform::WithTrailingSeparator("C:\\Web", PathStyle::Windows), "C:\\Web\\");
}

} // namespace

TEST(PathRules, FileNamesAreCaseSensitiveHereAndNotInTheWindowsStyle)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool posix;
        bool windows;
    } cases[] = {
        {"a.txt", "a.txt", true, true},
        {"a.txt", "A.txt", false, true},
        {"/srv/Web/site", "/srv/web/site", false, true},
        {"C:\\Web\\site", "c:\\web\\SITE", false, true},
        {"a.txt", "b.txt", false, false},
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFileName(c.a, c.b, PathStyle::Posix), c.posix) << c.a << " " << c.b;
        EXPECT_EQ(SameFileName(c.a, c.b, PathStyle::Windows), c.windows) << c.a << " " << c.b;
    }
    EXPECT_TRUE(StartsWithFileName("/srv/web/site", "/srv/web/"));
    EXPECT_FALSE(StartsWithFileName("/srv/Web/site", "/srv/web/"));
    EXPECT_TRUE(StartsWithFileName("C:\\Web\\site", "c:\\web\\", PathStyle::Windows));
    // Only the characters are compared, with no separator boundary, so "web2" matches the prefix
    // "web".
    EXPECT_TRUE(StartsWithFileName("/srv/web2", "/srv/web")); // a plain character test
    EXPECT_FALSE(StartsWithFileName("/srv", "/srv/web"));
}
