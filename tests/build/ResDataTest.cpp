/*
 * Tests CResData, which edits the resources of a program file through a BeginUpdate, edit,
 * EndUpdate cycle. Each test copies the probe program into a temporary folder and may plant extra
 * resources with ResourceUpdate. It then runs CResData's icon, string or splash edits and reloads
 * the file with ResourceModule to check the affected resource bytes, or to check that the file is
 * unchanged byte for byte. Helpers build icon files, split string blocks and capture message boxes
 * by swapping the dialog handler. The last test has windres render the edited resource section as
 * rc text.
 */
#include <gtest/gtest.h>

#include "build/ResData.h"

#include <sys/resource.h>

#include "build/VersionInfo.h"
#include "common/ChildRun.h"
#include "common/ResourceFixture.h"
#include "platform/Dialogs.h"
#include "platform/LittleEndian.h"
#include "platform/ResourceModule.h"
#include "platform/ResourceUpdate.h"
#include "platform/Utf16.h"

#include <sys/stat.h>

using namespace platform;
using korvtest::ReadBytes;
using korvtest::TempFolder;

namespace {

// Name of the icon group the edits target; tests plant and read groups under this id.
constexpr int kGroup = 128;

// Each test edits its own executable copy, so the source stays untouched and tests that chmod the
// file start from mode 0755.
std::string CopyOfLumbrex(const TempFolder& dir)
{
    const std::string path = dir / "Shop";
    korvtest::CopyFile(KORV_RESOURCE_PROBE, path);
    chmod(path.c_str(), 0755);
    return path;
}

// A failed load is only a non-fatal expectation, so the module is still returned and callers' Find
// calls may yield null.
ResourceModule Load(const std::string& path)
{
    ResourceModule module;
    EXPECT_TRUE(module.Load(wxString(path))) << path;
    return module;
}

// An icon file of count images; image i is 40 + i bytes of the value i + 1.
// Its header words are 7 and 9, which a replaced group must not take over.
std::vector<std::uint8_t> IconFile(size_t count)
{
    std::vector<std::uint8_t> ico;
    AppendLE16(ico, 7);
    AppendLE16(ico, 9);
    AppendLE16(ico, std::uint16_t(count));
    // Image data begins after the 6-byte header and one 16-byte directory entry per image; for
    // count 2 the first image sits at 38 and the second at 38 + 40 = 78.
    size_t offset = 6 + 16 * count;
    for (size_t i = 0; i < count; ++i) {
        // Width and height bytes of 16 * (i + 1), then a zero colour count and a zero reserved
        // byte.
        ico.insert(ico.end(), {std::uint8_t(16 * (i + 1)), std::uint8_t(16 * (i + 1)), 0, 0});
        AppendLE16(ico, 1);
        AppendLE16(ico, 32);
        // The size field matches the 40 + i bytes that the second loop writes for image i.
        AppendLE32(ico, std::uint32_t(40 + i));
        AppendLE32(ico, std::uint32_t(offset));
        offset += 40 + i;
    }
    for (size_t i = 0; i < count; ++i)
        ico.insert(ico.end(), 40 + i, std::uint8_t(i + 1));
    return ico;
}

// Each call opens and commits its own update; a failed ASSERT returns from this helper only, so
// the calling test goes on.
void Put(const std::string& path, const ResId& type, const ResId& name, std::uint16_t language,
         const std::vector<std::uint8_t>& data)
{
    ResourceUpdate update;
    ASSERT_TRUE(update.Begin(wxString(path)));
    update.Update(type, name, language, data.data(), data.size());
    ASSERT_TRUE(update.Commit());
}

// Each entry is a 16-bit unit count followed by that many UTF-16 units, and an empty entry is a
// lone zero word; a trailing odd byte is ignored by the loop bound.
std::vector<std::u16string> StringEntries(const std::vector<std::uint8_t>& block)
{
    std::vector<std::u16string> entries;
    size_t offset = 0;
    while (offset + 2 <= block.size()) {
        const size_t count = ReadLE16(block.data() + offset);
        std::u16string text;
        for (size_t i = 0; i < count; ++i)
            text.push_back(char16_t(ReadLE16(block.data() + offset + 2 + 2 * i)));
        entries.push_back(text);
        offset += 2 + 2 * count;
    }
    return entries;
}

// Records the message boxes shown while it lives.
struct MessageBoxRecorder
{
    // Answers wxOK at once so no dialog blocks the test, and keeps the old handler so the
    // destructor can restore it.
    MessageBoxRecorder()
    {
        previous = SetMessageBoxHandler([this](const wxString& text, const wxString& caption, long) {
            shown.push_back(caption + "|" + text);
            return wxOK;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHandler(previous); }
    MessageBoxHandler previous;
    std::vector<wxString> shown;
};

} // namespace

TEST(ResData, ReplacesIconGroupWithFewerOrMoreImages)
{
    // Runs once with a group of 2 images and once with 6, so both shrinking and growing the image
    // list are covered.
    for (size_t count : {2u, 6u}) {
        TempFolder dir;
        const std::string path = CopyOfLumbrex(dir);
        // Images that the group does not list, or in another language, and a
        // group in another language.
        const std::vector<std::uint8_t> foreign(5, 0xEE);
        // These resources are outside the group in language 1033 and must come through the
        // replacement unchanged.
        Put(path, kResTypeIcon, 3, 1031, foreign);
        Put(path, kResTypeIcon, 9, 1033, foreign);
        Put(path, kResTypeGroupIcon, kGroup, 1031, foreign);
        const std::vector<std::uint8_t> ico = IconFile(count);

        CResData resData;
        ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
        EXPECT_TRUE(resData.ReplaceIconGroup(ico.data(), ico.size()));
        ASSERT_TRUE(resData.EndUpdate());

        const ResourceModule module = Load(path);
        const std::vector<std::uint8_t>* group = module.Find(kResTypeGroupIcon, kGroup, 1033);
        ASSERT_NE(group, nullptr);
        // Group entries are 14 bytes: the file's 16-byte entry with its 4-byte offset replaced by
        // a 2-byte image id, so count 2 gives 6 + 28 = 34 bytes.
        ASSERT_EQ(group->size(), 6 + 14 * count);
        // The header words stay those of the existing group, not the file's 7 and 9.
        EXPECT_EQ(ReadLE16(group->data()), 0) << "reserved word of lumbrex's group";
        EXPECT_EQ(ReadLE16(group->data() + 2), 1) << "type word of lumbrex's group";
        EXPECT_EQ(ReadLE16(group->data() + 4), count);
        for (size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = group->data() + 6 + 14 * i;
            // The first 12 bytes of each entry are copied verbatim from the icon file's directory;
            // the ids are then numbered from 1.
            EXPECT_TRUE(std::equal(entry, entry + 12, ico.data() + 6 + 16 * i)) << i;
            EXPECT_EQ(ReadLE16(entry + 12), i + 1);
            const std::vector<std::uint8_t>* image = module.Find(kResTypeIcon, int(i + 1), 1033);
            ASSERT_NE(image, nullptr) << i;
            EXPECT_EQ(*image, std::vector<std::uint8_t>(40 + i, std::uint8_t(i + 1))) << i;
        }
        // Ids above count, up to 4, must be gone after the replacement; for count 6 this loop does
        // not run.
        for (int id = int(count) + 1; id <= 4; ++id)
            EXPECT_EQ(module.Find(kResTypeIcon, id, 1033), nullptr) << "old image " << id << " stays";
        EXPECT_EQ(*module.Find(kResTypeIcon, 3, 1031), foreign);
        EXPECT_EQ(*module.Find(kResTypeIcon, 9, 1033), foreign);
        EXPECT_EQ(*module.Find(kResTypeGroupIcon, kGroup, 1031), foreign);
    }
}

// When the only group is in language 1031, ReplaceIconGroup still reports success but must not
// touch a single byte.
TEST(ResData, IconGroupOutside1033OrMissingIsLeftAlone)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    {
        ResourceUpdate update;
        ASSERT_TRUE(update.Begin(wxString(path)));
        update.Delete(kResTypeGroupIcon, kGroup, 1033);
        // A zero-filled group with room for one 14-byte entry.
        const std::vector<std::uint8_t> group(6 + 14, 0);
        update.Update(kResTypeGroupIcon, kGroup, 1031, group.data(), group.size());
        ASSERT_TRUE(update.Commit());
    }
    const std::vector<std::uint8_t> before = ReadBytes(path);
    const std::vector<std::uint8_t> ico = IconFile(2);
    CResData resData;
    ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
    EXPECT_TRUE(resData.ReplaceIconGroup(ico.data(), ico.size()));
    ASSERT_TRUE(resData.EndUpdate());
    EXPECT_EQ(ReadBytes(path), before);
}

// Every damaged file must be refused while EndUpdate still succeeds and the program stays
// byte-identical.
TEST(ResData, DamagedIconFilesWriteNothing)
{
    const std::vector<std::uint8_t> good = IconFile(3);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"header cut", {0, 0, 1}},
        {"directory cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 6 + 16 * 2 + 5)},
        {"last image cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
    };
    std::vector<std::uint8_t> huge = good;
    // Byte 17 is the most significant byte of the first entry's little-endian size, turning 40
    // (0x28) into 0xFF000028.
    huge[6 + 8 + 3] = 0xFF; // first image claims about 4 GiB
    cases.push_back({"image size beyond the file", huge});
    std::vector<std::uint8_t> wrap = good;
    for (int i = 0; i < 4; ++i)
        wrap[6 + 12 + i] = 0xFF; // offset near 2^32: offset + size wraps in 32 bits
    cases.push_back({"image offset wraps around", wrap});
    std::vector<std::uint8_t> count = good;
    // 65535 entries need 6 + 16 * 65535 bytes of directory, far beyond the 177-byte file.
    count[4] = 0xFF;
    count[5] = 0xFF;
    cases.push_back({"count of 65535 images", count});
    // Overwrites the little-endian size and offset of one directory entry of the good file.
    auto withEntry = [&](size_t index, std::uint32_t size, std::uint32_t offset) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[6 + 16 * index + 8 + i] = std::uint8_t(size >> (8 * i));
            bytes[6 + 16 * index + 12 + i] = std::uint8_t(offset >> (8 * i));
        }
        return bytes;
    };
    // 6 + 48 = 54; images 0, 1 and 2 occupy 54..93, 94..134 and 135..176.
    const std::uint32_t firstImage = 6 + 16 * 3;
    // Entry 1 points at 54, reusing image 0's bytes.
    cases.push_back({"two images share their bytes", withEntry(1, 41, firstImage)});
    // Image 0 grows to 45 bytes and runs to 98, past image 1's start at 94.
    cases.push_back({"an image overlaps the next", withEntry(0, 45, firstImage)});
    // Offset 6 is the first directory entry, not image data.
    cases.push_back({"an image inside the directory", withEntry(2, 42, 6)});
    cases.push_back({"an empty image", withEntry(1, 0, firstImage + 40)});

    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    const std::vector<std::uint8_t> before = ReadBytes(path);
    for (const Case& c : cases) {
        CResData resData;
        ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
        // The empty case passes a null pointer with size 0.
        EXPECT_FALSE(resData.ReplaceIconGroup(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()))
            << c.what;
        EXPECT_TRUE(resData.EndUpdate());
        EXPECT_EQ(ReadBytes(path), before) << c.what;
    }
}

