// Archives from the writer, read back by independent readers: libzip (the
// library the web server program uses) and Info-ZIP's unzip.
#include <gtest/gtest.h>

#include <map>
#include <wx/string.h>
#include <zip.h>

#include "ZipTestSupport.h"
#include "build/ArchiveTrailerKey.h"
#include "build/MyExeFileCRC.h"
#include "build/ZipWriter.h"

using namespace ziptest;

namespace {

// Converts through wxString, because the writer is called with wide names and paths.
std::wstring Wide(const std::string& utf8)
{
    return wxString::FromUTF8(utf8).ToStdWstring();
}

// Relative UTF-8 path -> content, for every file of the fixture site.
using SiteFiles = std::map<std::string, std::string>;

// Nested folders, empty files, binary and text files, non-ASCII names and
// files the writer stores rather than deflates.
SiteFiles MakeSite(const fs::path& root)
{
    SiteFiles files = {
        {"index.php", "<?php echo 'hello'; ?>\n"},
        {"empty.php", ""},
        {"css/site.css", TextBytes(5000, 1)},
        {"img/logo.png", RandomBytes(30000, 2)},
        {"img/photos/big.jpg", RandomBytes(300000, 3)},
        {"lib/vendor/deep/er/Autoload.php", TextBytes(150000, 4)},
        {"lib/vendor/deep/er/empty.txt", ""},
        {"downloads/pack.ZIP", RandomBytes(20000, 5)},
        {"downloads/data.tar.gz", RandomBytes(17000, 6)},
        {"caf\xC3\xA9/men\xC3\xBC \xE2\x82\xAC.php", "<?php // \xE2\x82\xAC\n"},
        {"a.zip/readme", "deflated: the suffix belongs to the folder"},
        {"bin/tool.exe", std::string("MZ") + std::string(300, '\x01')},
    };
    for (const auto& f : files)
        WriteBytes(root / fs::path(f.first), f.second);
    // This folder holds no files, so it can reach the archive only as folder entries; the unzip
    // test checks that it is recreated.
    fs::create_directories(root / "empty-folder" / "inner");
    return files;
}

// Packs a site the way the build does: the file list from memory, a folder
// entry for the site folder and each sub-folder, then every file.
void Pack(const fs::path& site, const std::string& archive, const char* password, unsigned threads,
          std::uint32_t* archiveCrc = nullptr)
{
    ZipWriter* zip = nullptr;
    ASSERT_EQ(ZipWriterOpen(Wide(archive).c_str(), password, &zip), ZIP_OK);
    ASSERT_EQ(ZipWriterSetThreads(zip, threads), ZIP_OK);
    // The file list is added from memory, not from disk, and gets the current time as its stamp.
    const std::string list = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n";
    ASSERT_EQ(ZipWriterAddEntry(zip, L"FileList.xml", list.data(), static_cast<std::uint32_t>(list.size()),
                                ZIP_SOURCE_MEMORY | ZIP_WIDE_NAMES),
              ZIP_OK);
    // The site folder's own entry comes before any of its contents.
    ASSERT_EQ(ZipWriterAddEntry(zip, L"data", nullptr, 0, ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES), ZIP_OK);
    std::vector<fs::path> folders, files;
    // Folders and files are gathered separately and sorted, because directory iteration order is
    // unspecified and the thread comparison needs the same order each time.
    for (const auto& e : fs::recursive_directory_iterator(site))
        (e.is_directory() ? folders : files).push_back(e.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& f : folders) {
        const std::wstring name = Wide("data\\" + fs::relative(f, site).u8string());
        ASSERT_EQ(ZipWriterAddEntry(zip, name.c_str(), nullptr, 0, ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES),
                  ZIP_OK);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::string name = "data\\" + fs::relative(f, site).u8string();
        // File names go in with backslashes, while the reading tests expect the stored names to
        // use forward slashes under "data/".
        std::replace(name.begin(), name.end(), '/', '\\');
        ASSERT_EQ(ZipWriterAddEntry(zip, Wide(name).c_str(), Wide(f.u8string()).c_str(), 0,
                                    ZIP_SOURCE_FILE | ZIP_WIDE_NAMES),
                  ZIP_OK);
    }
    // When archiveCrc is non-null, it receives the CRC-32 the writer computed over the archive
    // while writing it.
    ASSERT_EQ(ZipWriterFinish(zip, archiveCrc), ZIP_OK);
}

// A null password means a plain archive; trailer appends the CRC stamp after writing; threads sets
// the writer's worker count.
struct InteropCase
{
    const char* password;
    bool trailer;
    unsigned threads;
};

// Lets gtest print a case readably in failure messages.
void PrintTo(const InteropCase& c, std::ostream* os)
{
    *os << (c.password ? "encrypted" : "plain") << (c.trailer ? ", with trailer" : "") << ", " << c.threads
        << " thread(s)";
}

// Each test gets a fresh temporary folder, site and archive, packed with the parameter's password
// and thread count.
class ZipInterop : public testing::TestWithParam<InteropCase>
{
protected:
    void SetUp() override
    {
        m_files = MakeSite(m_tmp / "site");
        // The archive has a .dll name; the readers below open it by content.
        m_archive = m_tmp / "Velloc.dll";
        std::uint32_t archiveCrc = 0;
        Pack(m_tmp / "site", m_archive, GetParam().password, GetParam().threads, &archiveCrc);
        if (GetParam().trailer) {
            // The trailer from the CRC the writer computed while writing must
            // match a separate CRC-32 of the file.
            const std::string before = ReadBytes(m_archive);
            CMyExeFileCRC stamp;
            ASSERT_TRUE(stamp.AppendTrailer(wxString::FromUTF8(m_archive), archiveCrc));
            const std::string after = ReadBytes(m_archive);
            // The stamp adds exactly four bytes and leaves everything before them unchanged.
            ASSERT_EQ(after.size(), before.size() + 4);
            EXPECT_EQ(after.substr(0, before.size()), before);
            const std::uint32_t separate =
                CRC_32::ComputeBufferCrc(stamp.GetCrcTable(), before.data(), before.size());
            // The trailer word, XORed with kArchiveTrailerMix, must equal the CRC-32 of all the
            // bytes before it.
            EXPECT_EQ(Le32(after, before.size()) ^ korv::kArchiveTrailerMix, separate);
        }
    }

