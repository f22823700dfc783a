// The desktop's file manager is asked over D-Bus (gdbus) to show a file; a
// stand-in gdbus on PATH records what it was asked.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "common/ResourceFixture.h"
#include "common/ScopedEnv.h"
#include "platform/FileManager.h"
#include "platform/Text.h"

namespace {

using korvtest::ScopedEnv;
using korvtest::TempFolder;

// What the stand-in wrote once it has run, or empty after a few seconds.
std::string WaitForFile(const std::string& path)
{
    for (int waited = 0; waited < 10000; waited += 20) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!text.str().empty() && text.str().back() == '\n')
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

// Every byte of the name reaches the file manager, escaped in the URI: one
// that is not UTF-8, a blank, an apostrophe that would end the GVariant text.
TEST(ShowInFileManager, TheUriNamesTheFileByItsExactBytes)
{
    TempFolder temp;
    const std::string bin = temp / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    const std::string record = temp / "asked";
    {
        std::ofstream stub(bin + "/gdbus");
        stub << "#!/bin/sh\nprintf '%s\\n' \"$9\" > '" << record << "'\necho '()'\n";
    }
    ASSERT_EQ(chmod((bin + "/gdbus").c_str(), 0755), 0);
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");

    const std::string file = temp / "bad\xFF dir/it's.txt";
    ASSERT_TRUE(platform::ShowInFileManager(platform::FromPathBytes(file)));
    EXPECT_EQ(WaitForFile(record), "['file://" + temp.Path() + "/bad%FF%20dir/it%27s.txt']\n");
}

} // namespace
