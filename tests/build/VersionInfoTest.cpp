/*
 * Tests CVersionInfo, which reads the version resource of a program file into string tables and a
 * fixed part and writes them back. Each test works on its own copy: either the fixture program, or
 * a program built from raw resource bytes. The test loads the copy with CVersionInfo, edits it,
 * calls WriteVersionResource, and then reads it back two ways: with a fresh CVersionInfo, and by
 * walking the raw block with NodeAt and Find, which parse it without the reader under test. The
 * cases cover an unchanged round trip, edits and empty values, a named block in two languages, a
 * file with no block, damaged lengths and a block too large to write.
 */
#include <gtest/gtest.h>

#include "build/VersionInfo.h"
#include "common/ResourceFixture.h"
#include "platform/LittleEndian.h"
#include "platform/ResourceModule.h"

#include <algorithm>
#include <random>

using korvtest::ReadBytes;
using korvtest::TempFolder;

namespace {

// Copies the fixture under the name "Shop" into the temporary folder, so that writes land on the
// copy and the fixture itself never changes.
std::string CopyOfLumbrex(const TempFolder& dir)
{
    const std::string path = dir / "Shop";
    korvtest::CopyFile(KORV_RESOURCE_PROBE, path);
    return path;
}

// Returns the raw version resource for this name and language, or an empty vector when there is
// none. A failed load only records a non-fatal expectation, so the caller still gets a result and
// carries on.
std::vector<std::uint8_t> VersionBlock(const std::string& path, const platform::ResId& name = 1,
                                       std::uint16_t language = 1033)
{
    platform::ResourceModule module;
    EXPECT_TRUE(module.Load(wxString(path)));
    const auto* data = module.Find(platform::kResTypeVersion, name, language);
    return data ? *data : std::vector<std::uint8_t>();
}

// A program file with this version block as its only resource, written
// without the layer's careful commit so that many rounds stay fast.
void WriteProgramWithBlock(const std::string& path, const std::vector<std::uint8_t>& block)
{
    platform::ResourceSection section;
    platform::ResourceEntry entry;
    entry.type = platform::kResTypeVersion;
    entry.name = 1;
    entry.language = 1033;
    entry.data = block;
    section.Put(entry);
    // Builds the file as four magic bytes, then the serialized section, then its size and a zero
    // as little-endian 32-bit words, then the marker. This is the layout CVersionInfo reads back
    // in the damaged-length rounds below.
    std::vector<std::uint8_t> bytes = {0x7F, 'E', 'L', 'F'};
    const std::vector<std::uint8_t> res = section.Serialize();
    bytes.insert(bytes.end(), res.begin(), res.end());
    platform::AppendLE32(bytes, std::uint32_t(res.size()));
    platform::AppendLE32(bytes, 0);
    // Only the eight characters are pushed, with no terminating zero.
    for (char c : std::string("KorvRes1"))
        bytes.push_back(std::uint8_t(c));
    korvtest::WriteBytes(path, bytes);
}

} // namespace

// Loads the fixture, checks what was parsed and writes it back unchanged. The block must then
// match byte for byte, so every key, order, padding and length has to be reproduced.
TEST(VersionInfo, LumbrexBlockRoundTripsByteForByte)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    const std::vector<std::uint8_t> before = VersionBlock(path);
    ASSERT_FALSE(before.empty());

    CVersionInfo info(path);
    ASSERT_EQ(info.m_stringFileInfo.m_lstStringTables.size(), 1u);
    const CStringTable& table = *info.m_stringFileInfo.m_lstStringTables.front();
    EXPECT_EQ(table.m_strKey, "040904e4");
    EXPECT_EQ(table.m_lstStrings.size(), 8u);
    // The fixture has no "Comments" string; the next test relies on this to see a new key appended
    // after the existing eight.
    EXPECT_EQ(table.m_mapStrings.count("Comments"), 0u);
    // StringFileInfo comes before VarFileInfo in this block; the versions fixture has the opposite
    // order.
    EXPECT_TRUE(info.m_bStringFileInfoFirst);
    EXPECT_EQ(info.m_wLanguage, 1033);
    EXPECT_EQ(info.m_vsFixedFileInfo.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.m_vsFixedFileInfo.dwFileVersionMS, 0x00010000u);
    ASSERT_TRUE(info.WriteVersionResource());
    EXPECT_EQ(VersionBlock(path), before);
}

