/*
 * Tests the folder listing and path helpers against a real folder made fresh for each test. The
 * listing sorts entries into files, folders and Other, and lists them in a fixed order. Names may
 * be arbitrary bytes, and the tests check that they still lead back to their entries. The helpers
 * are GetEntryKind, IsNonRegularFile and CanonicalPath. SetUp makes a unique folder under the wx
 * temporary directory and TearDown removes it; P builds a path inside it and Touch writes a
 * one-byte file there.
 */
#include "platform/FolderSearch.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "platform/Text.h"

namespace {

class FolderSearchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of a non-const
        // string.
        std::string pattern = (wxFileName::GetTempDir() + "/korv-search-XXXXXX").ToStdString();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    // rm -rf deletes links as links, so the tree below is removed without following any of them.
    void TearDown() override { std::system(("rm -rf '" + m_root + "'").c_str()); }

    std::string P(const std::string& rel) const { return m_root + "/" + rel; }
    void Touch(const std::string& rel) const { std::ofstream(P(rel)) << "x"; }

    std::string m_root;
};

TEST_F(FolderSearchTest, ClassifiesEntriesWithoutFollowingFolderLinks)
{
    ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
    Touch("file.txt");
    Touch(".hidden");
    ASSERT_EQ(symlink("file.txt", P("linkToFile").c_str()), 0);
    ASSERT_EQ(symlink("sub", P("linkToFolder").c_str()), 0);
    ASSERT_EQ(symlink(".", P("loop").c_str()), 0);
    ASSERT_EQ(symlink("missing", P("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);

    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::SearchFolder(m_root, entries));
    // Returns Other for a missing name, so the lookup never dereferences end() after the EXPECT_NE
    // has already reported it.
    auto kindOf = [&](const std::string& name) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
        EXPECT_NE(it, entries.end()) << name;
        return it == entries.end() ? platform::EntryKind::Other : it->kind;
    };
    // Eight entries: "." and ".." are left out, while the hidden file, the links and the pipe are
    // listed.
    EXPECT_EQ(entries.size(), 8u);
    EXPECT_EQ(kindOf("sub"), platform::EntryKind::Folder);
    EXPECT_EQ(kindOf("file.txt"), platform::EntryKind::File);
    EXPECT_EQ(kindOf(".hidden"), platform::EntryKind::File);
    EXPECT_EQ(kindOf("linkToFile"), platform::EntryKind::File);
    // A link to a folder counts as Other, so nothing that walks the listing descends through it,
    // and "loop" cannot recurse.
    EXPECT_EQ(kindOf("linkToFolder"), platform::EntryKind::Other);
    EXPECT_EQ(kindOf("loop"), platform::EntryKind::Other);
    EXPECT_EQ(kindOf("dangling"), platform::EntryKind::Other);
    EXPECT_EQ(kindOf("pipe"), platform::EntryKind::Other);

    EXPECT_EQ(platform::GetEntryKind(P("sub")), platform::EntryKind::Folder);
    EXPECT_EQ(platform::GetEntryKind(P("linkToFolder")), platform::EntryKind::Other);
    EXPECT_EQ(platform::GetEntryKind(P("linkToFile")), platform::EntryKind::File);
    // A path that does not exist is Other, not an error.
    EXPECT_EQ(platform::GetEntryKind(P("nothing")), platform::EntryKind::Other);
}

// Worked order: "a.b.txt" comes before "a10.txt" because '.' (0x2E) is below '1' (0x31). "a10.txt"
// comes before "A2.txt" because digits are compared one by one. "ab.txt" comes before "a_b.txt"
// only if letters are compared in upper case: 'B' (0x42) is below '_' (0x5F), while 'b' (0x62) is
// above it.
TEST_F(FolderSearchTest, ListsEntriesInTheOrderNtfsGivesThem)
{
    // By name ignoring case (also beyond ASCII, whatever the locale), in
    // UTF-16 units, so that a character beyond the basic plane comes before
    // the last characters of it; folders among the files; names that differ
    // only in case by their exact text.
    const std::vector<std::string> expected = {
        ".htaccess",
        "a.b.txt",
        "a10.txt",
        "A2.txt",
        "a2.txt",
        "ab.txt",
        "a_b.txt",
        "doku.php",
        "eclair.txt",
        "index.php",
        "Install.php",
        "Sub",
        "Zebra",
        "zeta",
        "\xC3\xA4.txt", // ä
        "\xC3\x84rger", // Ärger
        "\xC3\x89"
        "clair.txt",            // Éclair
        "\xE4\xB8\xAD.txt",     // 中
        "\xF0\x9F\x98\x80.txt", // 😀 (a surrogate pair)
        "\xEF\xBC\xBA.txt",     // fullwidth Z
    };
    // Made in an order of their own: the listing must not depend on it.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        // Sub is the only folder and must land between Install.php and Zebra.
        if (*it == "Sub")
            ASSERT_EQ(mkdir(P(*it).c_str(), 0755), 0);
        else
            Touch(*it);
    }

    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::SearchFolder(m_root, entries));
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : entries)
        names.push_back(entry.name.utf8_string());
    EXPECT_EQ(names, expected);
}

