/*
 * Tests of the public ZipWriter API: each test opens an archive in a temp folder of its own, adds
 * memory, folder or file entries, then flushes or finishes it and reads the bytes back with the
 * ZipTestSupport reader. The Archive helper wraps the handle and makes numbered source files;
 * ZipWriterFinish must come last, since Archive::Finish clears the handle. Many tests loop over
 * one thread and eight, so that packing inside each add and packing on workers with a writer
 * thread are both checked. Failures come from real sources: /proc and /sys files whose length
 * changes, missing paths, and a lowered file size limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>
#include <wx/string.h>

#include "ZipTestSupport.h"
#include "build/ZipWriter.h"

using namespace ziptest;

namespace {

// Each kind of source is combined with ZIP_WIDE_NAMES, under which the name and the path are
// passed as wchar_t strings; tests that pass char strings leave the flag off.
constexpr unsigned kMemory = ZIP_SOURCE_MEMORY | ZIP_WIDE_NAMES;
constexpr unsigned kFolder = ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES;
constexpr unsigned kFile = ZIP_SOURCE_FILE | ZIP_WIDE_NAMES;

// Thread counts of the writer: packing inside each add, and a pool of
// workers with a writer thread.
constexpr unsigned kOneThread = 1;
constexpr unsigned kManyThreads = 8;
// Tests that loop over this array run their whole body once per thread count; an ASSERT failure
// returns from the test and skips the remaining count.
const unsigned kThreadCounts[] = {kOneThread, kManyThreads};

std::wstring Wide(const std::string& utf8)
{
    return wxString::FromUTF8(utf8).ToStdWstring();
}

// One archive in a temp folder of its own, written through the public API.
class Archive
{
public:
    // The password and the thread count hold for every entry of this archive; the archive path is
    // fixed inside the temp folder.
    explicit Archive(const char* password = nullptr, unsigned threads = kOneThread)
        : m_path(m_tmp / "Velloc.dll")
    {
        EXPECT_EQ(ZipWriterOpen(Wide(m_path).c_str(), password, &m_handle), ZIP_OK);
        EXPECT_EQ(ZipWriterSetThreads(m_handle, threads), ZIP_OK);
    }
    // Finishes an archive the test left open; Finish() sets the handle to null, so an archive is
    // never finished twice.
    ~Archive()
    {
        if (m_handle != nullptr)
            ZipWriterFinish(m_handle);
    }

    int Memory(const std::string& name, const std::string& data)
    {
        // The length is cast to the API's 32-bit length type.
        return ZipWriterAddEntry(m_handle, Wide(name).c_str(), data.data(),
                                 static_cast<std::uint32_t>(data.size()), kMemory);
    }
    int Folder(const std::string& name)
    {
        // A folder has no source: null data and length 0.
        return ZipWriterAddEntry(m_handle, Wide(name).c_str(), nullptr, 0, kFolder);
    }
    int File(const std::string& name, const std::string& path)
    {
        // For a file source the length argument is 0; the tests expect the writer to take the size
        // from the file itself.
        return ZipWriterAddEntry(m_handle, Wide(name).c_str(), Wide(path).c_str(), 0, kFile);
    }
    // Writes a file into the temp folder and adds it.
    int NewFile(const std::string& name, const std::string& content)
    {
        const std::string path = Source(content);
        return File(name, path);
    }
    // A source file of its own; fileName only matters where the name does.
    std::string Source(const std::string& content, const std::string& fileName = "")
    {
        // Each call gets its own numbered subfolder from m_sources, e.g. the third call writes
        // "<tmp>/2/source", so two sources with the same file name never overwrite each other.
        const std::string path =
            m_tmp / (std::to_string(m_sources++) + "/" + (fileName.empty() ? "source" : fileName));
        WriteBytes(path, content);
        return path;
    }
    int Finish(std::uint32_t* archiveCrc = nullptr)
    {
        // The handle is cleared whatever rc is, because the writer must not be finished again by
        // the destructor.
        const int rc = ZipWriterFinish(m_handle, archiveCrc);
        m_handle = nullptr;
        return rc;
    }
    int Flush() { return ZipWriterFlush(m_handle); }
    std::string FailedSource() const
    {
        // Converts the writer's wide path back to UTF-8, to compare it with the std::string paths
        // the tests passed in.
        return wxString(ZipWriterFailedSource(m_handle)).ToStdString(wxConvUTF8);
    }
    std::string Bytes() const { return ReadBytes(m_path); }

    ZipWriter* Handle() const { return m_handle; }
    const std::string& Path() const { return m_path; }
    const TempFolder& Tmp() const { return m_tmp; }

private:
    TempFolder m_tmp;
    std::string m_path;
    ZipWriter* m_handle = nullptr;
    int m_sources = 0;
};

bool HasEndRecord(const std::string& zip)
{
    // Searches the whole file, not only its last 22 bytes, so an end record written anywhere
    // counts; failed archives must hold none.
    return zip.find("PK\x05\x06") != std::string::npos;
}

std::string DescriptorOf(const CentralRecord& r)
{
    // The 16-byte data descriptor a case with `descriptor` set must have after its data: the
    // signature, then CRC, compressed and uncompressed size, each as four little-endian bytes.
    std::string d("PK\x07\x08", 4);
    for (std::uint32_t v : {r.crc, r.compressedSize, r.uncompressedSize})
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<char>(v >> (8 * i)));
    return d;
}

std::uint32_t Crc(const std::string& s)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

} // namespace

// How each kind of entry ends up in both headers.
struct FlagsCase
{
    const char* what;
    const char* password;
    unsigned kind;
    const char* name;
    const char* storedName;
    std::size_t size;
    std::uint16_t localFlags, centralFlags, method;
    // Whether a data descriptor must follow the entry's data.
    bool descriptor;
};

void PrintTo(const FlagsCase& c, std::ostream* os)
{
    *os << c.what;
}

class ZipWriterFlags : public testing::TestWithParam<FlagsCase>
{
};

TEST_P(ZipWriterFlags, HeadersAndDataMatchTheLayout)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        const FlagsCase& c = GetParam();
        Archive zip(c.password, threads);
        const std::string content = TextBytes(c.size, 5);
        int rc = -1;
        if (c.kind == ZIP_SOURCE_MEMORY)
            rc = zip.Memory(c.name, content);
        else if (c.kind == ZIP_SOURCE_FOLDER)
            rc = zip.Folder(c.name);
        else
            rc = zip.NewFile(c.name, content);
        ASSERT_EQ(rc, ZIP_OK);
        ASSERT_EQ(zip.Finish(), ZIP_OK);

        const std::string bytes = zip.Bytes();
        const auto dir = ReadDirectory(bytes);
        ASSERT_EQ(dir.size(), 1u);
        const CentralRecord& r = dir[0];
        const bool encrypted = c.localFlags & 1;
        // A folder has no data, so its CRC and sizes are those of empty input.
        const std::string expected = c.kind == ZIP_SOURCE_FOLDER ? std::string() : content;

        EXPECT_EQ(r.name, c.storedName);
        EXPECT_EQ(r.local.name, c.storedName);
        EXPECT_EQ(r.versionMadeBy, 0x0B17);
        EXPECT_EQ(r.versionNeeded, 20);
        EXPECT_EQ(r.local.versionNeeded, 20);
        EXPECT_EQ(r.local.flags, c.localFlags);
        EXPECT_EQ(r.flags, c.centralFlags);
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.local.method, c.method);
        EXPECT_EQ(r.local.dosTime, r.dosTime);
        EXPECT_EQ(r.local.dosDate, r.dosDate);
        EXPECT_EQ(r.crc, Crc(expected));
        EXPECT_EQ(r.uncompressedSize, expected.size());
        EXPECT_EQ(EntryContent(bytes, r, c.password ? c.password : ""), expected);
        if (c.method == 0) {
            // A stored encrypted entry's compressed size counts the 12-byte encryption header,
            // e.g. 100 bytes of content give 112.
            EXPECT_EQ(r.compressedSize, expected.size() + (encrypted ? 12 : 0));
        }

        if (c.descriptor) {
            EXPECT_EQ(r.after, DescriptorOf(r));
            // With a descriptor the local header's CRC is 0, since the CRC is known only after the
            // data is written.
            EXPECT_EQ(r.local.crc, 0u);
            // Only a stored entry knows its size before the data is written.
            EXPECT_EQ(r.local.compressedSize, c.method == 0 ? r.compressedSize : 0u);
            EXPECT_EQ(r.local.uncompressedSize, r.uncompressedSize);
        } else {
            EXPECT_EQ(r.after.substr(0, 4), std::string("PK\x01\x02", 4)) << "no descriptor expected";
            EXPECT_EQ(r.local.crc, r.crc);
            EXPECT_EQ(r.local.compressedSize, r.compressedSize);
            EXPECT_EQ(r.local.uncompressedSize, r.uncompressedSize);
        }

        // Extended timestamps: all three times locally, the modification time centrally.
        ASSERT_EQ(r.local.extra.size(), 17u);
        EXPECT_EQ(r.local.extra.substr(0, 5), std::string("UT\x0D\x00\x07", 5));
        ASSERT_EQ(r.extra.size(), 9u);
        EXPECT_EQ(r.extra.substr(0, 5), std::string("UT\x05\x00\x01", 5));
        EXPECT_EQ(r.extra.substr(5), r.local.extra.substr(5, 4));
    }
}

// The cases show the rules: only a last name component ending in .zip, .gz or .tgz, in any case,
// is stored; a password encrypts files and memory entries but never folders; an empty password
// gives the same plain flags as none; folders get a trailing slash and backslashes become slashes.
INSTANTIATE_TEST_SUITE_P(
    Entries, ZipWriterFlags,
    testing::Values(
        FlagsCase{"file list", "secret", ZIP_SOURCE_MEMORY, "FileList.xml", "FileList.xml", 3000, 9, 9, 8,
                  true},
        FlagsCase{"folder", "secret", ZIP_SOURCE_FOLDER, "data", "data/", 0, 0, 0, 0, false},
        FlagsCase{"folder with slash", "secret", ZIP_SOURCE_FOLDER, "data\\img\\", "data/img/", 0, 0, 0, 0,
                  false},
        FlagsCase{"upper-case suffix", "secret", ZIP_SOURCE_FILE, "data\\LIB.ZIP", "data/LIB.ZIP", 100, 9, 9,
                  0, true},
        FlagsCase{"gz", "secret", ZIP_SOURCE_FILE, "data\\a.Gz", "data/a.Gz", 40000, 9, 9, 0, true},
        FlagsCase{"png", "secret", ZIP_SOURCE_FILE, "data\\img\\logo.png", "data/img/logo.png", 100, 9, 9, 8,
                  true},
        FlagsCase{"dot in folder", "secret", ZIP_SOURCE_FILE, "data\\a.zip\\notes.txt",
                  "data/a.zip/notes.txt", 100, 9, 9, 8, true},
        FlagsCase{"suffix in folder only", "secret", ZIP_SOURCE_FILE, "data\\x.zip\\readme",
                  "data/x.zip/readme", 100, 9, 9, 8, true},
        FlagsCase{"plain deflated", nullptr, ZIP_SOURCE_FILE, "data/index.php", "data/index.php", 70000, 2, 2,
                  8, false},
        FlagsCase{"empty password", "", ZIP_SOURCE_MEMORY, "FileList.xml", "FileList.xml", 10, 2, 2, 8,
                  false},
        FlagsCase{"plain stored", nullptr, ZIP_SOURCE_FILE, "data/b.TGZ", "data/b.TGZ", 50000, 0, 0, 0,
                  false},
        FlagsCase{"plain folder", nullptr, ZIP_SOURCE_FOLDER, "data", "data/", 0, 0, 0, 0, false}),
    [](const testing::TestParamInfo<FlagsCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // `what` becomes '_', e.g. "dot in folder" gives "dot_in_folder".
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(ZipWriter, ExternalAttributes)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        Archive zip("pw", threads);
        // A 200-byte image starting with "MZ" whose 4-byte header pointer at offset 60 holds 100,
        // where the signature is placed; the writer is expected to look there to tell executables
        // apart.
        auto pe = [](const char* signature) {
            std::string s(200, '\0');
            s[0] = 'M';
            s[1] = 'Z';
            s[60] = 100; // header pointer
            s.replace(100, 4, signature, 4);
            return s;
        };
        struct Case
        {
            const char* name;
            std::string content;
            mode_t mode;
            std::uint32_t attributes;
        };
        // Only the PE, NE and LE images get the value that LICENSE gets below; the ELF signature,
        // an image cut before the pointed-to header is complete, and a bare "MZ" get plain.txt's
        // value. The read-only and hidden files differ from plain.txt only in their low bits.
        const Case files[] = {
            {"plain.txt", "hello", 0644, 0x81800020},
            {"readonly.txt", "hello", 0444, 0x81000021},
            {".hidden", "x", 0644, 0x81800022},
            {"app.exe", pe("PE\0\0"), 0644, 0x81C00020},
            {"old.exe", pe("NE\0\0"), 0644, 0x81C00020},
            {"vxd.exe", pe("LE\0\0"), 0644, 0x81C00020},
            {"elf.exe", pe("ELF\0"), 0644, 0x81800020},
            {"short.exe", pe("PE\0\0").substr(0, 150), 0644, 0x81800020}, // pointer + 52 beyond the end
            {"tiny.exe", "MZ", 0644, 0x81800020},
        };
        for (const Case& c : files) {
            // The source file carries the entry's name and its mode, since the writer reads both
            // from the file.
            const std::string path = zip.Source(c.content, c.name);
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
            ASSERT_EQ(zip.File(c.name, path), ZIP_OK) << c.name;
        }
        // Memory entries have no file mode: names whose last component has a dot get one value,
        // LICENSE and "data.d\\README" (dot only in the folder) the other.
        const std::pair<const char*, std::uint32_t> memory[] = {{"FileList.xml", 0x81800000},
                                                                {"LICENSE", 0x81C00000},
                                                                {"data.d\\README", 0x81C00000},
                                                                {"data\\README.md", 0x81800000}};
        for (const auto& m : memory)
            ASSERT_EQ(zip.Memory(m.first, "text"), ZIP_OK);
        ASSERT_EQ(zip.Folder("data"), ZIP_OK);
        ASSERT_EQ(zip.Finish(), ZIP_OK);

        const std::string bytes = zip.Bytes();
        const auto dir = ReadDirectory(bytes);
        ASSERT_EQ(dir.size(), std::size(files) + std::size(memory) + 1);
        // The directory keeps add order: files first, then memory entries, then the folder.
        std::size_t i = 0;
        for (const Case& c : files) {
            EXPECT_EQ(dir[i].externalAttributes, c.attributes) << c.name;
            // The executable test must not eat into the data.
            EXPECT_EQ(EntryContent(bytes, dir[i], "pw"), c.content) << c.name;
            ++i;
        }
        for (const auto& m : memory)
            EXPECT_EQ(dir[i++].externalAttributes, m.second) << m.first;
        // The folder, added last, gets a value of its own.
        EXPECT_EQ(dir[i].externalAttributes, 0x41C00010u);
    }
}

TEST(ZipWriter, EmptyFileIsAFinalStaticBlock)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        for (const char* password : {"pw", static_cast<const char*>(nullptr)}) {
            Archive zip(password, threads);
            ASSERT_EQ(zip.NewFile("empty.php", ""), ZIP_OK);
            ASSERT_EQ(zip.Finish(), ZIP_OK);
            const std::string bytes = zip.Bytes();
            const auto dir = ReadDirectory(bytes);
            ASSERT_EQ(dir.size(), 1u);
            // An empty file is still deflated rather than stored, with a CRC and size of 0.
            EXPECT_EQ(dir[0].method, 8);
            EXPECT_EQ(dir[0].crc, 0u);
            EXPECT_EQ(dir[0].uncompressedSize, 0u);
            std::string data = bytes.substr(dir[0].local.dataOffset, dir[0].compressedSize);
            if (password) {
                // 12 bytes of encryption header plus the 2-byte block.
                EXPECT_EQ(dir[0].compressedSize, 14u);
                data = Decrypt(data, password).substr(12);
            }
            // The two bytes of a final, empty, fixed-Huffman deflate block.
            EXPECT_EQ(data, std::string("\x03\x00", 2));
        }
    }
}

TEST(ZipWriter, CheckByteIsHighByteOfDosTime)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        Archive zip("pw", threads);
        ASSERT_EQ(zip.NewFile("a.txt", "abc"), ZIP_OK);
        ASSERT_EQ(zip.Memory("FileList.xml", "<Root/>"), ZIP_OK);
        ASSERT_EQ(zip.NewFile("b.zip", "stored"), ZIP_OK);
        ASSERT_EQ(zip.Finish(), ZIP_OK);
        const std::string bytes = zip.Bytes();
        for (const CentralRecord& r : ReadDirectory(bytes)) {
            const std::string header = Decrypt(bytes.substr(r.local.dataOffset, 12), "pw");
            // Byte 11 of the decrypted header is the check byte; for every entry, deflated file,
            // memory or stored, it must equal the high byte of the entry's DOS time.
            EXPECT_EQ(static_cast<std::uint8_t>(header[11]), r.dosTime >> 8) << r.name;
        }
    }
}

TEST(ZipWriter, EncryptionHeadersDifferBetweenEntriesAndRuns)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        std::string headers[2];
        for (std::string& h : headers) {
            Archive zip("pw", threads);
            ASSERT_EQ(zip.Memory("a.txt", "same"), ZIP_OK);
            ASSERT_EQ(zip.Memory("b.txt", "same"), ZIP_OK);
            ASSERT_EQ(zip.Finish(), ZIP_OK);
            const std::string bytes = zip.Bytes();
            const auto dir = ReadDirectory(bytes);
            ASSERT_EQ(dir.size(), 2u);
            // Only the first 11 bytes are compared: the check byte comes from the time and would
            // match between entries written in the same second.
            const std::string first = Decrypt(bytes.substr(dir[0].local.dataOffset, 12), "pw").substr(0, 11);
            const std::string second = Decrypt(bytes.substr(dir[1].local.dataOffset, 12), "pw").substr(0, 11);
            EXPECT_NE(first, second);
            h = first;
        }
        // The random header bytes also differ between two archives written one after the other.
        EXPECT_NE(headers[0], headers[1]);
    }
}

TEST(ZipWriter, FileTimesAreTakenInUtc)
{
    // A zone far from UTC shows any conversion to local time.
    const char* oldTz = std::getenv("TZ");
    // The value is copied at once, because the pointer getenv returns may not survive the setenv
    // below.
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "America/Los_Angeles", 1);
    // tzset makes the C library reread TZ now, so any local-time conversion in the writer would
    // use the far zone.
    tzset();

    Archive zip;
    const std::string path = zip.Source("x");
    const std::time_t modified = 1614834368; // 2021-03-04 05:06:08 UTC
    const std::time_t accessed = 1614900000;
    struct utimbuf times = {accessed, modified};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    ASSERT_EQ(zip.File("x.txt", path), ZIP_OK);
    ASSERT_EQ(zip.Finish(), ZIP_OK);

    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // TZ is restored before any assertion can return from the test.
    tzset();

    const auto dir = ReadDirectory(zip.Bytes());
    ASSERT_EQ(dir.size(), 1u);
    // DOS time is hour << 11 | minute << 5 | seconds / 2: 05:06:08 gives 5, 6 and 4; Los Angeles
    // time would show another hour.
    EXPECT_EQ(dir[0].dosTime, 5 << 11 | 6 << 5 | 4);
    // DOS date is (year - 1980) << 9 | month << 5 | day: 2021-03-04 gives 41, 3 and 4.
    EXPECT_EQ(dir[0].dosDate, 41 << 9 | 3 << 5 | 4);
    // The extended timestamp holds Unix seconds unconverted: modification time at byte 5 and
    // access time at byte 9 locally, modification time alone centrally.
    EXPECT_EQ(Le32(dir[0].local.extra, 5), static_cast<std::uint32_t>(modified));
    EXPECT_EQ(Le32(dir[0].local.extra, 9), static_cast<std::uint32_t>(accessed));
    EXPECT_EQ(Le32(dir[0].extra, 5), static_cast<std::uint32_t>(modified));
}

TEST(ZipWriter, NameLimits)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        // The limit of 259 counts UTF-8 bytes, not characters: 257 'b' plus this letter makes 259
        // and is accepted, 258 'c' plus it makes 260 and is refused.
        const std::string e = "\xC3\xA9"; // two UTF-8 bytes
        struct Case
        {
            std::string name;
            unsigned kind;
            int result;
            std::string stored;
        };
        // A folder of 259 bytes is accepted although its stored name, with the slash added, has
        // 260.
        const Case cases[] = {
            {std::string(259, 'a'), kMemory, ZIP_OK, std::string(259, 'a')},
            {std::string(260, 'a'), kMemory, ZIP_ERROR_ARGUMENT, ""},
            {std::string(257, 'b') + e, kMemory, ZIP_OK, std::string(257, 'b') + e},
            {std::string(258, 'c') + e, kMemory, ZIP_ERROR_ARGUMENT, ""},
            {std::string(259, 'd'), kFolder, ZIP_OK, std::string(259, 'd') + "/"},
            {"", kMemory, ZIP_ERROR_ARGUMENT, ""},
            {"", kFolder, ZIP_ERROR_ARGUMENT, ""},
            {"caf" + e + "\\men\xC3\xBC.php", kMemory, ZIP_OK, "caf" + e + "/men\xC3\xBC.php"},
        };
        Archive zip(nullptr, threads);
        std::vector<std::string> expected;
        for (const Case& c : cases) {
            const std::wstring name = Wide(c.name);
            // Every case passes the one-byte buffer "x"; the folder case shows that a folder
            // ignores it.
            const int rc = ZipWriterAddEntry(zip.Handle(), name.c_str(), "x", 1, c.kind);
            EXPECT_EQ(rc, c.result) << c.name.size() << " bytes";
            if (rc == ZIP_OK)
                expected.push_back(c.stored);
        }
        ASSERT_EQ(zip.Finish(), ZIP_OK);
        const auto dir = ReadDirectory(zip.Bytes());
        ASSERT_EQ(dir.size(), expected.size());
        for (std::size_t i = 0; i < dir.size(); ++i) {
            EXPECT_EQ(dir[i].name, expected[i]);
            // Bit 11 (0x0800) is the ZIP language encoding flag; names are stored as UTF-8 bytes
            // with the flag left clear.
            EXPECT_EQ(dir[i].flags & 0x0800, 0) << "the UTF-8 flag is never set";
        }
    }
}

TEST(ZipWriter, AnsiNamesAndPathAsName)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        Archive zip(nullptr, threads);
        const std::string path = zip.Source("ansi");
        const std::string name = "dir\\\xC3\xA9t\xC3\xA9.txt";
        // Without ZIP_WIDE_NAMES both strings are char; the UTF-8 name is stored byte for byte
        // except that backslashes become slashes.
        ASSERT_EQ(ZipWriterAddEntry(zip.Handle(), name.c_str(), path.c_str(), 0, ZIP_SOURCE_FILE), ZIP_OK);
        // A null name makes the entry take the source path as its name, unchanged, as dir[1]
        // shows.
        ASSERT_EQ(ZipWriterAddEntry(zip.Handle(), nullptr, Wide(path).c_str(), 0, kFile), ZIP_OK);
        // A source named by bytes that are not UTF-8 is opened by those bytes.
        const std::string odd = zip.Source("odd", "caf\xE9.txt");
        // "\xE9" alone is not valid UTF-8, so the path cannot go through a wide conversion; the
        // file must still be found and read.
        ASSERT_EQ(ZipWriterAddEntry(zip.Handle(), "odd.txt", odd.c_str(), 0, ZIP_SOURCE_FILE), ZIP_OK);
        ASSERT_EQ(zip.Finish(), ZIP_OK);
        const std::string bytes = zip.Bytes();
        const auto dir = ReadDirectory(bytes);
        ASSERT_EQ(dir.size(), 3u);
        EXPECT_EQ(dir[0].name, "dir/\xC3\xA9t\xC3\xA9.txt");
        EXPECT_EQ(dir[1].name, path);
        EXPECT_EQ(EntryContent(bytes, dir[1]), "ansi");
        EXPECT_EQ(EntryContent(bytes, dir[2]), "odd");
    }
}

TEST(ZipWriter, RefusedArgumentsWriteNothingAndLeaveNothingPending)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        Archive zip("pw", threads);
        ASSERT_EQ(zip.Memory("first.txt", "first"), ZIP_OK);
        // The flush puts the first entry on disk, so the size taken below is the baseline each
        // refused add must leave unchanged.
        ASSERT_EQ(zip.Flush(), ZIP_OK);
        const std::size_t size = fs::file_size(zip.Path());
        const std::wstring name = L"name.txt";
        const std::wstring missing = Wide(zip.Tmp() / "missing.txt");
        const std::wstring folder = Wide(zip.Tmp().Path());
        struct Case
        {
            const char* what;
            ZipWriter* handle;
            const void* source;
            std::uint32_t length;
            unsigned flags;
            int result;
            // Refused by opening it: with workers, the worker that opens it
            // finds that (ZipWriterSources tests it).
            bool opened = false;
        };
        // The first five cases fail argument checks; the last two need the file system to find
        // that the path is missing or a folder.
        const Case cases[] = {
            {"no handle", nullptr, "x", 1, kMemory, ZIP_ERROR_ARGUMENT},
            {"file without path", zip.Handle(), nullptr, 0, kFile, ZIP_ERROR_ARGUMENT},
            {"memory without buffer", zip.Handle(), nullptr, 5, kMemory, ZIP_ERROR_ARGUMENT},
            {"memory of length 0", zip.Handle(), "x", 0, kMemory, ZIP_ERROR_ARGUMENT},
            {"no kind", zip.Handle(), "x", 1, ZIP_WIDE_NAMES, ZIP_ERROR_ARGUMENT},
            {"missing file", zip.Handle(), missing.c_str(), 0, kFile, ZIP_ERROR_CREATE, true},
            {"folder as file", zip.Handle(), folder.c_str(), 0, kFile, ZIP_ERROR_CREATE, true},
        };
        for (const Case& c : cases) {
            // With workers the source is opened later on a worker and its failure comes back at a
            // later call, so those two cases are checked on one thread only.
            if (c.opened && threads != kOneThread)
                continue;
            EXPECT_EQ(ZipWriterAddEntry(c.handle, name.c_str(), c.source, c.length, c.flags), c.result)
                << c.what;
            EXPECT_EQ(fs::file_size(zip.Path()), size) << c.what;
        }
        ASSERT_EQ(zip.Memory("last.txt", "last"), ZIP_OK);
        ASSERT_EQ(zip.Finish(), ZIP_OK);
        const std::string bytes = zip.Bytes();
        const auto dir = ReadDirectory(bytes);
        // Only first.txt and last.txt: no refused add left an entry, and last.txt is added
        // normally after them.
        ASSERT_EQ(dir.size(), 2u);
        EXPECT_EQ(EntryContent(bytes, dir[1], "pw"), "last");
    }
}

TEST(ZipWriter, OpenAndFinishResults)
{
    TempFolder tmp;
    // Preset to a non-null value to show that a failed open sets the out-pointer to null.
    ZipWriter* handle = reinterpret_cast<ZipWriter*>(1);
    EXPECT_EQ(ZipWriterOpen(Wide(tmp / "no/such/folder/a.zip").c_str(), "pw", &handle), ZIP_ERROR_CREATE);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ZipWriterFinish(nullptr), ZIP_ERROR_ARGUMENT);

    // An existing file is replaced: an archive without entries is its end record alone.
    const std::string path = tmp / "a.zip";
    WriteBytes(path, std::string(1000, 'x'));
    ASSERT_EQ(ZipWriterOpen(Wide(path).c_str(), nullptr, &handle), ZIP_OK);
    ASSERT_EQ(ZipWriterFinish(handle), ZIP_OK);
    // The 1000 bytes already there are truncated away; with no entries the file is the 22-byte end
    // record, its signature followed by zero counts, sizes and offsets.
    EXPECT_EQ(ReadBytes(path), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(ZipWriter, MixedEntriesRoundTrip)
{
    for (unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << threads << " thread(s)");
        for (const char* password : {"k3y!", static_cast<const char*>(nullptr)}) {
            SCOPED_TRACE(password ? password : "no password");
            Archive zip(password, threads);
            const std::vector<std::pair<std::string, std::string>> files = {
                {"data\\index.php", TextBytes(200000, 1)}, // several deflate reads and output blocks
                {"data\\img\\photo.jpg", RandomBytes(70000, 2)},
                {"data\\pack.zip", RandomBytes(40000, 3)}, // stored in several pieces
                {"data\\tiny.css", "a{}"},
            };
            ASSERT_EQ(zip.Memory("FileList.xml", "<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n"),
                      ZIP_OK);
            ASSERT_EQ(zip.Folder("data"), ZIP_OK);
            ASSERT_EQ(zip.Folder("data\\img"), ZIP_OK);
            for (const auto& f : files)
                ASSERT_EQ(zip.NewFile(f.first, f.second), ZIP_OK);
            ASSERT_EQ(zip.Finish(), ZIP_OK);

            const std::string bytes = zip.Bytes();
            const auto dir = ReadDirectory(bytes);
            ASSERT_EQ(dir.size(), 3 + files.size());
            EXPECT_EQ(dir[0].name, "FileList.xml");
            EXPECT_EQ(dir[1].name, "data/");
            EXPECT_EQ(dir[2].name, "data/img/");
            for (std::size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(EntryContent(bytes, dir[3 + i], password ? password : ""), files[i].second);
                EXPECT_EQ(dir[3 + i].crc, Crc(files[i].second));
            }
            // The first file is index.php; less than a third of its size shows it was really
            // deflated.
            EXPECT_LT(dir[3].compressedSize, 200000u / 3) << "text must compress";
        }
    }
}

// /proc/self/mem opens and reports a size, but reading its first page fails.
TEST(ZipWriter, ReadErrorStaysPendingUntilFinish)
{
    Archive zip("pw");
    ASSERT_EQ(zip.Memory("FileList.xml", "list"), ZIP_OK);
    // On one thread the read happens inside the add, which returns the error itself.
    EXPECT_EQ(zip.File("mem.txt", "/proc/self/mem"), ZIP_ERROR_READ);
    // The error stays pending without a later add, so Finish returns it and writes no end record.
    EXPECT_EQ(zip.Finish(), ZIP_ERROR_READ);
    EXPECT_FALSE(HasEndRecord(zip.Bytes()));
}

TEST(ZipWriter, NextAddClearsAPendingReadError)
{
    for (const char* password : {"pw", static_cast<const char*>(nullptr)}) {
        Archive zip(password);
        // One deflated and one stored failing entry each return the read error; the memory add
        // that follows clears it, so Finish succeeds.
        EXPECT_EQ(zip.File("mem.bin", "/proc/self/mem"), ZIP_ERROR_READ);
        EXPECT_EQ(zip.File("mem.zip", "/proc/self/mem"), ZIP_ERROR_READ);
        ASSERT_EQ(zip.Memory("ok.txt", "fine"), ZIP_OK);
        ASSERT_EQ(zip.Finish(), ZIP_OK);
        // The failed entries' bytes stay in the file, unreferenced.
        const std::string bytes = zip.Bytes();
        const auto dir = ReadDirectory(bytes);
        ASSERT_EQ(dir.size(), 1u);
        // The offset is above 0 because the failed entries' bytes stand before ok.txt.
        EXPECT_GT(dir[0].localHeaderOffset, 0u);
        EXPECT_EQ(EntryContent(bytes, dir[0], password ? password : ""), "fine");
    }
}

// /proc files report a size of 0 but have content: a source whose length
// changes between opening and reading.
TEST(ZipWriter, StoredEncryptedSourceThatChangesLengthIsRefused)
{
    Archive zip("pw");
    // A stored encrypted entry must have its size in the local header before the data; the size 0
    // read at opening turns out wrong, so the add is refused.
    EXPECT_EQ(zip.File("status.zip", "/proc/self/status"), ZIP_ERROR_LENGTH_CHANGED);
    ASSERT_EQ(zip.File("status.txt", "/proc/self/status"), ZIP_OK); // deflated: sizes come after the data
    ASSERT_EQ(zip.Finish(), ZIP_OK);
    const std::string bytes = zip.Bytes();
    const auto dir = ReadDirectory(bytes);
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir[0].name, "status.txt");
    // "Name:" shows the entry holds the real status text, not the 0 bytes reported at opening.
    EXPECT_NE(EntryContent(bytes, dir[0], "pw").find("Name:"), std::string::npos);

    Archive plain;
    ASSERT_EQ(plain.File("status.zip", "/proc/self/status"),
              ZIP_OK); // the rewritten header takes the real size
    ASSERT_EQ(plain.Finish(), ZIP_OK);
    const std::string plainBytes = plain.Bytes();
    const auto plainDir = ReadDirectory(plainBytes);
    ASSERT_EQ(plainDir.size(), 1u);
    EXPECT_GT(plainDir[0].uncompressedSize, 0u);
    // Both sizes in the local header hold the real length, as a plain stored entry has no
    // descriptor.
    EXPECT_EQ(plainDir[0].local.compressedSize, plainDir[0].uncompressedSize);
    EXPECT_EQ(plainDir[0].crc, Crc(EntryContent(plainBytes, plainDir[0])));
}

// Write failures are real ones: the file size limit makes write() fail with
// EFBIG once the archive reaches it.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the test
        // process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        // Only the soft limit is lowered, so the destructor can raise it again.
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so no write can exceed it while the default,
        // process-ending handler is restored.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old
    {
    };
    void (*m_oldHandler)(int);
};

TEST(ZipWriter, WriteFailureStaysPendingAndNothingFollowsIt)
{
    struct Case
    {
        const char* what;
        const char* password;
        const char* name;
        bool fromFile;
    };
    // Deflated and stored, encrypted and plain, from a file and from memory.
    const Case cases[] = {
        {"deflated, encrypted", "pw", "big.bin", true},  {"stored, encrypted", "pw", "big.zip", true},
        {"deflated, memory", nullptr, "big.bin", false}, {"stored, memory", "pw", "big.zip", false},
        {"stored, plain", nullptr, "big.zip", true},
    };
    const std::string big = RandomBytes(200000, 9);
    // Below the 200000 incompressible bytes, so the big entry cannot fit; the archive must then
    // end exactly at the limit, with nothing written after the failure.
    constexpr std::size_t kLimit = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Archive zip(c.password);
        const std::string source = zip.Source(big);
        ASSERT_EQ(zip.Memory("FileList.xml", "list"), ZIP_OK);
        {
            FileSizeLimit limit(kLimit);
            const int rc = c.fromFile ? zip.File(c.name, source) : zip.Memory(c.name, big);
            EXPECT_EQ(rc, ZIP_ERROR_WRITE);
            // The write failure is still pending at Finish, which returns it and writes no
            // directory.
            EXPECT_EQ(zip.Finish(), ZIP_ERROR_WRITE);
        }
        const std::string bytes = zip.Bytes();
        EXPECT_EQ(bytes.size(), kLimit);
        EXPECT_FALSE(HasEndRecord(bytes));
    }
}

TEST(ZipWriter, WriteFailureOfAHeaderIsClearedByTheNextAdd)
{
    Archive zip("pw");
    ASSERT_EQ(zip.Memory("FileList.xml", "list"), ZIP_OK);
    const std::size_t size = fs::file_size(zip.Path());
    {
        // A local header has 30 fixed bytes, so only its first 10 reach the file before the write
        // fails.
        FileSizeLimit limit(size + 10); // not even the next local header fits
        EXPECT_EQ(zip.Memory("a.txt", "aaaa"), ZIP_ERROR_WRITE);
    }
    ASSERT_EQ(zip.Memory("b.txt", "bbbb"), ZIP_OK);
    std::uint32_t archiveCrc = 0;
    ASSERT_EQ(zip.Finish(&archiveCrc), ZIP_OK);
    const std::string bytes = zip.Bytes();
    const auto dir = ReadDirectory(bytes);
    ASSERT_EQ(dir.size(), 2u);
    // The next header starts right after the 10 torn bytes, at size + 10, not where the torn
    // header began.
    EXPECT_EQ(dir[1].localHeaderOffset, size + 10) << "offsets follow the bytes really written";
    EXPECT_EQ(EntryContent(bytes, dir[1], "pw"), "bbbb");
    EXPECT_EQ(archiveCrc, Crc(bytes)) << "the torn header's bytes count too";
}

TEST(ZipWriter, RefusesMoreThan65535Entries)
{
    Archive zip;
    char name[16];
    // 65535 is the most the end record's 16-bit entry count can hold; folders are the cheapest
    // entries, and these pass char names without ZIP_WIDE_NAMES.
    for (int i = 0; i < 65535; ++i) {
        std::snprintf(name, sizeof name, "d%05d", i);
        ASSERT_EQ(ZipWriterAddEntry(zip.Handle(), name, nullptr, 0, ZIP_SOURCE_FOLDER), ZIP_OK) << i;
    }
    const std::size_t size = fs::file_size(zip.Path());
    // The entry past the limit is refused before anything is written, and the archive stays
    // finishable.
    EXPECT_EQ(zip.Memory("one-more.txt", "x"), ZIP_ERROR_TOO_MANY_ENTRIES);
    EXPECT_EQ(fs::file_size(zip.Path()), size);
    ASSERT_EQ(zip.Finish(), ZIP_OK);
    const auto dir = ReadDirectory(zip.Bytes());
    ASSERT_EQ(dir.size(), 65535u);
    // The last index, 65534, printed with "d%05d" and given a folder's slash.
    EXPECT_EQ(dir.back().name, "d65534/");
}

TEST(ZipWriter, RefusesASourceOf4GiB)
{
    Archive zip("pw");
    const std::string path = zip.Source("");
    // 2^32 bytes do not fit in a 32-bit size field; the refusal comes before any data is read.
    fs::resize_file(path, std::uintmax_t(1) << 32); // sparse: takes no space
    EXPECT_EQ(zip.File("huge.bin", path), ZIP_ERROR_TOO_LARGE);
    // 2^32 - 12 bytes plus the 12-byte encryption header make 2^32, one more than the largest
    // 32-bit value, 2^32 - 1.
    fs::resize_file(path, (std::uintmax_t(1) << 32) - 12); // stored with its header: one byte too many
    EXPECT_EQ(zip.File("huge.zip", path), ZIP_ERROR_TOO_LARGE);
    // Both refusals leave the archive empty, as no entry had been added.
    EXPECT_EQ(fs::file_size(zip.Path()), 0u);
    ASSERT_EQ(zip.Finish(), ZIP_OK);
}

// Where the local header of the entry with this name starts, from `from` on,
// or npos: what a failed archive holds, directory or not. Packed data may hold
// the signature by chance, but not followed by a name that fits.
std::size_t FindLocalHeader(const std::string& zip, const std::string& name, std::size_t from = 0)
{
    for (std::size_t at = zip.find(name, from); at != std::string::npos; at = zip.find(name, at + 1)) {
        // The name starts 30 bytes after the local header's signature and its length is the 16-bit
        // field 4 bytes before it, e.g. "a.txt" must have "PK\x03\x04" 30 bytes earlier and 5 at
        // at - 4.
        if (at >= 30 && zip.compare(at - 30, 4, "PK\x03\x04") == 0 && Le16(zip, at - 4) == name.size())
            return at - 30;
    }
    return std::string::npos;
}

// The local headers of these entries stand in the file in this order.
void ExpectHeadersInOrder(const std::string& zip, const std::vector<std::string>& names)
{
    std::size_t from = 0;
    for (const std::string& name : names) {
        const std::size_t at = FindLocalHeader(zip, name, from);
        ASSERT_NE(at, std::string::npos) << name;
        // The search for the next name starts past this header, so a header found earlier in the
        // file does not count.
        from = at + 30;
    }
}

TEST(ZipWriter, ArchiveCrcIsTheCrcOfTheWholeFile)
{
    for (unsigned threads : kThreadCounts) {
        for (const char* password : {"pw", static_cast<const char*>(nullptr)}) {
            SCOPED_TRACE(testing::Message()
                         << threads << " thread(s), " << (password ? "encrypted" : "plain"));
            Archive zip(password, threads);
            ASSERT_EQ(zip.Memory("FileList.xml", "<Root/>"), ZIP_OK);
            ASSERT_EQ(zip.Folder("data"), ZIP_OK);
            ASSERT_EQ(zip.NewFile("data\\a.php", TextBytes(300000, 1)), ZIP_OK);
            ASSERT_EQ(zip.NewFile("data\\b.zip", RandomBytes(70000, 2)), ZIP_OK);
            ASSERT_EQ(zip.NewFile("data\\empty.css", ""), ZIP_OK);
            std::uint32_t archiveCrc = 0;
            ASSERT_EQ(zip.Finish(&archiveCrc), ZIP_OK);
            EXPECT_EQ(archiveCrc, Crc(zip.Bytes()));
        }
    }
}

// sysfs files report a size of 4096 and hold a few bytes: a file that ends
// before the length it had when it was opened.
TEST(ZipWriter, FileThatShrinksIsRefusedStoredOrDeflated)
{
    const std::string shrinking = "/sys/devices/system/cpu/online";
    struct stat st
    {
    };
    // Skipped where the path is missing or does not report a size larger than its content is
    // likely to be.
    if (stat(shrinking.c_str(), &st) != 0 || st.st_size <= 64)
        GTEST_SKIP() << shrinking << " is not a sysfs file here";
    for (unsigned threads : kThreadCounts) {
        for (const char* password : {"pw", static_cast<const char*>(nullptr)}) {
            for (const char* name : {"online.txt", "online.zip"}) {
                SCOPED_TRACE(testing::Message()
                             << threads << " thread(s), " << (password ? "encrypted " : "plain ") << name);
                Archive zip(password, threads);
                ASSERT_EQ(zip.NewFile("before.php", "<?php echo 1;"), ZIP_OK);
                int rc = zip.File(name, shrinking);
                // On one thread the add reads the file itself; with workers it may return OK and
                // the failure comes at the flush.
                if (threads == kOneThread)
                    EXPECT_EQ(rc, ZIP_ERROR_LENGTH_CHANGED);
                else if (rc == ZIP_OK)
                    rc = zip.Flush();
                EXPECT_EQ(rc, ZIP_ERROR_LENGTH_CHANGED);
                // The writer names the source that failed, as passed in.
                EXPECT_EQ(zip.FailedSource(), shrinking);
                // The failure was already returned, so Finish succeeds and keeps the entries
                // before it.
                ASSERT_EQ(zip.Finish(), ZIP_OK) << "the failure was returned; the entries before it stay";
                const std::string bytes = zip.Bytes();
                const auto dir = ReadDirectory(bytes);
                ASSERT_EQ(dir.size(), 1u);
                EXPECT_EQ(EntryContent(bytes, dir[0], password ? password : ""), "<?php echo 1;");
            }
        }
    }
}

// With workers, a failure shows up at a later call; the entries before the
// failed one are in the archive, nothing after it, and every later add
// returns the failure.
TEST(ZipWriter, ReadErrorInTheMiddleOfTheQueue)
{
    Archive zip("pw", kManyThreads);
    ASSERT_EQ(zip.Memory("FileList.xml", "list"), ZIP_OK);
    std::vector<std::string> written = {"FileList.xml"};
    for (int i = 0; i < 30; ++i) {
        const std::string name = "before" + std::to_string(i) + ".php";
        ASSERT_EQ(zip.NewFile(name, TextBytes(20000 + i, i)), ZIP_OK);
        written.push_back(name);
    }
    std::vector<int> results;
    // Each later call is recorded, so the position of the first read error in the list can be
    // checked.
    results.push_back(zip.File("mem.txt", "/proc/self/mem"));
    for (int i = 0; i < 30; ++i)
        results.push_back(zip.NewFile("after" + std::to_string(i) + ".php", TextBytes(20000, i)));
    results.push_back(zip.Flush());
    const auto first = std::find(results.begin(), results.end(), ZIP_ERROR_READ);
    ASSERT_NE(first, results.end());
    // Every call before the first error succeeded, and every call from it on returns the same
    // error.
    EXPECT_TRUE(std::all_of(results.begin(), first, [](int rc) { return rc == ZIP_OK; }));
    EXPECT_TRUE(std::all_of(first, results.end(), [](int rc) { return rc == ZIP_ERROR_READ; }));
    EXPECT_EQ(zip.FailedSource(), "/proc/self/mem");
    EXPECT_EQ(zip.Finish(), ZIP_ERROR_READ);

    const std::string bytes = zip.Bytes();
    EXPECT_FALSE(HasEndRecord(bytes));
    // mem.txt must follow the 30 entries before it.
    written.push_back("mem.txt"); // its header went out before its data failed
    ExpectHeadersInOrder(bytes, written);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(FindLocalHeader(bytes, "after" + std::to_string(i) + ".php"), std::string::npos) << i;
}

TEST(ZipWriter, FailureFoundOnlyAtFinishIsReturnedByFinish)
{
    // A stored, encrypted file that grows while it is read.
    Archive zip("pw", kManyThreads);
    ASSERT_EQ(zip.NewFile("a.txt", "first"), ZIP_OK);
    // With workers the add returns at once; the growing length of the stored encrypted source is
    // found only when Finish waits for the queue.
    ASSERT_EQ(zip.File("status.zip", "/proc/self/status"), ZIP_OK);
    EXPECT_EQ(zip.Finish(), ZIP_ERROR_LENGTH_CHANGED);
    const std::string bytes = zip.Bytes();
    const auto dir = ReadDirectory(bytes);
    // Finish still writes a directory, as ReadDirectory shows, holding only a.txt.
    ASSERT_EQ(dir.size(), 1u) << "the directory holds the entries before the failed one";
    EXPECT_EQ(EntryContent(bytes, dir[0], "pw"), "first");
}

TEST(ZipWriter, AnEarlierQueuedFailureComesBeforeARefusedSource)
{
    Archive zip("pw", kManyThreads);
    ASSERT_EQ(zip.NewFile("a.txt", "first"), ZIP_OK);
    const int mem = zip.File("mem.txt", "/proc/self/mem");
    // With workers the read error may come back at this add or at a later call.
    EXPECT_TRUE(mem == ZIP_OK || mem == ZIP_ERROR_READ) << mem;
    // On one thread the read error would have stopped the caller here first.
    int missing = zip.File("missing.txt", zip.Tmp() / "missing.txt");
    // The missing file is not what comes back: the earlier read error, still pending, is returned
    // first.
    EXPECT_TRUE(missing == ZIP_OK || missing == ZIP_ERROR_READ) << missing;
    if (missing == ZIP_OK)
        missing = zip.Flush();
    EXPECT_EQ(missing, ZIP_ERROR_READ);
    // The failed source stays the first failure, /proc/self/mem.
    EXPECT_EQ(zip.FailedSource(), "/proc/self/mem");
    EXPECT_EQ(zip.Finish(), ZIP_ERROR_READ);

    // Without an earlier failure the refused source is named: by its add, or
    // by the next call once a worker has tried to open it.
    Archive fine("pw", kManyThreads);
    ASSERT_EQ(fine.NewFile("a.txt", "first"), ZIP_OK);
    const std::string path = fine.Tmp() / "missing.txt";
    int refused = fine.File("missing.txt", path);
    if (refused == ZIP_OK)
        refused = fine.Flush();
    EXPECT_EQ(refused, ZIP_ERROR_CREATE);
    EXPECT_EQ(fine.FailedSource(), path);
    // A refused source only drops its own entry; Finish succeeds and the archive holds a.txt
    // alone.
    EXPECT_EQ(fine.Finish(), ZIP_OK);
    EXPECT_EQ(ReadDirectory(fine.Bytes()).size(), 1u);
}

TEST(ZipWriter, WriteFailureWithManyThreads)
{
    // 40 incompressible sources of 30000 bytes make about 1.2 MB, so the limit is reached partway
    // through the queue.
    constexpr std::size_t kLimit = 300000;
    for (const char* password : {"pw", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        Archive zip(password, kManyThreads);
        std::vector<std::string> sources;
        for (int i = 0; i < 40; ++i)
            sources.push_back(zip.Source(RandomBytes(30000, i)));
        ASSERT_EQ(zip.Memory("FileList.xml", "list"), ZIP_OK);
        int rc = ZIP_OK;
        {
            FileSizeLimit limit(kLimit);
            for (std::size_t i = 0; i < sources.size() && rc == ZIP_OK; ++i)
                rc = zip.File("f" + std::to_string(i) + ".bin", sources[i]);
            if (rc == ZIP_OK)
                rc = zip.Flush();
            EXPECT_EQ(rc, ZIP_ERROR_WRITE);
            EXPECT_EQ(zip.Finish(), ZIP_ERROR_WRITE);
        }
        const std::string bytes = zip.Bytes();
        EXPECT_EQ(bytes.size(), kLimit);
        EXPECT_FALSE(HasEndRecord(bytes));
        // The files before the failure, in order; none after it.
        std::vector<std::string> names = {"FileList.xml"};
        // names.size() - 1 is the index of the next file to look for: with only FileList.xml in
        // names, f0.bin is searched.
        while (FindLocalHeader(bytes, "f" + std::to_string(names.size() - 1) + ".bin") != std::string::npos)
            names.push_back("f" + std::to_string(names.size() - 1) + ".bin");
        // At least two files got out before the failure, so the order check below has something to
        // compare.
        EXPECT_GT(names.size(), 2u);
        ExpectHeadersInOrder(bytes, names);
        // Starts at the first index not found above; none from there on may appear.
        for (std::size_t i = names.size() - 1; i < sources.size(); ++i)
            EXPECT_EQ(FindLocalHeader(bytes, "f" + std::to_string(i) + ".bin"), std::string::npos) << i;
    }
}

// Entries larger than the packed bytes allowed to wait for the writer, behind
// each other: the queue must keep moving, and each arrives whole.
TEST(ZipWriter, LargeEntriesStreamThroughTheQueue)
{
    Archive zip("pw", kManyThreads);
    std::vector<std::string> contents;
    for (int i = 0; i < 3; ++i)
        contents.push_back(RandomBytes(12 * 1024 * 1024 + i, 20 + i));
    for (int i = 0; i < 20; ++i)
        contents.push_back(TextBytes(5000 + i, i));
    for (std::size_t i = 0; i < contents.size(); ++i)
        ASSERT_EQ(zip.NewFile("f" + std::to_string(i) + ".bin", contents[i]), ZIP_OK);
    std::uint32_t archiveCrc = 0;
    ASSERT_EQ(zip.Finish(&archiveCrc), ZIP_OK);
    const std::string bytes = zip.Bytes();
    // The archive CRC is checked over all bytes, so any entry reordered or torn between workers
    // and the writer shows up.
    EXPECT_EQ(archiveCrc, Crc(bytes));
    const auto dir = ReadDirectory(bytes);
    ASSERT_EQ(dir.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(dir[i].name, "f" + std::to_string(i) + ".bin");
        EXPECT_EQ(dir[i].crc, Crc(contents[i]));
        // EXPECT_TRUE on the comparison keeps gtest from printing 12 MiB strings when the contents
        // differ.
        EXPECT_TRUE(EntryContent(bytes, dir[i], "pw") == contents[i]) << dir[i].name;
    }
}