namespace {

// A program file (a few bytes standing in for the executable part) with the
// resources of the versions.rc fixture.
std::string ProgramWithVersions(const TempFolder& dir)
{
    const std::string path = dir / "versions";
    // The four bytes are the whole program. WriteProgramResources then adds the section parsed
    // from the compiled versions fixture.
    korvtest::WriteBytes(path, {0x7F, 'E', 'L', 'F'});
    const std::vector<std::uint8_t> res = ReadBytes(KORV_VERSIONS_RES);
    platform::ResourceSection section;
    EXPECT_TRUE(section.Parse(res.data(), res.size()));
    platform::ResourceError error;
    EXPECT_TRUE(platform::WriteProgramResources(wxString(path), section, error));
    return path;
}

// Holds the three 16-bit header words (total length, value length, type), the UTF-16 key, and the
// offset where the value starts after the key and its padding.
struct Node
{
    std::uint16_t length, valueLength, type;
    std::u16string key;
    size_t valueOffset;
};

// The structure at offset of a block (as the tests read it, independently of
// the reader under test).
Node NodeAt(const std::vector<std::uint8_t>& block, size_t offset)
{
    // The three header words sit at offset, offset + 2 and offset + 4, all little-endian.
    Node node{platform::ReadLE16(&block[offset]),
              platform::ReadLE16(&block[offset + 2]),
              platform::ReadLE16(&block[offset + 4]),
              {},
              0};
    size_t p = offset + 6;
    // Collects UTF-16 units until a zero unit; p is left pointing at that terminator.
    while (char16_t unit = platform::ReadLE16(&block[p])) {
        node.key.push_back(unit);
        p += 2;
    }
    // Steps past the 2-byte terminator, then rounds up to a multiple of 4. Example: "Comments" at
    // offset 98 puts p at 98 + 6 + 16 = 120; 122 rounds up to 124.
    node.valueOffset = (p + 2 + 3) & ~size_t(3);
    return node;
}

// Offset of the first structure with this key at or after from.
size_t Find(const std::vector<std::uint8_t>& block, const std::u16string& key, size_t from = 0)
{
    // Appending the zero terminator stops a longer key that merely begins with these units from
    // matching.
    std::vector<std::uint8_t> pattern;
    for (char16_t unit : key)
        platform::AppendLE16(pattern, unit);
    platform::AppendLE16(pattern, 0);
    const auto at =
        std::search(block.begin() + std::ptrdiff_t(from), block.end(), pattern.begin(), pattern.end());
    // Steps back 6 bytes over the header words that precede the key. Returns npos when the key
    // does not occur at or after from.
    return at == block.end() ? std::string::npos : size_t(at - block.begin()) - 6;
}

// The string keys in stored order, so that tests can check where new keys were placed.
std::vector<wxString> Names(const CStringTable& table)
{
    std::vector<wxString> names;
    for (const auto& s : table.m_lstStrings)
        names.push_back(s->m_strKey);
    return names;
}

} // namespace

// Pins the fixture block at 844 bytes. If the fixture changes, it shows up here rather than as
// confusing failures in the tests that patch its bytes.
TEST(VersionInfo, LumbrexBlockIs844Bytes)
{
    EXPECT_EQ(VersionBlock(KORV_RESOURCE_PROBE).size(), 844u);
}