// 20,000 directory entries that all name the whole 320 KB file would queue
// about 6.4 GB of images: refused at once, with little memory. Run in a
// child whose memory is capped, so that a fault shows as a failure rather
// than as a machine out of memory.
TEST(ResData, AnIconFileThatRepeatsItsImagesIsRefusedWithLittleMemory)
{
    const size_t count = 20000;
    // The directory takes 6 + 16 * 20000 = 320006 bytes and fits within the padded 327680-byte
    // file, so each entry is in range on its own; 20000 copies of 327680 bytes come to about 6.55
    // GB.
    std::vector<std::uint8_t> ico;
    AppendLE16(ico, 0);
    AppendLE16(ico, 1);
    AppendLE16(ico, std::uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
        ico.insert(ico.end(), {32, 32, 0, 0});
        AppendLE16(ico, 1);
        AppendLE16(ico, 32);
        AppendLE32(ico, 320 * 1024);
        AppendLE32(ico, 0);
    }
    ico.resize(320 * 1024);

    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    // The child returns an empty string on success, or a reason that the expectation below prints.
    const std::string outcome = korvtest::RunInChild([&]() -> std::string {
#if !defined(__SANITIZE_ADDRESS__)
        // Caps the child's data segment at 1 GiB; the cap is not applied under AddressSanitizer.
        const struct rlimit limit = {rlim_t(1) << 30, rlim_t(1) << 30};
        setrlimit(RLIMIT_DATA, &limit);
#endif
        struct rusage before;
        getrusage(RUSAGE_SELF, &before);
        try {
            CResData resData;
            if (!resData.BeginUpdate(wxString(path)))
                return "cannot begin";
            if (resData.ReplaceIconGroup(ico.data(), ico.size()))
                return "the icon file was taken";
            if (!resData.EndUpdate())
                return "the commit failed";
        } catch (const std::bad_alloc&) {
            return "out of memory";
        }
        struct rusage after;
        getrusage(RUSAGE_SELF, &after);
        // Peak resident size may grow by at most 65536 units, which is 64 MiB where ru_maxrss
        // counts KiB.
        if (after.ru_maxrss - before.ru_maxrss > 64 * 1024)
            return "used " + std::to_string(after.ru_maxrss - before.ru_maxrss) + " KiB";
        return "";
    });
    EXPECT_EQ(outcome, "");
}

