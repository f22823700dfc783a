/*
 * Tests CSiteArchive, which takes an archive built by the halvex_test helpers WriteArchive and
 * AppendTrailer. The constructor throws CHalvexError when the appended trailer is missing or no
 * longer matches the file's bytes. Unpack takes the password, a target folder and an optional stop
 * callback, and writes only the entries under data/ into the target. Refusals are checked by words
 * in the error text: "password" for a wrong password, and "archive entry" for entries that would
 * leave the target.
 */
#include "halvex/SiteArchive.h"
#include "halvex/HalvexError.h"
#include "halvex/HalvexTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using halvex::CHalvexError;
using halvex::CSiteArchive;
using namespace halvex_test;

namespace {

const std::string kPassword = "Shop_123456";

// FileList.xml lies outside data/, so a correct unpack must leave it out; the PNG bytes hold NULs
// and CR/LF, and are built with an explicit length of 16 so that they stay whole.
std::vector<ArchiveEntry> SmallSite()
{
    return {
        {"FileList.xml", std::string("<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n")},
        {"data/", std::nullopt},
        {"data/img/", std::nullopt},
        {"data/empty/", std::nullopt},
        {"data/img/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0binary", 16)},
        {"data/index.php", std::string("<?php echo 6 * 7;")},
        // No folder entry for deep/: folders are made as the files need them;
        // empty and "." parts of a name mean nothing.
        {"data/deep/er/page.html", std::string("<p>deep</p>")},
        {"data/./deep//er/./other.html", std::string("<p>other</p>")},
    };
}

// Expects Unpack to refuse with a message that contains `words`.
void ExpectRefused(const CSiteArchive& archive, const std::string& password, const std::string& target,
                   const std::string& words)
{
    // Passing nullptr as the stop callback lets Unpack run to the end; reaching the next line
    // means the archive was unpacked instead of refused.
    try {
        archive.Unpack(password, target, nullptr);
        ADD_FAILURE() << "unpacked, expected: " << words;
    } catch (const CHalvexError& error) {
        EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
    }
}

} // namespace

TEST(SiteArchive, UnpacksTheSiteEntriesOnly)
{
    CTempFolder dir;
    WriteArchive(dir / "Velloc.dll", kPassword, SmallSite());
    AppendTrailer(dir / "Velloc.dll");
    mkdir((dir / "site").c_str(), 0700);

    // Every entry's "data/" prefix is dropped, so data/index.php lands as site/index.php.
    CSiteArchive(dir / "Velloc.dll").Unpack(kPassword, dir / "site", nullptr);

    EXPECT_EQ(ListFolder(dir / "site"), (std::vector<std::string>{"deep", "empty", "img", "index.php"}));
    EXPECT_EQ(ReadFile(dir / "site/index.php"), "<?php echo 6 * 7;");
    EXPECT_EQ(ReadFile(dir / "site/img/logo.png"), std::string("\x89PNG\r\n\x1a\n\0\0binary", 16));
    // Both spellings of deep/er end up in one folder, although no folder entry for deep/ exists.
    EXPECT_EQ(ListFolder(dir / "site/deep/er"), (std::vector<std::string>{"other.html", "page.html"}));
    EXPECT_EQ(ReadFile(dir / "site/deep/er/page.html"), "<p>deep</p>");
    EXPECT_TRUE(ListFolder(dir / "site/empty").empty());
}

TEST(SiteArchive, RefusesAnArchiveWhoseTrailerDoesNotMatch)
{
    CTempFolder dir;
    WriteArchive(dir / "plain.zip", kPassword, SmallSite());
    const std::string good = ReadFile(dir / "plain.zip");

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    WriteFile(dir / "ok", good);
    AppendTrailer(dir / "ok");
    const std::string stamped = ReadFile(dir / "ok");

    // Each spoiled copy starts from the stamped bytes: one bit flipped in the middle, the top bit
    // of the last byte flipped, and the last byte removed.
    std::string flipped = stamped;
    flipped[flipped.size() / 2] ^= 0x01;
    std::string badTrailer = stamped;
    badTrailer.back() ^= 0x80;
    std::string truncated = stamped;
    truncated.pop_back();
    const std::vector<Case> cases = {
        {"no trailer", good},
        {"empty file", ""},
        {"three bytes", "abc"},
        {"byte flipped after stamping", flipped},
        {"trailer changed", badTrailer},
        {"last byte cut off", truncated},
        {"stamped twice", stamped + stamped.substr(stamped.size() - 4)},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "Velloc.dll", c.bytes);
        // The refusal comes from the constructor alone, before any password or Unpack.
        EXPECT_THROW(CSiteArchive{dir / "Velloc.dll"}, CHalvexError) << c.name;
    }
    EXPECT_THROW(CSiteArchive{dir / "missing.dll"}, CHalvexError);
    EXPECT_NO_THROW(CSiteArchive{dir / "ok"});
}