TEST(VersionInfo, SetsStringsAsTheBuildDoes)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    CVersionInfo info(path);
    ASSERT_FALSE(info.m_stringFileInfo.m_lstStringTables.empty());
    CStringTable& table = *info.m_stringFileInfo.m_lstStringTables.front();
    // StringValueRef with a key the table lacks creates it. The expected order further down shows
    // new keys are appended after the existing ones.
    table.StringValueRef("ProductName") = "Shop";
    table.StringValueRef("Comments") = "A shop";
    // Lookup is case-sensitive: "companyname" becomes a second entry, and CompanyName keeps its
    // old value.
    table.StringValueRef("companyname") = "other case";
    table.StringValueRef("LegalCopyright") = "";
    // The fixed part is set directly here; the test checks it separately from the FileVersion
    // string.
    info.m_vsFixedFileInfo.dwFileVersionMS = 0x00020001;
    info.m_vsFixedFileInfo.dwFileVersionLS = 0x00030004;
    info.SetFileVersionString(0x00020001, 0x00030004);
    // Each 32-bit word is printed as its high and low 16-bit halves in decimal, high first. So
    // 0x00010002, 0xFFFF0000 becomes "1, 2, 65535, 0".
    info.SetProductVersionString(0x00010002, 0xFFFF0000);
    ASSERT_TRUE(info.WriteVersionResource());

    CVersionInfo again(path);
    ASSERT_EQ(again.m_stringFileInfo.m_lstStringTables.size(), 1u);
    CStringTable& read = *again.m_stringFileInfo.m_lstStringTables.front();
    EXPECT_EQ(Names(read),
              (std::vector<wxString>{"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                     "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion",
                                     "Comments", "companyname"}));
    EXPECT_EQ(read.StringValueRef("ProductName"), "Shop");
    EXPECT_EQ(read.StringValueRef("CompanyName"), "Tarnwell Applications");
    EXPECT_EQ(read.StringValueRef("FileVersion"), "2, 1, 3, 4");
    EXPECT_EQ(read.StringValueRef("ProductVersion"), "1, 2, 65535, 0");
    EXPECT_EQ(read.StringValueRef("LegalCopyright"), "");
    EXPECT_EQ(again.m_vsFixedFileInfo.dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(again.m_vsFixedFileInfo.dwFileVersionLS, 0x00030004u);

    // The empty value: wValueLength 0 and nothing after the name's padding.
    const std::vector<std::uint8_t> block = VersionBlock(path);
    const size_t at = Find(block, u"LegalCopyright");
    ASSERT_NE(at, std::string::npos);
    const Node empty = NodeAt(block, at);
    EXPECT_EQ(empty.valueLength, 0);
    EXPECT_EQ(empty.type, 1);
    // The node's length ends exactly where its value would start, so an empty value adds no bytes
    // after the key's padding. The next sibling begins right there.
    EXPECT_EQ(at + empty.length, empty.valueOffset);
    EXPECT_EQ(NodeAt(block, empty.valueOffset).key, u"OriginalFilename");
    const Node comments = NodeAt(block, Find(block, u"Comments"));
    // "A shop" is 6 characters plus a terminator, so the value length is 7, counted in UTF-16
    // units for a type 1 (text) node.
    EXPECT_EQ(comments.valueLength, 7);
}

TEST(VersionInfo, KeepsNameLanguageAndOrderAndRebuildsTranslations)
{
    TempFolder dir;
    const std::string path = ProgramWithVersions(dir);
    CVersionInfo info(path);
    // The block has a string name, not a number. Enumeration reports it in upper case, as checked
    // after writing.
    ASSERT_TRUE(info.m_lpszResourceName.has_value());
    EXPECT_EQ(*info.m_lpszResourceName, platform::ResId("AppVersion"));
    EXPECT_EQ(info.m_strResourceName.Upper(), "APPVERSION");
    // The first language in the block's order is 1031, even though a 1033 block also exists.
    EXPECT_EQ(info.m_wLanguage, 1031) << "first language";
    EXPECT_FALSE(info.m_bStringFileInfoFirst);
    ASSERT_EQ(info.m_stringFileInfo.m_lstStringTables.size(), 2u);
    CStringTable& first = *info.m_stringFileInfo.m_lstStringTables.front();
    EXPECT_EQ(first.m_strKey, "040704e4");
    EXPECT_EQ(first.StringValueRef("ProductName"), "Erste");
    EXPECT_EQ(first.StringValueRef("Empty"), "");
    // SetFileVersionString writes the same text into every table, as the loop that follows checks.
    info.SetFileVersionString(0x00020001, 0x00030004);
    for (const auto& table : info.m_stringFileInfo.m_lstStringTables)
        EXPECT_EQ(table->StringValueRef("FileVersion"), "2, 1, 3, 4");
    ASSERT_TRUE(info.WriteVersionResource());

    platform::ResourceModule module;
    ASSERT_TRUE(module.Load(wxString(path)));
    EXPECT_EQ(module.EnumNames(platform::kResTypeVersion), (std::vector<platform::ResId>{"APPVERSION"}));
    // Only the block for the chosen language is rewritten; the 1033 block keeps its 92 bytes.
    EXPECT_EQ(VersionBlock(path, "AppVersion", 1033).size(), 92u) << "the English block stays as it was";
    const std::vector<std::uint8_t> block = VersionBlock(path, "AppVersion", 1031);
    const size_t var = Find(block, u"VarFileInfo");
    const size_t strings = Find(block, u"StringFileInfo");
    ASSERT_NE(var, std::string::npos);
    ASSERT_NE(strings, std::string::npos);
    EXPECT_LT(var, strings) << "VarFileInfo stays first";
    // The Translation value holds a language word and a code-page word for each table. Eight bytes
    // means exactly two pairs, for the two tables.
    const Node translation = NodeAt(block, Find(block, u"Translation"));
    ASSERT_EQ(translation.valueLength, 8);
    const std::uint8_t* words = &block[translation.valueOffset];
    EXPECT_EQ(platform::ReadLE16(words), 0x0407);
    EXPECT_EQ(platform::ReadLE16(words + 2), 0x04E4);
    EXPECT_EQ(platform::ReadLE16(words + 4), 0x0411) << "0409 had no table; 0411 gains a translation";
    EXPECT_EQ(platform::ReadLE16(words + 6), 0x04B0);
    EXPECT_EQ(NodeAt(block, Find(block, u"Empty")).valueLength, 0);
}