TEST(ResData, SetStringEntryRewritesOneEntryOfTheBlock)
{
    struct Case
    {
        unsigned id;
        wxString text;
        size_t length;
        std::u16string expected;
    } cases[] = {
        {57344, "Shop", 4, u"Shop"},
        {57352, "was empty", 9, u"was empty"},
        {57356, "", 0, u""},
        {57346, "800,600 and more", 7, u"800,600"},
        {57347, wxString::FromUTF8("\xF0\x9F\x98\x80!"), 3, u"\U0001F600!"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = CopyOfLumbrex(dir);
        const std::vector<std::uint8_t> before = *Load(path).Find(kResTypeString, 3585, 1033);
        CResData resData;
        ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
        EXPECT_TRUE(resData.SetStringEntry(c.id, c.text, c.length));
        ASSERT_TRUE(resData.EndUpdate());

        const std::vector<std::uint8_t> after = *Load(path).Find(kResTypeString, 3585, 1033);
        std::vector<std::u16string> expected = StringEntries(before);
        ASSERT_EQ(expected.size(), 16u);
        expected[c.id % 16] = c.expected;
        EXPECT_EQ(StringEntries(after), expected) << c.id;
        // A block holds one count word per entry plus every text unit, at 2 bytes each.
        size_t units = 16;
        for (const auto& e : expected)
            units += e.size();
        EXPECT_EQ(after.size(), 2 * units) << c.id;
        // The entries before the changed one keep their bytes.
        size_t prefix = 0;
        for (size_t i = 0; i < c.id % 16; ++i)
            prefix += 2 + 2 * expected[i].size();
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(prefix), after.begin()))
            << c.id;
    }
}

