/*
 * Checks the command helpers of the IDE core: splitting strings, version masks and version text,
 * finding a start page, whether a typed path names an entry under POSIX or Windows rules, building
 * a folder tree, and the argument lists for a test run and a php.ini check. Tests with many inputs
 * stream each input into the failure message, so a failing case names itself. Folder tests build
 * real entries under a TempFolder with mkdir and Touch.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <wx/filefn.h>

#include "common/ResourceFixture.h"
#include "ide/core/CommandRules.h"
#include "platform/FolderSearch.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

using korvtest::TempFolder;

void Touch(const std::string& path)
{
    // The temporary stream closes at the end of this statement, so the one-byte file is on disk
    // before the caller's next step.
    std::ofstream(path) << "x";
}

TEST(SplitString, KeepsEmptyPiecesButNeverAnEmptyRest)
{
    struct Case
    {
        const char* text;
        const char* separator;
        bool keepEmpty;
        std::vector<wxString> pieces;
    };
    // A trailing separator never leaves an empty last piece, even with keepEmpty set, while a
    // leading one gives an empty first piece.
    const Case cases[] = {
        {"a,b,c", ",", true, {"a", "b", "c"}},
        {"a,,c", ",", true, {"a", "", "c"}},
        {"a,,c", ",", false, {"a", "c"}},
        {"a,b,", ",", true, {"a", "b"}},
        {",a", ",", true, {"", "a"}},
        {"", ",", true, {}},
        {"a;b", "", true, {"a;b"}}, // empty separator is ","
        {"a,b", "", true, {"a", "b"}},
        {"aXXbxxc", "XX", true, {"a", "bxxc"}}, // case-sensitive
    };
    for (const Case& c : cases) {
        wxArrayString pieces;
        // The seeded entry shows that SplitString appends instead of replacing, hence the extra
        // one in the size and the offset by one: "a,,c" ends as before, a, empty, c.
        pieces.Add("before");
        SplitString(c.text, c.separator, c.keepEmpty, pieces);
        ASSERT_EQ(pieces.size(), c.pieces.size() + 1) << c.text;
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(pieces[i + 1], c.pieces[i]) << c.text << " piece " << i;
    }
}

TEST(FitsVersionMask, TakesUpToFourGroupsOfTwoPositions)
{
    // There are at most four comma-separated groups of at most two characters each: "1,,," passes,
    // but "1,2,3,4," opens a fifth group. A blank may stand before a digit but not after it.
    for (const char* text : {"", " 1, 0, 0, 1", "1,2,3,4", "12,34,56,78", "1,", "1,,,", " ", " 9,", "99"})
        EXPECT_TRUE(FitsVersionMask(text)) << '"' << text << '"';
    for (const char* text :
         {"123", "1234,,,,999", "1,2,3,4,", "1,2,3,4,5", "1 ", "  1", "1.0", "a", "1, 0 ,0,1"})
        EXPECT_FALSE(FitsVersionMask(text)) << '"' << text << '"';
}

TEST(ParseVersionText, AcceptsFourPlainNumbers)
{
    struct Case
    {
        const char* text;
        std::uint16_t version[4];
    };
    const Case cases[] = {
        {" 1, 0, 0, 1", {1, 0, 0, 1}},
        {"1,0,0,1,", {1, 0, 0, 1}},
        {"65535, 0, 0, 65535", {65535, 0, 0, 65535}},
        {"  7  ,8,9  ,10", {7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        // Seeded with 9s so that a passing parse must have written every slot.
        std::uint16_t version[4] = {9, 9, 9, 9};
        ASSERT_TRUE(ParseVersionText(c.text, version)) << c.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(version[i], c.version[i]) << c.text;
    }
}

TEST(ParseVersionText, RefusesAnythingElseAndKeepsTheVersion)
{
    // 4294967297 is 2^32 + 1, which a 32-bit conversion would wrap to 1, so the range test must
    // not run on a wrapped value.
    const char* const cases[] = {
        "1.0.0.1",   "1,0,0",     "1,,0,1",  "01,0,0,1", "+1,0,0,1", "-1,0,0,1",         "65536,0,0,1",
        "1,0,0,1\t", "1,0,0,1,2", "1,0,0,x", "1,0,0,1x", "",         "4294967297,0,0,1", "1, 0 0, 0, 1",
    };
    for (const char* text : cases) {
        std::uint16_t version[4] = {9, 9, 9, 9};
        EXPECT_FALSE(ParseVersionText(text, version)) << text;
        EXPECT_EQ(version[0], 9) << text;
    }
}

TEST(FindStartPage, TakesTheLastMatchingFileOfTheFolderItself)
{
    TempFolder temp;
    // Neither a file in a sub-folder nor a folder named index.php counts, so this gives an empty
    // name.
    mkdir((temp / "sub").c_str(), 0755);
    Touch(temp / "sub/index.php");
    mkdir((temp / "index.php").c_str(), 0755);
    EXPECT_EQ(FindStartPage(temp.Path()), "") << "a folder and a file in a sub-folder do not count";

    // The upper-case name matches, so the comparison ignores letter case.
    Touch(temp / "INDEX.PHP");
    Touch(temp / "index.htm");
    Touch(temp / "default.htm"); // not one of the four names
    Touch(temp / "readme.txt");
    // Whichever the listing gives last, spelled as on disk.
    std::vector<platform::FolderEntry> entries;
    // Listing order is not fixed, so the expected name comes from the same listing: the last match
    // met wins, spelled as on disk.
    ASSERT_TRUE(platform::SearchFolder(temp.Path(), entries));
    wxString expected;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.name == "INDEX.PHP" || entry.name == "index.htm")
            expected = entry.name;
    }
    EXPECT_EQ(FindStartPage(temp.Path()), expected);
    EXPECT_EQ(FindStartPage(temp.Path() + "/missing"), "");
}

TEST(FindStartPage, OneMatchIsTakenAsSpelled)
{
    TempFolder temp;
    Touch(temp / "Index.HTML");
    Touch(temp / "index.phtml");
    EXPECT_EQ(FindStartPage(temp.Path()), "Index.HTML");
}

TEST(FolderTextNamesEntry, FindsTheEntryNamed)
{
    TempFolder temp;
    mkdir((temp / "site").c_str(), 0755);
    Touch(temp / "site/page.php");
    mkdir((temp / "S\xC3\xA9jour").c_str(), 0755); // Séjour
    mkdir((temp / "bad\xFF\xFE dir").c_str(), 0755);
    // Each "/." names the same folder again and adds two characters, until the text passes 300,
    // past the limit the Windows cases refuse.
    std::string longPath = temp / "site";
    while (longPath.size() < 300)
        longPath += "/.";
    longPath += "/page.php";
    struct Case
    {
        std::string text;
        bool found;
    };
    // The file system decides: a trailing "/" (as shell completion adds it)
    // still names the folder.
    const Case posix[] = {
        {temp / "site", true},
        {temp / "site/", true},
        {temp / "site//", true},
        {temp / "S\xC3\xA9jour/", true},
        {temp / "bad\xFF\xFE dir", true}, // a name that is not UTF-8
        {temp / "site\\", false},         // a backslash is part of a name here
        {temp / "site/page.php/", false}, // a file is no folder
        {temp / "site/page.php", true},   // a file passes too
        {temp / "site/*.php", true},      // wildcards match any entry
        {temp / "site/*.txt", false},
        {temp / "nothing", false},
        {temp / "nothing/", false},
        {"", false},
        {longPath, true}, // no 260-character limit
    };
    for (const Case& c : posix)
        EXPECT_EQ(FolderTextNamesEntry(platform::FromPathBytes(c.text), platform::PathStyle::Posix), c.found)
            << c.text;
    EXPECT_TRUE(FolderTextNamesEntry(temp / "site/")) << "the native style is POSIX";

    // The Windows file search finds no entry whose name ends in a separator,
    // and takes no path of 260 characters or more.
    const Case windows[] = {
        {temp / "site", true},
        {temp / "site/", false},
        {temp / "site\\", false},
        {temp / "site/*.php", true},
        {"", false},
        {"/" + std::string(300, 'a'), false},
    };
    for (const Case& c : windows)
        EXPECT_EQ(FolderTextNamesEntry(c.text, platform::PathStyle::Windows), c.found) << c.text;
}

TEST(CreateFolderTree, MakesMissingFoldersAndTakesExistingEntries)
{
    TempFolder temp;
    // code starts at -1, so the check after the call proves that success wrote 0.
    int code = -1;
    wxString text = "x";
    EXPECT_TRUE(CreateFolderTree(temp / "a/b/c", code, text));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(wxDirExists(temp / "a/b/c"));
    EXPECT_TRUE(CreateFolderTree(temp / "a/b/c", code, text)) << "an existing folder";
    Touch(temp / "file");
    EXPECT_TRUE(CreateFolderTree(temp / "file", code, text)) << "an existing file";

    // Creating below a regular file fails, with a nonzero code and a message.
    EXPECT_FALSE(CreateFolderTree(temp / "file/below", code, text));
    EXPECT_NE(code, 0);
    EXPECT_FALSE(text.empty());

    // A name that is not UTF-8 is made as it is written.
    const std::string odd = temp / "bad\xFF\xFE dir/out";
    EXPECT_TRUE(CreateFolderTree(platform::FromPathBytes(odd), code, text)) << text;
    struct stat made;
    // stat on the raw bytes confirms that a folder exists under exactly that name.
    EXPECT_TRUE(stat(odd.c_str(), &made) == 0 && S_ISDIR(made.st_mode));
}

TEST(CommandLines, TestRunAndIniCheck)
{
    EXPECT_EQ(FormatTestRunArguments("/web/my proj.phf"), "/cfg:\"/web/my proj.phf\" /Start");
    EXPECT_EQ(FormatTestRunArguments(""), "/cfg:\"\" /Start");
    // A path with quotes and backslashes reaches lumbrex as it stands once
    // the launcher has split the arguments.
    for (const wxString path : {"/home/u/My \"Best\" Site/p.phf", "/srv/a\\\"b\\/p.phf\\"}) {
        // Splitting the built line again must give back the path as it was, so quotes and a
        // backslash before the closing quote are escaped.
        const std::vector<wxString> args = platform::SplitArguments(FormatTestRunArguments(path));
        EXPECT_EQ(args, (std::vector<wxString>{"/cfg:" + path, "/Start"})) << FormatTestRunArguments(path);
    }
    const std::vector<wxString> expected = {"/ide/Resource/bin/php", "-c", "/ide/Resource/bin/php.ini",
                                            "--ini"};
    EXPECT_EQ(PhpIniCheckCommand("/ide/Resource/bin"), expected);
    // A trailing slash on the runtime folder changes neither path.
    EXPECT_EQ(PhpIniCheckCommand("/ide/Resource/bin/"), expected);
}

TEST(TrimBothEnds, RemovesWhiteSpaceOnly)
{
    EXPECT_EQ(TrimBothEnds(" \t My Site \n"), "My Site");
    EXPECT_EQ(TrimBothEnds("   "), "");
}

} // namespace
