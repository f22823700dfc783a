#include <gtest/gtest.h>

#include <string>

#include "common/ResourceFixture.h"
#include "ide/core/FileKindRules.h"

namespace {

using korvtest::TempFolder;
using korvtest::WriteBytes;

CFileKindRules DefaultRules()
{
    return CFileKindRules(CFileKindRules::kDefaultHtmlMask, CFileKindRules::kDefaultTxtMask,
                          CFileKindRules::kDefaultImageMask);
}

// Names that are decided by their extension alone: none of these files
// exists, so reaching the contents test would give 0.
TEST(ClassifyFile, ByExtensionWithTheDefaultMasks)
{
    const struct
    {
        const char* path;
        int kind;
    } cases[] = {
        {"/site/INDEX.PHP", kFileHtml},
        {"/site/index.php", kFileHtml},
        {"page.htd", kFileHtml},
        {"page.tmpl", kFileHtml},
        {"a.js", kFileJs},
        {"a.VBS", kFileVbs},
        {"a.css", kFileCss},
        {"a.xml", kFileXml},
        {"a.xsl", kFileText},
        {"notes.TXT", kFileText},
        {"logo.JPG", kFileImage},
        {"music.mid", kFileSound},
        {"a.wav", kFileSound},
        {"a.asf", kFileSound},
        {"data.mdb", kFileMdb},
        {"/a.b/app.exe", kFileOther},
        {"a.ph", kFileOther},
    };
    const CFileKindRules rules = DefaultRules();
    for (const auto& c : cases)
        EXPECT_EQ(rules.ClassifyFile(c.path), c.kind) << c.path;
}

TEST(ClassifyFile, MasksDecideBeforeAndAfterTheFixedExtensions)
{
    // The HTML mask wins over the fixed ".js"; the fixed ".xml" wins over the
    // Txt mask; commas work as separators; blanks around a pattern keep it
    // from matching.
    const CFileKindRules rules("*.PHP,*.js", "*.xml;*.log", " *.png;*.gif ");
    EXPECT_EQ(rules.ClassifyFile("a.php"), kFileHtml);
    EXPECT_EQ(rules.ClassifyFile("a.js"), kFileHtml);
    EXPECT_EQ(rules.ClassifyFile("a.xml"), kFileXml);
    EXPECT_EQ(rules.ClassifyFile("a.log"), kFileText);
    EXPECT_EQ(rules.ClassifyFile("a.png"), kFileOther);
    EXPECT_EQ(rules.ClassifyFile("a.gif"), kFileOther);
    EXPECT_EQ(rules.ClassifyFile("a.htm"), kFileOther);
}

TEST(ClassifyFile, EmptyMasksLeaveOnlyTheFixedExtensions)
{
    const CFileKindRules rules("", "", "");
    EXPECT_EQ(rules.ClassifyFile("a.php"), kFileOther);
    EXPECT_EQ(rules.ClassifyFile("a.css"), kFileCss);
    // An empty mask list is ";;", which the name without extension (";*;")
    // does not match.
    EXPECT_EQ(rules.ClassifyFile("/no/such/README"), kFileOther);
}

TEST(ClassifyFile, FilesWithoutAKnownExtensionAreRead)
{
    TempFolder temp;
    WriteBytes(temp / "README", {'h', 'e', 'l', 'l', 'o', '\n'});
    WriteBytes(temp / "empty", {});
    WriteBytes(temp / "blob.bin", {'M', 'Z', 0, 1});
    // A zero byte far beyond the first piece that is read still counts.
    std::vector<uint8_t> late(200 * 1024, 'a');
    late.back() = 0;
    WriteBytes(temp / "late-zero", late);

    const CFileKindRules rules = DefaultRules();
    EXPECT_EQ(rules.ClassifyFile(temp / "README"), kFileText);
    EXPECT_EQ(rules.ClassifyFile(temp / "empty"), kFileOther);
    EXPECT_EQ(rules.ClassifyFile(temp / "blob.bin"), kFileOther);
    EXPECT_EQ(rules.ClassifyFile(temp / "late-zero"), kFileOther);
    EXPECT_EQ(rules.ClassifyFile(temp / "missing"), kFileOther);
    EXPECT_EQ(rules.ClassifyFile(temp.Path()), kFileOther); // a folder
}

TEST(RouteOfKind, TextImageAndHex)
{
    for (int kind : {1, 3, 4, 5, 6, 7})
        EXPECT_EQ(RouteOfKind(kind), DocumentRoute::Text) << kind;
    EXPECT_EQ(RouteOfKind(kFileImage), DocumentRoute::Image);
    for (int kind : {0, 2, 8, 10, 11, -1, 12})
        EXPECT_EQ(RouteOfKind(kind), DocumentRoute::Hex) << kind;
}

TEST(FileExtensionKey, LastDotOfTheLastComponent)
{
    const struct
    {
        const char* path;
        const char* key;
    } cases[] = {
        {"A.PHP", ".php"},
        {"/x/b.php", ".php"},
        {"readme", ""},
        {"/a.b/readme", ""},
        {"a.b\\readme", ".b\\readme"},
        {"arc.tar.GZ", ".gz"},
        {".htaccess", ".htaccess"},
        {"name.", "."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExtensionKey(c.path), c.key) << c.path;
}

TEST(DocumentPathOf, FoldsSeparatorsOnce)
{
    // A backslash is a character of a file name here, not a separator.
    EXPECT_EQ(DocumentPathOf("/site\\sub\\index.php"), "/site\\sub\\index.php");
    EXPECT_EQ(DocumentPathOf("/site//index.php"), "/site/index.php");
    EXPECT_EQ(DocumentPathOf("//server/share/a"), "/server/share/a");
    EXPECT_TRUE(SameDocumentPath(DocumentPathOf("/site/index.php"), DocumentPathOf("/site//index.php")));
    EXPECT_FALSE(SameDocumentPath(DocumentPathOf("/site\\index.php"), DocumentPathOf("/site//index.php")));
    // Files that differ only in case are different files here.
    EXPECT_FALSE(SameDocumentPath("/site/index.php", "/SITE/index.php"));
}

} // namespace