TEST(ResData, SetStringEntryEdgeCases)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    const std::vector<std::uint8_t> before = ReadBytes(path);
    {
        CResData resData;
        ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
        // Id 100 falls in block 7 (100 / 16 + 1), which the probe lacks, so the call succeeds and
        // writes nothing.
        EXPECT_TRUE(resData.SetStringEntry(100, "no block 7", 10)) << "absent block";
        // 65536 units do not fit the 16-bit count word, so the call is refused.
        EXPECT_FALSE(resData.SetStringEntry(57344, wxString('x', 65536), 65536)) << "longer than an entry";
        ASSERT_TRUE(resData.EndUpdate());
        EXPECT_EQ(ReadBytes(path), before);
    }
    {
        CResData resData;
        ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
        // 65535 is the longest entry the count word can hold.
        EXPECT_TRUE(resData.SetStringEntry(57344, wxString('x', 65535), 65535));
        // This id lies in the same block as 57344; after the commit the title has 7 units rather
        // than 65535.
        EXPECT_TRUE(resData.SetStringEntry(57356, "start.php", 9));
        ASSERT_TRUE(resData.EndUpdate());
        wxString title, start;
        const ResourceModule module = Load(path);
        EXPECT_EQ(module.LoadString(57344, title), 7u) << "two entries of one block: only the second stays";
        EXPECT_EQ(module.LoadString(57356, start), 9u);
        EXPECT_EQ(start, "start.php");
    }
}

TEST(ResData, AddSplashImage)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    korvtest::WriteBytes(dir / "empty.jpg", {});
    korvtest::WriteBytes(dir / "splash.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x42});
    CResData resData;
    ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
    // A missing file, an empty file and a directory are each refused; a readable non-empty file is
    // stored as DATA under its file name in 1033.
    EXPECT_FALSE(resData.AddSplashImage(wxString(dir / "missing.jpg")));
    EXPECT_FALSE(resData.AddSplashImage(wxString(dir / "empty.jpg")));
    EXPECT_FALSE(resData.AddSplashImage(wxString(dir.Path())));
    EXPECT_TRUE(resData.AddSplashImage(wxString(dir / "splash.jpg")));
    ASSERT_TRUE(resData.EndUpdate());
    const ResourceModule module = Load(path);
    const std::vector<std::uint8_t>* splash = module.Find("DATA", "splash.jpg", 1033);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(*splash, ReadBytes(dir / "splash.jpg"));
}

