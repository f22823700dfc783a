/*
 * Tests the resource layer, which keeps a Windows-style resource section in a program file.
 * ResourceSection parses and serializes the section bytes. The section is stored after the
 * executable bytes and is followed by a 16-byte footer. ResourceModule loads a program and looks
 * up entries, strings and icon groups, and ResourceUpdate queues deletions and updates between
 * Begin and Commit. The helpers build string blocks and small program files, and the tests check
 * byte-exact round trips, refusal of damaged sizes, ordering rules, kept file modes and error
 * codes.
 */
#include <gtest/gtest.h>

#include "common/ResourceFixture.h"
#include "platform/LittleEndian.h"
#include "platform/ResourceModule.h"
#include "platform/ResourceUpdate.h"
#include "platform/Text.h"
#include "platform/Utf16.h"

#include <cerrno>
#include <dirent.h>
#include <random>
#include <sys/stat.h>

using namespace platform;
using korvtest::ReadBytes;
using korvtest::TempFolder;
using korvtest::WriteBytes;

namespace {

// Builds a string block: always 16 entries, each a little-endian 16-bit count of UTF-16 units
// followed by those units, with a zero count for each entry not given. For example, {u"ab"} gives
// 2, 'a', 'b' and then fifteen zero counts, 36 bytes in all.
std::vector<std::uint8_t> StringBlock(const std::vector<std::u16string>& entries)
{
    std::vector<std::uint8_t> block;
    for (size_t i = 0; i < 16; ++i) {
        const std::u16string text = i < entries.size() ? entries[i] : std::u16string();
        AppendLE16(block, std::uint16_t(text.size()));
        for (char16_t unit : text)
            AppendLE16(block, unit);
    }
    return block;
}

// Every test entry gets the same memory flags; only type, name, language and data vary.
ResourceEntry Entry(const ResId& type, const ResId& name, std::uint16_t language,
                    std::vector<std::uint8_t> data)
{
    ResourceEntry e;
    e.type = type;
    e.name = name;
    e.language = language;
    e.memoryFlags = 0x30;
    e.data = std::move(data);
    return e;
}

// A program file: some executable bytes, then the given resources.
std::string MakeProgram(const TempFolder& dir, const std::vector<ResourceEntry>& entries,
                        const std::string& name = "prog")
{
    const std::string path = dir / name;
    // Eleven bytes stand in the executable's place; several tests check that these first 11 bytes
    // survive an edit.
    WriteBytes(path, {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7});
    ResourceSection section;
    for (const ResourceEntry& e : entries)
        section.Put(e);
    ResourceError error;
    // A failed write fails the calling test through EXPECT, but the path is still returned.
    EXPECT_TRUE(WriteProgramResources(path, section, error)) << error.text;
    return path;
}

// The bytes of a C string without its terminating null.
std::vector<std::uint8_t> Bytes(const char* text)
{
    return std::vector<std::uint8_t>(text, text + strlen(text));
}

size_t CountFiles(const std::string& folder)
{
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        // Counts every entry except . and ..; the tests use it to see that a commit left no
        // temporary file beside the program.
        while (dirent* e = readdir(dir))
            count += e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."));
        closedir(dir);
    }
    return count;
}

} // namespace

TEST(ResourceSection, ReadsAndWritesWindresOutputByteForByte)
{
    // Parsing a compiled resource file and serializing it again must reproduce every byte.
    const std::vector<std::uint8_t> res = ReadBytes(KORV_RESOURCE_PROBE_RES);
    ResourceSection section;
    ASSERT_TRUE(section.Parse(res.data(), res.size()));
    EXPECT_EQ(section.Serialize(), res);

    ASSERT_EQ(section.Entries().size(), 7u); // four images, the string block, group 128, version 1
    EXPECT_EQ(section.Names(kResTypeIcon), (std::vector<ResId>{1, 2, 3, 4}));
    EXPECT_NE(section.Find(kResTypeGroupIcon, 128, kLanguageEnglishUS), nullptr);
    EXPECT_NE(section.Find(kResTypeString, 3585, kLanguageEnglishUS), nullptr);
    EXPECT_NE(section.Find(kResTypeVersion, 1, kLanguageEnglishUS), nullptr);
}

