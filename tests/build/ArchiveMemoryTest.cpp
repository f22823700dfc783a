// A build whose archive writer runs out of memory on its packing threads. In
// korvane the build runs inside the IDE, so an allocation that fails there
// must fail the build with its message, never end the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>

#include "BuildTestSupport.h"
#include "build/BuildTexts.h"
#include "build/ZipWriter.h"
#include "korvane_ids.h"
#include "common/ResourceFixture.h"
#include "platform/ResourceSection.h"

using namespace buildtest;

namespace {

namespace fs = std::filesystem;

const std::string kIdeDir = KORV_IDE_DIR;

std::string Pseudorandom(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// An IDE folder whose Lumbrex is a script carrying Lumbrex's resources: the
// build copies little besides the site.
std::string MakeSmallIdeFolder(const std::string& ide)
{
    platform::ResourceSection section;
    platform::ResourceError error;
    EXPECT_TRUE(platform::ReadProgramResources(kIdeDir + "/Lumbrex", section, error));
    WriteFile(ide + "/Lumbrex", "#!/bin/sh\nexit 0\n");
    chmod((ide + "/Lumbrex").c_str(), 0755);
    EXPECT_TRUE(platform::WriteProgramResources(ide + "/Lumbrex", section, error));
    WriteFile(ide + "/Resource/Halvex", "#!/bin/sh\n");
    chmod((ide + "/Resource/Halvex").c_str(), 0755);
    WriteFile(ide + "/Resource/bin/php.ini", "memory_limit=64M\n");
    return ide;
}

// What the helper printed of a build whose n-th counted allocation failed.
struct FailedBuild
{
    std::string printed;
    bool ended = false;
    bool built = false;
    long failedAllocations = -1;
    int threads = -1;
    std::vector<std::string> messages;
};

FailedBuild BuildFailingAt(const std::string& site, const std::string& dest, const std::string& ide, int n,
                           const char* mode)
{
    FailedBuild run;
    int status = 0;
    run.printed = korvtest::RunAndRead(std::string("'") + KORV_BUILD_WITH_FAILING_ALLOCATIONS + "' '" + site +
                                           "' '" + dest + "' Shop '" + ide + "' " + std::to_string(n) + " " +
                                           mode + " 2>&1",
                                       &status);
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::istringstream lines(run.printed);
    std::string line;
    if (std::getline(lines, line))
        run.built = line == "built";
    if (std::getline(lines, line))
        run.failedAllocations = std::atol(line.c_str());
    if (std::getline(lines, line))
        run.threads = std::atoi(line.c_str());
    while (std::getline(lines, line))
        run.messages.push_back(line);
    return run;
}

} // namespace

// Counted from the build's start, the n-th allocation on a thread other than
// the build's fails, for every n until the build no longer reaches it: alone,
// or with every later one (memory that stays short). The site has an entry
// of each kind the workers handle: the file list from memory, small files
// packed whole, a stored one, and a large file packed in segments.
TEST(ArchiveMemory, AFailedAllocationOnAPackingThreadFailsTheBuildWithItsMessage)
{
    TempFolder tmp;
    const std::string site = tmp / "site";
    WriteFile(site + "/index.php", "<?php include 'lib/util.php'; echo util();");
    WriteFile(site + "/lib/util.php", "<?php function util() { return 42; }");
    WriteFile(site + "/lib/style.css", "body { margin: 0; }");
    WriteFile(site + "/download/site.zip", "PK stored as it is");
    WriteFile(site + "/video/intro.mp4", Pseudorandom(4 * 1024 * 1024 + 300 * 1024));
    const std::string ide = MakeSmallIdeFolder(tmp / "ide");
    fs::create_directories(tmp / "dest");
    const std::string memoryText = ZipErrorText(ZIP_ERROR_MEMORY, wxString()).ToStdString();

    for (const char* mode : {"once", "from"}) {
        bool builtUntouched = false;
        for (int n = 1; n <= 5000 && !builtUntouched; ++n) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(n));
            const FailedBuild run = BuildFailingAt(site, tmp / "dest", ide, n, mode);
            ASSERT_TRUE(run.ended) << run.printed;
            if (run.built && run.failedAllocations == 0) {
                builtUntouched = true;
                continue;
            }
            ASSERT_FALSE(run.built) << run.printed;
            EXPECT_EQ(run.messages, std::vector<std::string>{memoryText}) << run.printed;
        }
        EXPECT_TRUE(builtUntouched) << mode;
    }
}

// The build's own thread runs out of memory while it packs the site (reading
// the site's folders, forming the file list, queueing the files): the build
// fails with one message, the archive writer's threads end with it, and no
// staging folder stays beside the output.
TEST(ArchiveMemory, AFailedAllocationOfTheBuildWhileItPacksEndsTheWritersThreads)
{
    TempFolder tmp;
    const std::string site = tmp / "site";
    for (int i = 0; i < 20; ++i)
        WriteFile(site + "/pages/page" + std::to_string(i) + ".php", "<?php echo " + std::to_string(i) + ";");
    WriteFile(site + "/lib/util.php", "<?php function util() { return 42; }");
    const std::string ide = MakeSmallIdeFolder(tmp / "ide");
    const std::string dest = tmp / "dest";
    fs::create_directories(dest);
    const std::vector<std::string> memoryTexts = {
        ZipErrorText(ZIP_ERROR_MEMORY, wxString()).ToStdString(),
        LoadBuildString(IDS_BUILD_OUT_OF_MEMORY).ToStdString()};

    bool builtUntouched = false;
    for (int n = 1; n <= 20000 && !builtUntouched; ++n) {
        SCOPED_TRACE(n);
        const FailedBuild run = BuildFailingAt(site, dest, ide, n, "packing");
        ASSERT_TRUE(run.ended) << run.printed;
        EXPECT_EQ(run.threads, 1) << "threads still running after the build: " << run.printed;
        if (run.built && run.failedAllocations == 0) {
            builtUntouched = true;
            continue;
        }
        ASSERT_FALSE(run.built) << run.printed;
        ASSERT_EQ(run.messages.size(), 1u) << run.printed;
        EXPECT_NE(std::find(memoryTexts.begin(), memoryTexts.end(), run.messages[0]), memoryTexts.end())
            << run.printed;
        EXPECT_FALSE(fs::exists(dest + "/.Shop.korvane-staging")) << run.printed;
    }
    EXPECT_TRUE(builtUntouched);
}