TEST(VersionInfo, WithoutAVersionBlock)
{
    TempFolder dir;
    const std::string path = dir / "plain";
    korvtest::WriteBytes(path, {1, 2, 3});
    CVersionInfo info(path);
    EXPECT_FALSE(info.m_lpszResourceName.has_value());
    // With no block, the language stays 0xFFFF and the fixed part stays zeroed. Writing still
    // creates a block, under name 1 and language 0.
    EXPECT_EQ(info.m_wLanguage, 0xFFFF);
    EXPECT_TRUE(info.m_stringFileInfo.m_lstStringTables.empty());
    EXPECT_EQ(info.m_vsFixedFileInfo.dwSignature, 0u);
    info.SetFileVersionString(1, 2); // no tables: nothing to set
    ASSERT_TRUE(info.WriteVersionResource());
    const std::vector<std::uint8_t> block = VersionBlock(path, 1, 0);
    // 92 bytes is the root node with its fixed part and no children.
    EXPECT_EQ(block.size(), 92u) << "root with the fixed part only";
    EXPECT_EQ(NodeAt(block, 0).length, 92);

    // For a file that does not exist, both reading and writing report failure.
    CVersionInfo missing(dir / "missing");
    EXPECT_FALSE(missing.ReadVersionResource(wxString(dir / "missing")));
    EXPECT_FALSE(missing.WriteVersionResource());
}

TEST(VersionInfo, BlocksWithLyingLengthsAreReadOnlyAsFarAsValid)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    const std::vector<std::uint8_t> good = VersionBlock(path);
    const size_t strings = Find(good, u"StringFileInfo");
    const size_t table = Find(good, u"040904e4");
    const size_t company = Find(good, u"CompanyName");
    const size_t product = Find(good, u"ProductVersion");
    // Each case overwrites one 16-bit length word at offset and states how many strings the reader
    // must still return in total.
    struct Case
    {
        const char* what;
        size_t offset;
        std::uint16_t value;
        size_t strings; // strings still read
    } cases[] = {
        {"root longer than the block", 0, 0xFFFF, 8},
        {"root shorter than its fixed part", 0, 60, 0},
        {"root value length not 52", 2, 0x400, 0},
        {"StringFileInfo beyond the root", strings, 0xFFF0, 9}, // takes VarFileInfo for a table
        {"table beyond its parent", table, 0xFFF0, 8},
        {"string beyond its table", product, 0x7FFF, 8},
        {"string length below its header", company, 2, 0},
        {"string key without terminator", company, 10, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block = good;
        // Stores the value little-endian over the two bytes of that length word.
        block[c.offset] = std::uint8_t(c.value);
        block[c.offset + 1] = std::uint8_t(c.value >> 8);
        // The whole program file is rewritten each time, because CVersionInfo reads from the path.
        WriteProgramWithBlock(path, block);
        CVersionInfo info(path);
        size_t count = 0;
        for (const auto& t : info.m_stringFileInfo.m_lstStringTables)
            count += t->m_lstStrings.size();
        EXPECT_EQ(count, c.strings) << c.what;
    }
    // The fixed seed makes the random rounds repeatable. They have no expectations: reading
    // damaged data only has to finish.
    std::mt19937 random(7);
    for (int round = 0; round < 1000; ++round) {
        std::vector<std::uint8_t> block = good;
        // Overwrites 1 to 6 random bytes, the count following round % 6.
        for (int flips = 1 + round % 6; flips > 0; --flips)
            block[random() % block.size()] = std::uint8_t(random());
        // Cuts 0 to 99 bytes off the end; the 844-byte block never becomes empty.
        block.resize(block.size() - random() % 100);
        WriteProgramWithBlock(path, block);
        CVersionInfo info(path);
    }
}

TEST(VersionInfo, BlockThatOutgrowsItsLengthsIsNotWritten)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    const std::vector<std::uint8_t> before = ReadBytes(path);
    CVersionInfo info(path);
    // 40000 characters take 80000 bytes, more than a 16-bit length can hold. The write must fail
    // and leave the file byte-for-byte as it was.
    info.m_stringFileInfo.m_lstStringTables.front()->StringValueRef("Comments") = wxString('x', 40000);
    EXPECT_FALSE(info.WriteVersionResource());
    EXPECT_EQ(ReadBytes(path), before);
}