TEST(ResourceSection, RefusesHeadersThatLieAboutTheirSizes)
{
    ResourceSection good;
    good.Put(Entry("DATA", "splash.jpg", 1033, Bytes("picture")));
    // Each case damages one 32-bit little-endian field of this valid two-entry section; Parse must
    // fail and leave the section empty.
    const std::vector<std::uint8_t> valid = good.Serialize();
    // The second entry starts at 32: data size, header size, then the names.
    struct Case
    {
        const char* what;
        size_t offset;
        std::uint32_t value;
    } cases[] = {
        {"data size beyond the end", 32, 0x7FFFFFFF},
        {"data size just beyond the end", 32, 9},
        {"header size beyond the end", 36, 0xFFFFFFF0},
        {"header size below its own fields", 36, 4},
        {"header too short for its names", 36, 12},
        {"header ends before the fixed fields", 36, 48},
        {"first entry carries data", 0, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = valid;
        // Writes the value low byte first, matching the little-endian fields.
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = std::uint8_t(c.value >> (8 * i));
        ResourceSection section;
        EXPECT_FALSE(section.Parse(bytes.data(), bytes.size())) << c.what;
        EXPECT_TRUE(section.IsEmpty()) << c.what;
    }

    ResourceSection section;
    EXPECT_FALSE(section.Parse(valid.data(), 0)) << "empty";
    // Skipping the empty leading entry makes an otherwise valid section fail.
    EXPECT_FALSE(section.Parse(valid.data() + 32, valid.size() - 32)) << "no empty first entry";
    // Every cut that falls inside an entry is refused, never read past.
    for (size_t size = 1; size < valid.size(); ++size) {
        // A cut at 32 leaves only the empty first entry, and a cut at 95 loses only the final
        // padding byte; every other length ends inside a header or in the data.
        std::vector<std::uint8_t> cut(valid.begin(), valid.begin() + size);
        // Only the padding after the last data block may be missing.
        EXPECT_EQ(section.Parse(cut.data(), cut.size()), size == 32 || size == 95) << "cut at " << size;
    }
}

TEST(ResourceSection, SurvivesRandomDamage)
{
    const std::vector<std::uint8_t> res = ReadBytes(KORV_RESOURCE_PROBE_RES);
    // The fixed seed makes all 3000 rounds the same on every run. Each round overwrites 1 to 8 of
    // the first 200 bytes and cuts up to 63 bytes from the end. The result of Parse is not
    // checked; each round must only return.
    std::mt19937 random(4);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = res;
        for (int flips = 1 + round % 8; flips > 0; --flips)
            bytes[random() % 200] = std::uint8_t(random());
        bytes.resize(bytes.size() - random() % 64);
        ResourceSection section;
        section.Parse(bytes.data(), bytes.size());
    }
}

TEST(ResourceSection, EnumeratesNamesAndLanguagesInWin32Order)
{
    ResourceSection section;
    for (const ResourceEntry& e :
         {Entry(kResTypeVersion, 7, 1033, {}), Entry(kResTypeVersion, "zeta", 1031, {}),
          Entry(kResTypeVersion, 2, 1033, {}), Entry(kResTypeVersion, "Alpha", 1033, {}),
          Entry(kResTypeVersion, "alpha", 0, {}), Entry(kResTypeIcon, 1, 1033, {})})
        section.Put(e);
    // Names sort before numbers and numbers ascend; Alpha and alpha count as one name, so names
    // compare without regard to case.
    EXPECT_EQ(section.Names(kResTypeVersion), (std::vector<ResId>{"ALPHA", "zeta", 2, 7}));
    // The languages of one name come in ascending order.
    EXPECT_EQ(section.Languages(kResTypeVersion, "ALPHA"), (std::vector<std::uint16_t>{0, 1033}));
    EXPECT_TRUE(section.Languages(kResTypeVersion, 3).empty());
    // A number and the string of its digits are different ids.
    EXPECT_NE(ResId(3), ResId("3"));
}

TEST(ProgramFile, WithoutFooterHasNoResources)
{
    TempFolder dir;
    WriteBytes(dir / "plain", Bytes("just an executable"));
    ResourceModule module;
    // A file without a footer loads and has an empty section.
    ASSERT_TRUE(module.Load(wxString(dir / "plain")));
    EXPECT_TRUE(module.Section().IsEmpty());

    ResourceUpdate update;
    ASSERT_TRUE(update.Begin(wxString(dir / "plain")));
    ASSERT_TRUE(update.Update(kResTypeRcData, 5, 1033, "abc", 3));
    ASSERT_TRUE(update.Commit()) << update.LastError().text;
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / "plain");
    // The update appends after the original bytes, which stay in front.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 18), "just an executable");
    ASSERT_TRUE(module.Load(wxString(dir / "plain")));
    ASSERT_NE(module.Find(kResTypeRcData, 5, 1033), nullptr);
    EXPECT_EQ(*module.Find(kResTypeRcData, 5, 1033), Bytes("abc"));
}