    std::string PasswordOption() const
    {
        // Wrapped in single quotes, because the password contains a space and non-ASCII bytes.
        return GetParam().password ? std::string(" -P '") + GetParam().password + "'" : std::string();
    }

    TempFolder m_tmp;
    SiteFiles m_files;
    std::string m_archive;
};

} // namespace

TEST_P(ZipInterop, LibzipListsAndDecryptsEveryFile)
{
    // libzip's strict check (ZIP_CHECKCONS) wants a local header with a data
    // descriptor to hold no sizes at all, while this format keeps the known
    // uncompressed size there; so it applies to plain archives only, and only
    // without the trailer, which it takes for junk after the end record.
    const bool strict = !GetParam().password && !GetParam().trailer;
    const int flags = ZIP_RDONLY | (strict ? ZIP_CHECKCONS : 0);
    int error = 0;
    // ZIP_RDONLY opens the archive without any chance of libzip changing it.
    zip_t* za = zip_open(m_archive.c_str(), flags, &error);
    ASSERT_NE(za, nullptr) << "libzip error " << error;
    if (GetParam().password) {
        ASSERT_EQ(zip_set_default_password(za, GetParam().password), 0);
    }

    if (GetParam().password) {
        // The header's check byte lets one wrong password in 256 through;
        // the entry's data then fails its CRC.
        zip_file_t* wrong = zip_fopen_encrypted(za, "data/index.php", 0, "wrong password");
        if (wrong != nullptr) {
            std::string content(4096, '\0');
            const zip_int64_t got = zip_fread(wrong, content.data(), content.size());
            // A wrong password must either fail the read (a negative result) or yield something
            // other than the real file.
            EXPECT_TRUE(got < 0 || content.substr(0, static_cast<std::size_t>(got)) != m_files["index.php"]);
            zip_fclose(wrong);
        }
    }

    std::map<std::string, std::string> found;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        const std::string name = st.name;
        // Names ending in '/' are folder entries; they must have no data and no encryption.
        if (name.back() == '/') {
            EXPECT_EQ(st.size, 0u) << name;
            EXPECT_EQ(st.encryption_method, ZIP_EM_NONE) << name;
            continue;
        }
        // With a password, every file entry, the empty ones included, must use traditional PKWARE
        // encryption.
        EXPECT_EQ(st.encryption_method, GetParam().password ? ZIP_EM_TRAD_PKWARE : ZIP_EM_NONE) << name;
        zip_file_t* zf = zip_fopen_index(za, i, 0);
        ASSERT_NE(zf, nullptr) << name << ": " << zip_strerror(za);
        std::string content(st.size, '\0');
        // Read one byte past the end: the end of data, the CRC check, must come cleanly.
        char extra;
        ASSERT_EQ(zip_fread(zf, content.data(), st.size), static_cast<zip_int64_t>(st.size)) << name;
        // A read past the end must return 0, not an error, so the end-of-data CRC check has to
        // pass.
        EXPECT_EQ(zip_fread(zf, &extra, 1), 0) << name << ": " << zip_file_strerror(zf);
        zip_fclose(zf);
        found[name] = content;
    }
    zip_close(za);

    // FileList.xml must appear exactly once and is removed before comparing the rest with the
    // site.
    ASSERT_EQ(found.count("FileList.xml"), 1u);
    found.erase("FileList.xml");
    SiteFiles expected;
    for (const auto& f : m_files)
        expected["data/" + f.first] = f.second;
    // Equal sizes, together with the lookups below, mean the archive has no entries beyond the
    // site's files.
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& f : expected) {
        ASSERT_EQ(found.count(f.first), 1u) << f.first;
        EXPECT_TRUE(found[f.first] == f.second) << f.first << " differs";
    }
}

