// A build whose archive writer runs out of memory on its packing threads. In
// korvane the build runs inside the IDE, so an allocation that fails there
// must fail the build with its message, never end the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "BuildTestSupport.h"
#include "build/BuildTexts.h"
#include "build/ZipWriter.h"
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
            int status = 0;
            const std::string printed = korvtest::RunAndRead(
                std::string("'") + KORV_BUILD_WITH_FAILING_ALLOCATIONS + "' '" + site + "' '" +
                    (tmp / "dest") + "' Shop '" + ide + "' " + std::to_string(n) + " " + mode + " 2>&1",
                &status);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "status " << status << ": " << printed;
            if (printed.rfind("built\n0\n", 0) == 0) {
                builtUntouched = true;
                continue;
            }
            ASSERT_EQ(printed.rfind("failed\n", 0), 0u) << printed;
            EXPECT_EQ(printed.substr(printed.find('\n', 7) + 1), memoryText + "\n") << printed;
        }
        EXPECT_TRUE(builtUntouched) << mode;
    }
}