TEST(ProgramFile, DamagedFooterOrSectionIsRefused)
{
    TempFolder dir;
    const std::string path = MakeProgram(dir, {Entry(kResTypeRcData, 1, 1033, Bytes("payload"))});
    const std::vector<std::uint8_t> good = ReadBytes(path);
    const size_t footer = good.size() - 16; // the section is 72 bytes: one length byte
    // The footer starts with the section length; the section begins that many bytes before the
    // footer, and its second entry 32 bytes later.
    const size_t secondEntry = footer - ReadLE32(good.data() + footer) + 32;
    struct Case
    {
        const char* what;
        size_t offset;
        // A 3 at byte 3 makes the length huge, and an 8 at byte 0 makes it shorter than the
        // 32-byte empty first entry. A 1 at byte 7 sets a bit above the low 32 bits, and 0xFF at
        // byte 1 of the second entry's data size pushes that size past the section.
        std::uint8_t value;
    } cases[] = {
        {"length beyond the file", footer + 3, 0x10},
        {"length below an empty entry", footer, 8},
        {"length wider than 32 bits", footer + 7, 1},
        {"section data size lies", secondEntry + 1, 0xFF},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        WriteBytes(path, bytes);
        ResourceModule module;
        EXPECT_FALSE(module.Load(wxString(path))) << c.what;
        // Both the reader and the updater refuse the damaged file, the reader with ENOEXEC, and
        // the file stays as written.
        EXPECT_EQ(module.LastError().code, ENOEXEC) << c.what;
        ResourceUpdate update;
        EXPECT_FALSE(update.Begin(wxString(path))) << c.what;
        EXPECT_FALSE(update.LastError().text.empty()) << c.what;
        EXPECT_EQ(ReadBytes(path), bytes) << c.what;
    }
}

TEST(ResourceUpdate, AppliesQueuedChangesInOrderAndKeepsTheRest)
{
    TempFolder dir;
    const std::string path = MakeProgram(dir, {Entry(kResTypeRcData, 1, 1033, Bytes("one")),
                                               Entry(kResTypeRcData, 2, 1033, Bytes("two")),
                                               Entry(kResTypeRcData, 2, 1031, Bytes("zwei"))});
    // An unusual mode, so the test can check that the commit keeps it on the rewritten file.
    chmod(path.c_str(), 0751);
    const std::vector<std::uint8_t> before = ReadBytes(path);

    ResourceUpdate update;
    ASSERT_TRUE(update.Begin(wxString(path)));
    EXPECT_TRUE(update.Delete(kResTypeRcData, 1, 1033));
    EXPECT_TRUE(update.Update(kResTypeRcData, 1, 1033, "new", 3)); // re-added after its deletion
    EXPECT_TRUE(update.Update(kResTypeRcData, 2, 1033, "TWO", 3));
    EXPECT_TRUE(update.Delete(kResTypeRcData, 2, 1031));
    EXPECT_TRUE(update.Delete(kResTypeRcData, 9, 1033)); // not there: nothing happens
    EXPECT_TRUE(update.Update("DATA", "splash.jpg", 1033, "jpg", 3));
    EXPECT_EQ(ReadBytes(path), before) << "nothing is written before the commit";
    ASSERT_TRUE(update.Commit()) << update.LastError().text;
    EXPECT_FALSE(update.IsOpen());

    const std::vector<std::uint8_t> after = ReadBytes(path);
    // The eleven executable bytes in front must be unchanged.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 11, after.begin())) << "executable part changed";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // Only the program remains in the folder.
    EXPECT_EQ(CountFiles(dir.Path()), 1u) << "temporary file left behind";

    ResourceModule module;
    ASSERT_TRUE(module.Load(wxString(path)));
    const auto& entries = module.Section().Entries();
    // Name 2 keeps its place with its new data and the German 2 is gone. Name 1 follows because
    // deleting and re-adding it put it at the end, and the DATA entry comes last.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, ResId(2));
    EXPECT_EQ(entries[0].data, Bytes("TWO"));
    EXPECT_EQ(entries[1].name, ResId(1));
    EXPECT_EQ(entries[1].data, Bytes("new"));
    // Stored as DATA, the type equals data and the name is found as SPLASH.JPG, so both compare
    // without regard to case.
    EXPECT_EQ(entries[2].type, ResId("data"));
    EXPECT_EQ(*module.Find("DATA", "SPLASH.JPG", 1033), Bytes("jpg"));
}