TEST(SiteArchive, RefusesAWrongPassword)
{
    CTempFolder dir;
    WriteArchive(dir / "Velloc.dll", kPassword, SmallSite());
    AppendTrailer(dir / "Velloc.dll");
    mkdir((dir / "site").c_str(), 0700);
    ExpectRefused(CSiteArchive(dir / "Velloc.dll"), "Shop_654321", dir / "site", "password");
}

TEST(SiteArchive, EveryWrongPasswordIsNamedAsSuch)
{
    // One wrong password in 256 passes an entry's check byte and fails only
    // in the inflate or CRC step; the reason must still name the password.
    CTempFolder dir;
    WriteArchive(dir / "Velloc.dll", kPassword, SmallSite());
    AppendTrailer(dir / "Velloc.dll");
    const CSiteArchive archive(dir / "Velloc.dll");
    // With a pass rate of 1 in 256 per entry, 1500 wrong passwords make it near certain that some
    // pass the check byte and reach inflate or CRC.
    for (int i = 0; i < 1500; ++i) {
        // Each attempt gets its own fresh, empty target folder.
        const std::string target = dir / ("site" + std::to_string(i));
        mkdir(target.c_str(), 0700);
        ExpectRefused(archive, "Shop_" + std::to_string(i), target, "password");
    }
}

TEST(SiteArchive, RefusesEntriesThatWouldLandOutsideTheSiteFolder)
{
    const std::vector<ArchiveEntry> bad = {
        {"../x", std::string("slip")},
        {"data/../../x", std::string("slip")},
        {"data/img/../../../x", std::string("slip")},
        {"/tmp/x", std::string("slip")},
        {"data/..", std::nullopt},
        {"data/link", std::string("/etc/passwd"), true},
        {"data/dirlink/", std::nullopt, true},
    };
    for (const ArchiveEntry& entry : bad) {
        CTempFolder dir;
        std::vector<ArchiveEntry> entries = SmallSite();
        // The bad entry comes last, so nothing may have been written before it is seen.
        entries.push_back(entry);
        // Link entries go through WriteForeignArchive, not WriteArchive.
        if (entry.m_bLink)
            WriteForeignArchive(dir / "Velloc.dll", kPassword, entries);
        else
            WriteArchive(dir / "Velloc.dll", kPassword, entries);
        AppendTrailer(dir / "Velloc.dll");
        mkdir((dir / "site").c_str(), 0700);
        ExpectRefused(CSiteArchive(dir / "Velloc.dll"), kPassword, dir / "site", "archive entry");
        // The target must stay empty, not even holding the good entries that came earlier.
        EXPECT_TRUE(ListFolder(dir / "site").empty()) << entry.m_strName;
        // For entries such as "../x", x would land beside site/, so its absence shows nothing
        // escaped.
        EXPECT_FALSE(Exists(dir / "x"));
    }
}

TEST(SiteArchive, StopsWhenAskedTo)
{
    CTempFolder dir;
    WriteArchive(dir / "Velloc.dll", kPassword, SmallSite());
    AppendTrailer(dir / "Velloc.dll");
    mkdir((dir / "site").c_str(), 0700);
    // A stop callback that says yes at once makes Unpack throw rather than return normally.
    EXPECT_THROW(CSiteArchive(dir / "Velloc.dll").Unpack(kPassword, dir / "site", [] { return true; }),
                 CHalvexError);
}