TEST_P(ZipInterop, UnzipTestsAndExtractsByteForByte)
{
    // The test is skipped, not failed, when Info-ZIP unzip is not available.
    if (RunShell("command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "Info-ZIP unzip is not installed";
    const std::string log = m_tmp / "unzip.log";
    // unzip -t checks every entry. The test requires both a zero exit status and the "No errors
    // detected" line, with the log shown on failure.
    EXPECT_EQ(RunShell("unzip -t" + PasswordOption() + " '" + m_archive + "' >'" + log + "' 2>&1"), 0)
        << ReadBytes(log);
    EXPECT_NE(ReadBytes(log).find("No errors detected"), std::string::npos) << ReadBytes(log);

    const std::string out = m_tmp / "out";
    ASSERT_EQ(
        RunShell("unzip -q" + PasswordOption() + " '" + m_archive + "' -d '" + out + "' >'" + log + "' 2>&1"),
        0)
        << ReadBytes(log);
    for (const auto& f : m_files) {
        const fs::path path = fs::path(out) / "data" / fs::path(f.first);
        ASSERT_TRUE(fs::exists(path)) << f.first;
        EXPECT_TRUE(ReadBytes(path) == f.second) << f.first << " differs";
    }
    // Checks that the nested folder with no files was recreated on extraction.
    EXPECT_TRUE(fs::is_directory(fs::path(out) / "data" / "empty-folder" / "inner"));
}

// Eight cases: encrypted or plain, with or without the trailer, on one thread or eight.
INSTANTIATE_TEST_SUITE_P(Archives, ZipInterop,
                         testing::Values(InteropCase{"s3cr\xC3\xA9t pass", false, 1},
                                         InteropCase{"s3cr\xC3\xA9t pass", true, 1},
                                         InteropCase{nullptr, false, 1}, InteropCase{nullptr, true, 1},
                                         InteropCase{"s3cr\xC3\xA9t pass", false, 8},
                                         InteropCase{"s3cr\xC3\xA9t pass", true, 8},
                                         InteropCase{nullptr, false, 8}, InteropCase{nullptr, true, 8}),
                         [](const testing::TestParamInfo<InteropCase>& info) {
                             // Produces test names such as EncryptedWithTrailerManyThreads.
                             return std::string(info.param.password ? "Encrypted" : "Plain") +
                                    (info.param.trailer ? "WithTrailer" : "") +
                                    (info.param.threads == 1 ? "OneThread" : "ManyThreads");
                         });

// The same site packed on one thread and on many: the same entries in the
// same order with the same headers, sizes, CRCs and contents; only the random
// encryption headers (and the clock of entries stamped with the current time)
// may differ.
TEST(ZipInteropThreads, OneAndManyThreadsWriteTheSameArchive)
{
    TempFolder tmp;
    MakeSite(tmp / "site");
    for (const char* password : {"s3cr\xC3\xA9t pass", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        const std::string one = tmp / "one.zip";
        const std::string many = tmp / "many.zip";
        Pack(tmp / "site", one, password, 1);
        Pack(tmp / "site", many, password, 8);
        const std::string a = ReadBytes(one);
        const std::string b = ReadBytes(many);
        // The two archives must be the same size before their entries are compared one by one.
        ASSERT_EQ(a.size(), b.size());
        const auto dirA = ReadDirectory(a);
        const auto dirB = ReadDirectory(b);
        ASSERT_EQ(dirA.size(), dirB.size());
        for (std::size_t i = 0; i < dirA.size(); ++i) {
            const CentralRecord& x = dirA[i];
            const CentralRecord& y = dirB[i];
            SCOPED_TRACE(x.name);
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.flags, y.flags);
            EXPECT_EQ(x.local.flags, y.local.flags);
            EXPECT_EQ(x.method, y.method);
            EXPECT_EQ(x.crc, y.crc);
            EXPECT_EQ(x.local.crc, y.local.crc);
            EXPECT_EQ(x.compressedSize, y.compressedSize);
            EXPECT_EQ(x.local.compressedSize, y.local.compressedSize);
            EXPECT_EQ(x.uncompressedSize, y.uncompressedSize);
            EXPECT_EQ(x.externalAttributes, y.externalAttributes);
            EXPECT_EQ(x.localHeaderOffset, y.localHeaderOffset);
            // Flag bit 3 marks an entry whose CRC and sizes follow its data in a descriptor; those
            // bytes must match too.
            if (x.flags & 8) {
                EXPECT_EQ(x.after, y.after) << "data descriptors";
            }
            // FileList.xml and the folder entries are stamped with the time of packing, so their
            // times and extra fields may differ between the two runs.
            const bool stampedNow = x.name == "FileList.xml" || x.name.back() == '/';
            if (!stampedNow) {
                EXPECT_EQ(x.dosTime, y.dosTime);
                EXPECT_EQ(x.dosDate, y.dosDate);
                // All but the access time, which the first packing's reads may move.
                EXPECT_EQ(x.local.extra.substr(0, 9), y.local.extra.substr(0, 9));
                EXPECT_EQ(x.local.extra.substr(13), y.local.extra.substr(13));
                EXPECT_EQ(x.extra, y.extra);
            }
            // Both entries are decrypted (or read directly when plain) and their contents
            // compared.
            EXPECT_TRUE(EntryContent(a, x, password ? password : "") ==
                        EntryContent(b, y, password ? password : ""));
            if (!password) {
                // Only plain archives can match byte for byte in their data, because encryption
                // headers are random.
                EXPECT_TRUE(a.substr(x.local.dataOffset, x.compressedSize) ==
                            b.substr(y.local.dataOffset, y.compressedSize))
                    << "the same deflate stream";
            }
        }
    }
}

// A large file is deflated in segments on several workers, joined into one
// stream: both readers must decode it, with its CRC.
TEST(ZipInteropThreads, LargeFilesPackedInSegmentsDecode)
{
    TempFolder tmp;
    // The two large files run a few odd bytes past whole mebibytes, and one is text while the
    // other is random data.
    const SiteFiles files = {
        {"db/dump.sql", TextBytes(6 * 1024 * 1024 + 4321, 7)},
        {"media/clip.mp4", RandomBytes(5 * 1024 * 1024 + 17, 8)},
        {"index.php", "<?php echo 1;"},
    };
    for (const auto& f : files)
        WriteBytes(fs::path(tmp / "site") / fs::path(f.first), f.second);
    const std::string archive = tmp / "big.zip";
    const char* password = "s3cr\xC3\xA9t pass";
    Pack(tmp / "site", archive, password, 8);

    const std::string log = tmp / "unzip.log";
    // unzip is checked only when installed; libzip always reads the archive back.
    if (RunShell("command -v unzip >/dev/null") == 0) {
        EXPECT_EQ(
            RunShell(std::string("unzip -t -P '") + password + "' '" + archive + "' >'" + log + "' 2>&1"), 0)
            << ReadBytes(log);
    }
    int error = 0;
    // The archive is opened without ZIP_CHECKCONS, because it is encrypted.
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr) << "libzip error " << error;
    ASSERT_EQ(zip_set_default_password(za, password), 0);
    for (const auto& f : files) {
        const std::string name = "data/" + f.first;
        zip_stat_t st;
        ASSERT_EQ(zip_stat(za, name.c_str(), 0, &st), 0) << name;
        zip_file_t* zf = zip_fopen(za, name.c_str(), 0);
        ASSERT_NE(zf, nullptr) << name;
        std::string content(st.size, '\0');
        char extra;
        EXPECT_EQ(zip_fread(zf, content.data(), st.size), static_cast<zip_int64_t>(st.size)) << name;
        // Reading past the end returning 0 shows the joined stream decoded to its end and passed
        // its CRC check.
        EXPECT_EQ(zip_fread(zf, &extra, 1), 0) << name << ": " << zip_file_strerror(zf);
        zip_fclose(zf);
        EXPECT_TRUE(content == f.second) << name;
    }
    zip_close(za);
}