// Program paths are bytes: a folder name that is not ASCII, or not even
// UTF-8, must not go through the C library's locale on its way to the system.
TEST(ResourceUpdate, ProgramsInFoldersWithAnyNameAreEditedAndRead)
{
    // One folder name is valid UTF-8 with non-ASCII letters; the other holds a byte that is not
    // UTF-8.
    for (const std::string& folder : {std::string("K\xc3\xa4se \xe2\x82\xac"), std::string("caf\xe9")}) {
        TempFolder dir;
        const std::string sub = dir.Path() + "/" + folder;
        ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
        // Built in the temporary folder and then renamed into the odd folder, so only Begin,
        // Commit and Load meet the odd name.
        const std::string made = MakeProgram(dir, {Entry(kResTypeRcData, 1, 1033, Bytes("one"))});
        const std::string path = sub + "/program";
        ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
        const wxString name = platform::FromPathBytes(path);

        ResourceUpdate update;
        ASSERT_TRUE(update.Begin(name)) << folder;
        EXPECT_TRUE(update.Update(kResTypeRcData, 1, 1033, "new", 3));
        ASSERT_TRUE(update.Commit()) << folder << ": " << update.LastError().text;
        ResourceModule module;
        ASSERT_TRUE(module.Load(name)) << folder;
        EXPECT_EQ(*module.Find(kResTypeRcData, 1, 1033), Bytes("new")) << folder;
    }
}

TEST(ResourceUpdate, DiscardAndDeleteExisting)
{
    TempFolder dir;
    const std::string path = MakeProgram(dir, {Entry(kResTypeRcData, 1, 1033, Bytes("one"))});
    const std::vector<std::uint8_t> before = ReadBytes(path);
    ResourceUpdate update;
    ASSERT_TRUE(update.Begin(wxString(path)));
    update.Update(kResTypeRcData, 2, 1033, "x", 1);
    // Discard drops the queued change and ends the update, so the later Update and Commit fail and
    // the file is untouched.
    update.Discard();
    EXPECT_FALSE(update.Update(kResTypeRcData, 2, 1033, "x", 1));
    EXPECT_FALSE(update.Commit());
    EXPECT_EQ(ReadBytes(path), before);

    // The true argument drops all existing resources, so an empty commit leaves just the 11
    // executable bytes.
    ASSERT_TRUE(update.Begin(wxString(path), true));
    ASSERT_TRUE(update.Commit());
    EXPECT_EQ(ReadBytes(path).size(), 11u) << "no resources: no section and no footer";
}

TEST(ResourceUpdate, MissingOrReadOnlyFiles)
{
    TempFolder dir;
    ResourceUpdate update;
    EXPECT_FALSE(update.Begin(wxString(dir / "missing")));
    // A missing file gives ENOENT, with the text strerror gives for it.
    EXPECT_EQ(update.LastError().code, ENOENT);
    EXPECT_EQ(update.LastError().text, wxString(strerror(ENOENT)));

    const std::string path = MakeProgram(dir, {Entry(kResTypeRcData, 1, 1033, Bytes("one"))});
    // Begin needs write access: a read-only file fails at once with EACCES.
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(update.Begin(wxString(path)));
    EXPECT_EQ(update.LastError().code, EACCES);

    // Made read-only after the update began: the commit fails and the file
    // stays as it was, with no temporary file beside it.
    chmod(path.c_str(), 0644);
    const std::vector<std::uint8_t> before = ReadBytes(path);
    ASSERT_TRUE(update.Begin(wxString(path)));
    update.Update(kResTypeRcData, 1, 1033, "changed", 7);
    // The mode changes between Begin and Commit.
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(update.Commit());
    EXPECT_EQ(update.LastError().code, EACCES);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(CountFiles(dir.Path()), 1u);

    // Removed after the update began.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(update.Begin(wxString(path)));
    // Removing the program after Begin makes Commit fail with ENOENT.
    remove(path.c_str());
    EXPECT_FALSE(update.Commit());
    EXPECT_EQ(update.LastError().code, ENOENT);
}