// A name that is not UTF-8, or that holds a backslash, is found and can be
// named again to reach the same entry.
TEST_F(FolderSearchTest, NamesThatAreBytesNameTheirEntries)
{
    // A lone 0xE9 is not valid UTF-8, so this name cannot be decoded as text.
    Touch("caf\xE9.txt");
    Touch("back\\slash.txt");
    ASSERT_EQ(mkdir(P("\xFF dir").c_str(), 0755), 0);
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::SearchFolder(wxString::FromUTF8(m_root), entries));
    ASSERT_EQ(entries.size(), 3u);
    std::set<std::string> names;
    for (const platform::FolderEntry& entry : entries) {
        // ToPathBytes must give back the exact bytes on disk; the set compared at the end checks
        // this round trip.
        names.insert(platform::ToPathBytes(entry.name));
        const wxString path = wxString::FromUTF8(m_root) + "/" + entry.name;
        const bool folder = entry.name.StartsWith(platform::FromPathBytes("\xFF"));
        EXPECT_EQ(platform::GetEntryKind(path),
                  folder ? platform::EntryKind::Folder : platform::EntryKind::File);
        // IsNonRegularFile is true only for the folder and false for both regular files.
        EXPECT_EQ(platform::IsNonRegularFile(path), folder);
    }
    EXPECT_EQ(names, (std::set<std::string>{"caf\xE9.txt", "back\\slash.txt", "\xFF dir"}));
}

TEST_F(FolderSearchTest, MissingFolderGivesFalseAndNoEntries)
{
    // Filled with a stale entry first: a failed search must still clear the output.
    std::vector<platform::FolderEntry> entries{{"stale", platform::EntryKind::File}};
    EXPECT_FALSE(platform::SearchFolder(P("missing"), entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(FolderSearchTest, CanonicalPathResolvesDotsLinksAndMissingTails)
{
    ASSERT_EQ(mkdir(P("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(P("a/b").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a/b", P("l").c_str()), 0);
    char real[4096];
    // The expected paths use the resolved root, as the temporary directory may itself be reached
    // through a link.
    ASSERT_NE(realpath(m_root.c_str(), real), nullptr);
    const std::string root = real;

    struct Case
    {
        // The cases show that an existing prefix is resolved through links, a missing tail is kept
        // as written, a ".." after a missing name is applied by text, and "/.." stays "/".
        std::string in, out;
    } cases[] = {
        {P("a/b"), root + "/a/b"},
        {P("a//./b/"), root + "/a/b"},
        {P("a/b/../b"), root + "/a/b"},
        {P("l"), root + "/a/b"},
        {P("l/.."), root + "/a"},
        {P("l/new/x"), root + "/a/b/new/x"},
        {P("new/../a"), root + "/a"},
        {"/", "/"},
        {"/..", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::CanonicalPath(c.in).ToStdString(), c.out) << c.in;
}

} // namespace
