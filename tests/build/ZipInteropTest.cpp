// Archives from the writer, read back by independent readers: libzip (the
// library the web server program uses) and Info-ZIP's unzip.
#include <gtest/gtest.h>

#include <map>
#include <wx/string.h>
#include <zip.h>

#include "ZipTestSupport.h"
#include "build/MyExeFileCRC.h"
#include "build/ZipWriter.h"

using namespace ziptest;

namespace {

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
    fs::create_directories(root / "empty-folder" / "inner");
    return files;
}

// Packs a site the way the build does: the file list from memory, a folder
// entry for the site folder and each sub-folder, then every file.
void Pack(const fs::path& site, const std::string& archive, const char* password)
{
    ZipWriter* zip = nullptr;
    ASSERT_EQ(ZipWriterOpen(Wide(archive).c_str(), password, &zip), ZIP_OK);
    const std::string list = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n";
    ASSERT_EQ(ZipWriterAddEntry(zip, L"FileList.xml", list.data(), static_cast<std::uint32_t>(list.size()),
                                ZIP_SOURCE_MEMORY | ZIP_WIDE_NAMES),
              ZIP_OK);
    ASSERT_EQ(ZipWriterAddEntry(zip, L"data", nullptr, 0, ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES), ZIP_OK);
    std::vector<fs::path> folders, files;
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
        std::replace(name.begin(), name.end(), '/', '\\');
        ASSERT_EQ(ZipWriterAddEntry(zip, Wide(name).c_str(), Wide(f.u8string()).c_str(), 0,
                                    ZIP_SOURCE_FILE | ZIP_WIDE_NAMES),
                  ZIP_OK);
    }
    ASSERT_EQ(ZipWriterFinish(zip), ZIP_OK);
}

struct InteropCase
{
    const char* password;
    bool trailer;
};

void PrintTo(const InteropCase& c, std::ostream* os)
{
    *os << (c.password ? "encrypted" : "plain") << (c.trailer ? ", with trailer" : "");
}

class ZipInterop : public testing::TestWithParam<InteropCase>
{
protected:
    void SetUp() override
    {
        m_files = MakeSite(m_tmp.Path() / "site");
        m_archive = m_tmp / "Velloc.dll";
        Pack(m_tmp.Path() / "site", m_archive, GetParam().password);
        if (GetParam().trailer) {
            const auto before = fs::file_size(m_archive);
            CMyExeFileCRC stamp;
            stamp.AppendFileCrc(wxString::FromUTF8(m_archive));
            ASSERT_EQ(fs::file_size(m_archive), before + 4);
        }
    }

    std::string PasswordOption() const
    {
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
    zip_t* za = zip_open(m_archive.c_str(), flags, &error);
    ASSERT_NE(za, nullptr) << "libzip error " << error;
    if (GetParam().password) {
        ASSERT_EQ(zip_set_default_password(za, GetParam().password), 0);
    }

    if (GetParam().password) {
        EXPECT_EQ(zip_fopen_encrypted(za, "data/index.php", 0, "wrong password"), nullptr);
    }

    std::map<std::string, std::string> found;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        const std::string name = st.name;
        if (name.back() == '/') {
            EXPECT_EQ(st.size, 0u) << name;
            EXPECT_EQ(st.encryption_method, ZIP_EM_NONE) << name;
            continue;
        }
        EXPECT_EQ(st.encryption_method, GetParam().password ? ZIP_EM_TRAD_PKWARE : ZIP_EM_NONE) << name;
        zip_file_t* zf = zip_fopen_index(za, i, 0);
        ASSERT_NE(zf, nullptr) << name << ": " << zip_strerror(za);
        std::string content(st.size, '\0');
        // Read one byte past the end: the end of data, the CRC check, must come cleanly.
        char extra;
        ASSERT_EQ(zip_fread(zf, content.data(), st.size), static_cast<zip_int64_t>(st.size)) << name;
        EXPECT_EQ(zip_fread(zf, &extra, 1), 0) << name << ": " << zip_file_strerror(zf);
        zip_fclose(zf);
        found[name] = content;
    }
    zip_close(za);

    ASSERT_EQ(found.count("FileList.xml"), 1u);
    found.erase("FileList.xml");
    SiteFiles expected;
    for (const auto& f : m_files)
        expected["data/" + f.first] = f.second;
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& f : expected) {
        ASSERT_EQ(found.count(f.first), 1u) << f.first;
        EXPECT_TRUE(found[f.first] == f.second) << f.first << " differs";
    }
}

TEST_P(ZipInterop, UnzipTestsAndExtractsByteForByte)
{
    if (RunShell("command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "Info-ZIP unzip is not installed";
    const std::string log = m_tmp / "unzip.log";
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
    EXPECT_TRUE(fs::is_directory(fs::path(out) / "data" / "empty-folder" / "inner"));
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipInterop,
                         testing::Values(InteropCase{"s3cr\xC3\xA9t pass", false},
                                         InteropCase{"s3cr\xC3\xA9t pass", true}, InteropCase{nullptr, false},
                                         InteropCase{nullptr, true}),
                         [](const testing::TestParamInfo<InteropCase>& info) {
                             return std::string(info.param.password ? "Encrypted" : "Plain") +
                                    (info.param.trailer ? "WithTrailer" : "");
                         });
