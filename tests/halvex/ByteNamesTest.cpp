// Site files whose names this file system allows but Windows would not: a
// backslash inside a name, bytes that are not UTF-8. A build packs them under
// their exact bytes and Halvex unpacks the same bytes.
#include "halvex/HalvexTestSupport.h"
#include "halvex/SiteArchive.h"

#include <build/ProjectBuilder.h>
#include <project/PhpProject.h>

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <zip.h>

#include "platform/Dialogs.h"
#include "platform/Text.h"

using namespace halvex_test;

namespace {

void Put(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as "<missing>", so a comparison with the expected content fails and prints
// a readable value.
std::string Get(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entry names as the archive holds them, bytes untouched.
std::set<std::string> RawNames(const std::string& archivePath)
{
    std::string bytes = Get(archivePath);
    // The buffer then ends where the zip data ends, so libzip is handed only the zip part of the
    // file.
    bytes.resize(bytes.size() - 4); // the trailer
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means libzip never frees bytes, so bytes must outlive the archive; zip_discard
    // below runs before bytes goes out of scope.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    std::set<std::string> names;
    if (!archive) {
        ADD_FAILURE() << zip_error_strerror(&error);
        // When zip_open_from_source fails, the source still belongs to the caller and must be
        // freed here.
        if (source)
            zip_source_free(source);
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.insert(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW));
    zip_discard(archive);
    return names;
}

TEST(ByteNames, ABuildPacksThemAndHalvexUnpacksTheSameBytes)
{
    CTempFolder root;
    const std::string site = root / "site";
    mkdir(site.c_str(), 0755);
    // These folders are made first so that the nested files in the list below can be written into
    // them.
    mkdir((site + "/dir\\x").c_str(), 0755);
    mkdir((site + "/\xFF").c_str(), 0755);
    const std::pair<std::string, std::string> files[] = {
        {"back\\slash.txt", "backslash"},
        {"caf\xE9.php", "latin-1"},
        {"dir\\x/in\xFF\xFE.txt", "raw in a backslash folder"},
        {"\xFF/index.php", "raw folder"},
        {"caf\xC3\xA9.txt", "utf-8"},
    };
    for (const auto& [name, content] : files)
        Put(site + "/" + name, content);

    CPhpProject project;
    project.m_strFolder = wxString::FromUTF8(site);
    project.m_strTitle = "Shop";
    project.m_strDesFolder = wxString::FromUTF8(root / "dest");
    CProjectBuilder builder(&project, KORV_IDE_DIR);
    std::vector<wxString> messages;
    // A failed build's message is captured here rather than shown, and wxOK acknowledges it. The
    // first captured message becomes the text of the failed assertion.
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
            messages.push_back(text);
            return wxOK;
        });
    const bool built = builder.BuildProgram();
    // The old handler is restored before ASSERT_TRUE, because a failed ASSERT returns from the
    // test at once and would leave the capturing handler in place.
    platform::SetMessageBoxHandler(previous);
    ASSERT_TRUE(built) << (messages.empty() ? "" : messages[0].ToStdString());

    const std::string archive = root / "dest/Shop/Resource/Velloc.dll";
    const std::set<std::string> names = RawNames(archive);
    // Entries sit under "data/", and folders get their own entries ending in "/", with their bytes
    // kept as they were on disk.
    for (const char* name :
         {"data/back\\slash.txt", "data/caf\xE9.php", "data/dir\\x/", "data/dir\\x/in\xFF\xFE.txt",
          "data/\xFF/", "data/\xFF/index.php", "data/caf\xC3\xA9.txt"})
        EXPECT_TRUE(names.count(name)) << name;
    // A backslash must stay part of the name; it must not become a folder separator.
    EXPECT_FALSE(names.count("data/back/slash.txt"));

    const std::string unpacked = root / "unpacked";
    mkdir(unpacked.c_str(), 0700);
    // The unpack uses the builder's archive password, and each file must come back under its exact
    // byte name with its content.
    halvex::CSiteArchive(archive).Unpack(builder.m_strArchivePassword, unpacked, nullptr);
    for (const auto& [name, content] : files)
        EXPECT_EQ(Get(unpacked + "/" + name), content) << name;
}

} // namespace
