#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/NamedPipeTrap.h"
#include "common/ResourceFixture.h"
#include "ide/core/PHPIniFileCheck.h"

namespace {

using korvtest::NamedPipeTrap;
using korvtest::TempFolder;

// The process is gone, or a zombie that nobody reaps (its parent, too, was
// killed).
bool ProcessEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Waits up to timeoutMs for done().
template <class F> bool WaitFor(F done, int timeoutMs)
{
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The process id that the fake interpreter wrote into the runtime folder.
pid_t FakePhpId(const TempFolder& temp)
{
    std::ifstream in(temp / "pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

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

// A php.ini that is a named pipe makes the interpreter wait for a writer
// that never comes: the check ends it once its time is up and says so,
// instead of holding the IDE.
TEST(PHPIniFileCheck, AnInterpreterThatHangsOnAPipeIsEndedAfterTheTimeLimit)
{
    TempFolder temp;
    NamedPipeTrap trap(temp / "php.ini");
    ASSERT_TRUE(trap.Made());
    WriteFakePhp(temp, "echo $$ > \"$PWD/pid\"\nexec cat \"$2\"\n");
    CPHPIniFileCheck check(temp.Path());
    check.m_nTimeLimitMs = 1000;
    const wxString output = check.CheckIni();
    EXPECT_FALSE(trap.Sprung()) << "the check waited for the pipe";
    EXPECT_NE(check.m_strError, "");
    EXPECT_NE(output.Find(check.m_strError), wxNOT_FOUND) << output;
    const pid_t php = FakePhpId(temp);
    ASSERT_GT(php, 0);
    EXPECT_TRUE(ProcessEnded(php));

    // The real interpreter on the same pipe.
    const std::string realPhp = std::string(KORV_IDE_DIR) + "/Resource/bin/php";
    if (access(realPhp.c_str(), X_OK) != 0)
        return;
    unlink((temp / "php").c_str());
    ASSERT_EQ(symlink(realPhp.c_str(), (temp / "php").c_str()), 0);
    CPHPIniFileCheck real(temp.Path());
    real.m_nTimeLimitMs = 1000;
    real.CheckIni();
    EXPECT_FALSE(trap.Sprung()) << "the check waited for the pipe";
    EXPECT_NE(real.m_strError, "");
}

// An interpreter that prints without end (a php.ini linked to /dev/zero) is
// ended once its output passes the limit.
TEST(PHPIniFileCheck, OutputBeyondTheLimitEndsTheInterpreter)
{
    TempFolder temp;
    ASSERT_EQ(symlink("/dev/zero", (temp / "php.ini").c_str()), 0);
    WriteFakePhp(temp, "echo $$ > \"$PWD/pid\"\nexec head -c 50000000 \"$2\"\n");
    CPHPIniFileCheck check(temp.Path());
    check.m_nOutputLimit = 64 * 1024;
    const wxString output = check.CheckIni();
    EXPECT_NE(check.m_strError, "");
    EXPECT_LT(output.length(), 65u * 1024);
    EXPECT_TRUE(ProcessEnded(FakePhpId(temp)));
}

// The interpreter of a check dies with the IDE: a killed korvane leaves no
// php behind.
TEST(PHPIniFileCheck, TheInterpreterEndsWhenTheIdeIsKilled)
{
    TempFolder temp;
    WriteFakePhp(temp, "echo $$ > \"$PWD/pid\"\nexec sleep 60\n");
    const pid_t ide = fork();
    ASSERT_GE(ide, 0);
    if (ide == 0) {
        CPHPIniFileCheck check(temp.Path());
        check.m_nTimeLimitMs = 60000;
        check.CheckIni();
        _exit(0);
    }
    ASSERT_TRUE(WaitFor([&] { return FakePhpId(temp) > 0; }, 10000));
    const pid_t php = FakePhpId(temp);
    kill(ide, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(ide, &status, 0), ide);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(php); }, 5000));
    if (!ProcessEnded(php))
        kill(php, SIGKILL);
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