TEST(ResData, UpdateCycleFailuresAndTheCommittingDestructor)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    MessageBoxRecorder boxes;
    CResData resData;
    // Before a successful BeginUpdate every call fails, and none of these failures shows a message
    // box.
    EXPECT_FALSE(resData.EndUpdate()) << "no update open";
    EXPECT_FALSE(resData.BeginUpdate(wxString(dir / "missing")));
    const std::vector<std::uint8_t> ico = IconFile(1);
    EXPECT_FALSE(resData.ReplaceIconGroup(ico.data(), ico.size()));
    EXPECT_FALSE(resData.SetStringEntry(57344, "x", 1));
    EXPECT_TRUE(boxes.shown.empty());

    // The program cannot be loaded once the update is open.
    ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
    korvtest::CopyFile(path, dir / "saved");
    // Once the program is removed, both edits and the commit fail, yet only one box, carrying
    // ENOENT, is shown.
    remove(path.c_str());
    EXPECT_FALSE(resData.ReplaceIconGroup(ico.data(), ico.size()));
    EXPECT_FALSE(resData.SetStringEntry(57344, "x", 1));
    EXPECT_FALSE(resData.EndUpdate());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              wxString::Format("Error|aa failed with error %d: %s", ENOENT, strerror(ENOENT)));

    // A commit that fails leaves the program as it was.
    rename((dir / "saved").c_str(), path.c_str());
    const std::vector<std::uint8_t> before = ReadBytes(path);
    ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
    EXPECT_TRUE(resData.SetStringEntry(57344, "Shop", 4));
    // Write permission is removed after the edit is queued, so the commit fails with EACCES and
    // the file keeps its bytes.
    chmod(path.c_str(), 0555);
    EXPECT_FALSE(resData.EndUpdate());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1],
              wxString::Format("Error|aa failed with error %d: %s", EACCES, strerror(EACCES)));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(resData.BeginUpdate(wxString(path))) << "read-only program";
    chmod(path.c_str(), 0755);

    {
        // The destructor commits the pending edit, as the LoadString check below shows.
        CResData committing;
        ASSERT_TRUE(committing.BeginUpdate(wxString(path)));
        EXPECT_TRUE(committing.SetStringEntry(57344, "Shop", 4));
    }
    wxString title;
    Load(path).LoadString(57344, title);
    EXPECT_EQ(title, "Shop");
}

// windres reads back what the build writes: the section of an edited program
// shows the new strings, icon group and version values.
TEST(ResData, WindresReadsTheEditedProgram)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    const std::vector<std::uint8_t> ico = IconFile(2);
    {
        CResData resData;
        ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
        // Committed by the destructor when the scope ends.
        resData.ReplaceIconGroup(ico.data(), ico.size());
    }
    // Each string gets its own cycle, and both entries of block 3585 must show in the output.
    for (const auto& [id, text] : {std::pair<unsigned, wxString>{57344, "Shop"}, {57351, "True"}}) {
        CResData resData;
        ASSERT_TRUE(resData.BeginUpdate(wxString(path)));
        resData.SetStringEntry(id, text, text.length());
    }
    {
        CVersionInfo info{wxString(path)};
        // Edits the first string table's "Comments" value and sets the fixed and string file
        // versions to 2.1.3.4.
        info.m_stringFileInfo.m_lstStringTables.front()->StringValueRef("Comments") = "Built for testing";
        info.m_vsFixedFileInfo.dwFileVersionMS = 0x00020001;
        info.m_vsFixedFileInfo.dwFileVersionLS = 0x00030004;
        info.SetFileVersionString(0x00020001, 0x00030004);
        ASSERT_TRUE(info.WriteVersionResource());
    }
    // Writes the program's resource section to a .res file that windres can read and print as rc
    // text.
    korvtest::WriteBytes(dir / "x.res", korvtest::ResSectionOf(path));
    int status = -1;
    const std::string rc =
        korvtest::RunAndRead(std::string(KORV_WINDRES) + " -i '" + dir / "x.res" + "' -O rc", &status);
    EXPECT_EQ(status, 0);
    for (const char* expected :
         {"57344, \"Shop\"", "57351, \"True\"", "57356, \"index.php\"", "Has 2 elements",
          "FILEVERSION 2, 1, 3, 4", "VALUE \"Comments\", \"Built for testing\"",
          "VALUE \"FileVersion\", \"2, 1, 3, 4\"", "VALUE \"ProductName\", \"Lumbrex\""})
        EXPECT_NE(rc.find(expected), std::string::npos) << expected << "\n" << rc.substr(0, 4000);
    // With 2 images in the new group, image 3 must no longer be listed.
    EXPECT_EQ(rc.find("\n3 3 /* RT_ICON */"), std::string::npos) << "image 3 was deleted";
}
