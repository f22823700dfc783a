#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ResourceFixture.h"
#include "ide/core/PHPIniFileCheck.h"

namespace {

using korvtest::TempFolder;

// A runtime folder whose "php" is a script that prints the given text.
void WriteFakePhp(const TempFolder& temp, const std::string& script)
{
    const std::string path = temp / "php";
    std::ofstream(path) << "#!/bin/sh\n" << script;
    chmod(path.c_str(), 0755);
}

TEST(PHPIniFileCheck, ErrorIsWhatComesBeforeTheFirstConfigurationFile)
{
    struct Case
    {
        const char* script;
        const char* output;
        const char* error;
    };
    const Case cases[] = {
        {"echo 'PHP:  syntax error' >&2\necho 'Configuration File (php.ini) Path: /x'\n",
         "PHP:  syntax error\nConfiguration File (php.ini) Path: /x\n", "PHP:  syntax error\n"},
        {"echo 'Configuration File (php.ini) Path: /x'\necho 'Loaded Configuration File: y'\n",
         "Configuration File (php.ini) Path: /x\nLoaded Configuration File: y\n", ""},
        {"echo 'no such text'\n", "no such text\n", ""},
        {"echo 'configuration file'\n", "configuration file\n", ""}, // letter case counts
    };
    for (const Case& c : cases) {
        TempFolder temp;
        WriteFakePhp(temp, c.script);
        CPHPIniFileCheck check(temp.Path());
        EXPECT_EQ(check.CheckIni(), c.output) << c.script;
        EXPECT_EQ(check.m_strError, c.error) << c.script;
    }
}

TEST(PHPIniFileCheck, RunsInTheRuntimeFolderOnItsOwnIni)
{
    TempFolder temp;
    WriteFakePhp(temp, "pwd\necho \"$@\"\n");
    CPHPIniFileCheck check(temp.Path());
    const std::string folder = temp.Path();
    EXPECT_EQ(check.CheckIni(), folder + "\n-c " + folder + "/php.ini --ini\n");
}

TEST(PHPIniFileCheck, OutputLongerThanOneReadArrivesWhole)
{
    TempFolder temp;
    WriteFakePhp(temp, "i=0; while [ $i -lt 3000 ]; do echo 0123456789; i=$((i+1)); done\n");
    CPHPIniFileCheck check(temp.Path());
    EXPECT_EQ(check.CheckIni().length(), 3000u * 11);
}

TEST(PHPIniFileCheck, MissingInterpreterGivesNoOutput)
{
    TempFolder temp;
    CPHPIniFileCheck check(temp.Path());
    EXPECT_EQ(check.CheckIni(), "");
    EXPECT_EQ(check.m_strError, "");
}

// The PHP runtime of the IDE folder on a good and on a broken php.ini.
TEST(PHPIniFileCheck, RealInterpreterFindsASyntaxError)
{
    const std::string php = std::string(KORV_IDE_DIR) + "/Resource/bin/php";
    if (access(php.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no PHP runtime in the IDE folder";
    TempFolder temp;
    ASSERT_EQ(symlink(php.c_str(), (temp / "php").c_str()), 0);

    std::ofstream(temp / "php.ini") << "memory_limit = 128M\n";
    CPHPIniFileCheck good(temp.Path());
    EXPECT_TRUE(good.CheckIni().StartsWith("Configuration File"));
    EXPECT_EQ(good.m_strError, "");

    std::ofstream(temp / "php.ini") << "memory_limit = 128M\nfoo = \"bar\n";
    CPHPIniFileCheck bad(temp.Path());
    const wxString output = bad.CheckIni();
    EXPECT_NE(bad.m_strError, "") << output;
    EXPECT_NE(bad.m_strError.Find("php.ini"), wxNOT_FOUND) << output;
}

} // namespace