TEST(ResourceModule, LoadStringReadsCountedEntries)
{
    TempFolder dir;
    const std::u16string astral = u"x\U0001F600y";
    // Five bytes: the count of whole and one and a half units, so the block ends inside its first
    // entry.
    std::vector<std::uint8_t> truncated = StringBlock({u"whole"});
    truncated.resize(5);
    const std::string path =
        MakeProgram(dir, {Entry(kResTypeString, 3585, 1033, StringBlock({u"Lumbrex", u"", u"0,0"})),
                          Entry(kResTypeString, 3585, 1031, StringBlock({u"Deutsch"})),
                          Entry(kResTypeString, 1, 1031, StringBlock({u"", astral})),
                          Entry(kResTypeString, 2, 1033, truncated)});
    ResourceModule module;
    ASSERT_TRUE(module.Load(wxString(path)));
    struct Case
    {
        unsigned id;
        size_t length;
        wxString text;
    } cases[] = {
        {57344, 7, "Lumbrex"},     // block 3585 index 0, English preferred over German
        {57346, 3, "0,0"},         // index 2
        {57345, 0, "unchanged"},   // empty entry
        {57350, 0, "unchanged"},   // index 6, empty
        {1, 3, FromUtf16(astral)}, // block 1 in its only language; a surrogate pair is one character
        {16, 0, "unchanged"},      // block 2 ends inside its first entry
        {100, 0, "unchanged"},     // block 7 is missing
    };
    for (const Case& c : cases) {
        wxString text = "unchanged";
        // Returns the length with a surrogate pair counted once and writes text only when that
        // length is above 0, so empty, cut and missing entries leave "unchanged".
        EXPECT_EQ(module.LoadString(c.id, text), c.length) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
}

TEST(ResourceModule, RebuildsTheIconFileOfAGroup)
{
    ResourceModule module;
    ASSERT_TRUE(module.Load(KORV_RESOURCE_PROBE));
    std::vector<std::uint8_t> ico;
    // Group 128 and its images are rebuilt into an icon file equal byte for byte to
    // KORV_LUMBREX_ICO; group 129 does not exist.
    ASSERT_TRUE(module.LoadIconFile(128, ico));
    EXPECT_EQ(ico, ReadBytes(KORV_LUMBREX_ICO));
    EXPECT_FALSE(module.LoadIconFile(129, ico));
}

TEST(ResourceModule, EditedProgramStillRunsAndReadsItsOwnResources)
{
    TempFolder dir;
    const std::string copy = dir / "probe";
    korvtest::CopyFile(KORV_RESOURCE_PROBE, copy);
    chmod(copy.c_str(), 0755);
    const std::vector<std::uint8_t> original = ReadBytes(copy);

    // The probe prints the string of each id given, one per line; 57352 has no string and prints
    // an empty line.
    EXPECT_EQ(korvtest::RunAndRead("'" + copy + "' 57344 57356 57352"), "Lumbrex\nindex.php\n\n");

    ResourceUpdate update;
    ASSERT_TRUE(update.Begin(wxString(copy)));
    // Replaces the English block 3585, so 57344 gets the new text and 57356 stays empty.
    update.Update(kResTypeString, 3585, 1033, StringBlock({u"Shop \u00e9t\u00e9"}).data(),
                  StringBlock({u"Shop \u00e9t\u00e9"}).size());
    ASSERT_TRUE(update.Commit()) << update.LastError().text;

    int status = -1;
    // The new text comes back UTF-8 encoded, and the edited program still exits with 0.
    EXPECT_EQ(korvtest::RunAndRead("'" + copy + "' 57344 57356", &status), "Shop \xc3\xa9t\xc3\xa9\n\n");
    EXPECT_EQ(status, 0);
    ResourceSection section;
    ResourceError error;
    ASSERT_TRUE(ReadProgramResources(wxString(KORV_RESOURCE_PROBE), section, error));
    // Executable length is the file size less the section and the 16-byte footer; those leading
    // bytes must be identical after the edit.
    const size_t execLength = original.size() - section.Serialize().size() - 16;
    const std::vector<std::uint8_t> edited = ReadBytes(copy);
    ASSERT_GT(edited.size(), execLength);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + execLength, edited.begin()));
}
