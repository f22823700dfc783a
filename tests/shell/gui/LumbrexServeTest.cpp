// Whole runs with the real web server: build/ide/Lumbrex starts
// Resource/Halvex, which serves the site through PHP; the test fetches the
// start page over HTTP while the shell runs, closes the shell's window and
// then expects no server, no PHP and no private folder to be left.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "TestDisplay.h"
#include "build/ProjectBuilder.h"
#include "common/HttpGet.h"
#include "common/ProcessExit.h"
#include "common/ScopedEnv.h"
#include "common/ServedRunTurn.h"
#include "common/TempFolder.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "project/PhpProject.h"

namespace {

using korvtest::HttpGet;
using korvtest::ScopedEnv;

const int kTimeoutMs = 60000;

// Every process below pid, children before grandchildren.
std::vector<platform::ProcessId> DescendantsOf(platform::ProcessId pid)
{
    std::vector<platform::ProcessEntry> entries;
    std::vector<platform::ProcessId> found;
    if (!platform::SnapshotProcesses(entries))
        return found;
    std::vector<platform::ProcessId> parents{pid};
    for (size_t i = 0; i < parents.size(); ++i)
        for (const auto& entry : entries)
            if (entry.parentId == parents[i]) {
                found.push_back(entry.id);
                parents.push_back(entry.id);
            }
    return found;
}

std::vector<std::string> CommandLineOf(platform::ProcessId pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    return args;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// One run of a shell program: its server's private folder goes to a
// temporary folder of the run's own (TMPDIR), so that what is left there
// afterwards is this run's. Runs take turns with every other test program's:
// two shells that start together may both find port 8080 free, and only one
// server can then have it.
class ServedRun
{
public:
    ServedRun()
    {
        char pattern[] = "/tmp/lumbrex-served-XXXXXX";
        m_tempFolder = mkdtemp(pattern);
        m_hadTmpdir = wxGetEnv("TMPDIR", &m_tmpdir);
        m_hadRuntimeDir = wxGetEnv("XDG_RUNTIME_DIR", &m_runtimeDir);
        wxSetEnv("TMPDIR", m_tempFolder);
        wxUnsetEnv("XDG_RUNTIME_DIR");
    }
    ~ServedRun()
    {
        if (m_shell.IsValid() && !m_shell.HasEnded())
            m_shell.Terminate();
        m_hadTmpdir ? wxSetEnv("TMPDIR", m_tmpdir) : wxUnsetEnv("TMPDIR");
        if (m_hadRuntimeDir)
            wxSetEnv("XDG_RUNTIME_DIR", m_runtimeDir);
        wxFileName::Rmdir(m_tempFolder, wxPATH_RMDIR_RECURSIVE);
    }

    // Runs the program, fetches path from its server, closes its window and
    // checks that everything it started has ended. The page that was served.
    std::string Serve(const std::vector<wxString>& argv, const std::string& path)
    {
        m_shell = platform::SpawnProcess(argv);
        EXPECT_TRUE(m_shell.IsValid());
        if (!m_shell.IsValid())
            return {};
        // The window shows only after the server has answered "OK".
        const auto windows = testdisplay::WaitForWindowsOf(m_shell.Id(), kTimeoutMs);
        EXPECT_FALSE(windows.empty());

        platform::ProcessId server = 0;
        std::string seen; // what the shell showed and started, for a failure
        for (const auto& window : windows)
            seen += "window \"" + window.title + "\"; ";
        for (platform::ProcessId pid : DescendantsOf(m_shell.Id())) {
            const wxString image = platform::ProcessImagePath(pid);
            seen += image.ToStdString() + "; ";
            if (image.EndsWith("/Resource/Halvex"))
                server = pid;
        }
        EXPECT_NE(server, 0) << seen;
        std::vector<platform::ProcessHandle> serverProcesses;
        std::string page;
        if (server != 0) {
            const std::vector<std::string> args = CommandLineOf(server);
            EXPECT_GE(args.size(), 2u);
            serverProcesses.push_back(platform::ProcessHandle::Open(server));
            for (platform::ProcessId pid : DescendantsOf(server))
                serverProcesses.push_back(platform::ProcessHandle::Open(pid));
            if (args.size() >= 2)
                page = HttpGet(std::stoi(args[1]), path);
            m_tempEntriesWhileServing = FolderEntries(m_tempFolder);
        }

        for (const auto& window : windows)
            testdisplay::CloseWindow(window.id);
        EXPECT_TRUE(korvtest::EndsNormally(m_shell, kTimeoutMs));
        for (auto& process : serverProcesses) {
            if (!process.IsValid())
                continue; // already gone
            EXPECT_EQ(process.Wait(kTimeoutMs), platform::WaitResult::Ended) << process.Id();
        }
        EXPECT_EQ(FolderEntries(m_tempFolder), std::vector<std::string>{});
        return page;
    }

    // What the temporary folder held while the page was served.
    std::vector<std::string> m_tempEntriesWhileServing;

private:
    korvtest::ServedRunTurn m_turn;
    std::string m_tempFolder;
    bool m_hadTmpdir = false, m_hadRuntimeDir = false;
    wxString m_tmpdir, m_runtimeDir;
    platform::ProcessHandle m_shell;
};

void ExpectDemoStartPage(const std::string& page)
{
    EXPECT_EQ(page.rfind("HTTP/1.", 0), 0u) << page;
    EXPECT_NE(page.find(" 200 "), std::string::npos) << page;
    EXPECT_NE(page.find("PHP computed 1 + 2 + ... + 10 = 55."), std::string::npos) << page;
}

TEST(LumbrexServe, ATestRunOfTheDemoProjectServesItsStartPage)
{
    ServedRun run;
    ExpectDemoStartPage(run.Serve(
        {KORV_IDE_DIR "/Lumbrex", "/cfg:" KORV_IDE_DIR "/Examples/demo.phf", "/Start"}, "/index.php"));
}

// Test runs of the demo project saved at a path that the C library's "C"
// locale cannot convert: non-ASCII, and bytes that are not UTF-8. The shell
// must take its command line byte for byte.
TEST(LumbrexServe, ATestRunFromAnyProjectPathServesItsStartPage)
{
    ScopedEnv locale("LC_ALL", "C");
    const std::string folders[] = {"\xc3\x9c"
                                   "bung",
                                   "bad\xff\xfe dir"};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(testing::PrintToString(folder));
        korvtest::TempFolder temp;
        const std::string projectFolder = temp / folder;
        ASSERT_EQ(mkdir(projectFolder.c_str(), 0755), 0);
        CPhpProject project;
        ASSERT_TRUE(project.LoadProjectFile(KORV_IDE_DIR "/Examples/demo.phf"));
        project.m_strFilePath = platform::FromPathBytes(projectFolder + "/k\xc3\xa4se.phf");
        ASSERT_TRUE(project.SaveProjectFile());
        struct stat saved;
        ASSERT_EQ(stat((projectFolder + "/k\xc3\xa4se.phf").c_str(), &saved), 0);
        {
            ServedRun run;
            ExpectDemoStartPage(run.Serve(
                {KORV_IDE_DIR "/Lumbrex", "/cfg:" + project.m_strFilePath, "/Start"}, "/index.php"));
        }
    }
}

// Builds the demo project under title into destination; the output program,
// empty when the build failed.
wxString BuildDemoProgram(const wxString& destination, const wxString& title = wxString())
{
    std::vector<wxString> messages;
    const auto oldHandler = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        messages.push_back(text);
        return wxOK;
    });
    CPhpProject project;
    EXPECT_TRUE(project.LoadProjectFile(KORV_IDE_DIR "/Examples/demo.phf"));
    project.m_strDesFolder = destination;
    if (!title.empty())
        project.m_strTitle = title;
    CProjectBuilder builder(&project, KORV_IDE_DIR);
    for (std::uint16_t& part : builder.m_wVersion)
        part = 1;
    const bool built = builder.BuildProgram();
    platform::SetMessageBoxHandler(oldHandler);
    EXPECT_TRUE(built) << (messages.empty() ? wxString() : messages.front());
    return built ? builder.m_strOutputProgram : wxString();
}

TEST(LumbrexServe, ABuiltDemoProgramServesItsStartPageFromItsArchive)
{
    char pattern[] = "/tmp/lumbrex-built-XXXXXX";
    const std::string destination = mkdtemp(pattern);
    const wxString program = BuildDemoProgram(destination);
    ASSERT_FALSE(program.empty());

    {
        ServedRun run;
        ExpectDemoStartPage(run.Serve({program}, "/index.php"));
        // The site came out of the archive into the server's private folder.
        ASSERT_EQ(run.m_tempEntriesWhileServing.size(), 1u);
        EXPECT_EQ(run.m_tempEntriesWhileServing.front().rfind("halvex-", 0), 0u);
    }
    wxFileName::Rmdir(destination, wxPATH_RMDIR_RECURSIVE);
}

TEST(LumbrexServe, ANonAsciiTitleAndOutputFolderServeTheStartPage)
{
    // The locale that GTK and a bare session leave: "C", which has no
    // characters beyond ASCII.
    ScopedEnv locale("LC_ALL", "C");
    char pattern[] = "/tmp/lumbrex-built-XXXXXX";
    const std::string temp = mkdtemp(pattern);
    const std::string destination = temp + "/Ausgabe \xc3\x9c"
                                           "bung \xe2\x82\xac";
    ASSERT_EQ(mkdir(destination.c_str(), 0755), 0);
    const wxString program =
        BuildDemoProgram(wxString::FromUTF8(destination), wxString::FromUTF8("K\xc3\xa4se"));
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(program.EndsWith(wxString::FromUTF8("/K\xc3\xa4se/K\xc3\xa4se"))) << program;
    {
        ServedRun run;
        ExpectDemoStartPage(run.Serve({program}, "/index.php"));
    }
    wxFileName::Rmdir(temp, wxPATH_RMDIR_RECURSIVE);
}

// A site that reaches its library and a folder of its data through links,
// as a shared checkout or a Composer path repository does (the data file
// excluded from the build): the built program serves the page that includes
// the library and reads the data, as a test run of the project does.
TEST(LumbrexServe, ABuiltProgramServesWhatItsSiteReachesThroughLinks)
{
    korvtest::TempFolder temp;
    for (const char* folder : {"site", "shared", "shared/lib", "shared/store", "out"})
        ASSERT_EQ(mkdir((temp / folder).c_str(), 0755), 0) << folder;
    std::ofstream(temp / "shared/lib/util.php") << "<?php function greeting() { return 'from the library'; }";
    std::ofstream(temp / "shared/store/notes.txt") << "and the notes";
    std::ofstream(temp / "site/index.php") << "<?php include 'lib/util.php'; echo greeting(), ' ', "
                                              "file_get_contents(__DIR__ . '/store/notes.txt');";
    ASSERT_EQ(symlink("../shared/lib", (temp / "site/lib").c_str()), 0);
    ASSERT_EQ(symlink((temp / "shared/store").c_str(), (temp / "site/store").c_str()), 0);

    CPhpProject project;
    project.m_strFolder = temp / "site";
    project.m_strTitle = "Linked";
    project.m_strProductName = "Linked";
    project.m_strDefault = "index.php";
    project.m_strDesFolder = temp / "out";
    project.m_strFilePath = temp / "linked.phf";
    ASSERT_TRUE(project.AddExcludedFile(project.m_strFolder + "/store", "notes.txt"));
    ASSERT_TRUE(project.SaveProjectFile());
    {
        ServedRun run;
        const std::string page =
            run.Serve({KORV_IDE_DIR "/Lumbrex", "/cfg:" + project.m_strFilePath, "/Start"}, "/index.php");
        EXPECT_NE(page.find("from the library and the notes"), std::string::npos) << page;
    }

    std::vector<wxString> messages;
    const auto oldHandler = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        messages.push_back(text);
        return wxOK;
    });
    CProjectBuilder builder(&project, KORV_IDE_DIR);
    const bool built = builder.BuildProgram();
    platform::SetMessageBoxHandler(oldHandler);
    ASSERT_TRUE(built) << (messages.empty() ? wxString() : messages.front());
    ServedRun run;
    const std::string page = run.Serve({builder.m_strOutputProgram}, "/index.php");
    EXPECT_NE(page.find(" 200 "), std::string::npos) << page;
    EXPECT_NE(page.find("from the library and the notes"), std::string::npos) << page;
}

// An output folder moved into a folder whose name holds bytes that are not
// UTF-8 (as a user copies it, or one whose names are in another encoding):
// the program finds its own files and its server by their exact names, in
// any locale. A build straight into such a folder gives the same program.
TEST(LumbrexServe, ABuiltProgramInAFolderWhoseNameIsNotUtf8ServesItsStartPage)
{
    korvtest::TempFolder temp;
    const std::string plain = temp / "out";
    const std::string odd = temp / "bad\xff\xfe dir";
    ASSERT_EQ(mkdir(plain.c_str(), 0755), 0);
    const wxString built = BuildDemoProgram(wxString::FromUTF8(plain));
    ASSERT_FALSE(built.empty());
    ASSERT_EQ(rename(plain.c_str(), odd.c_str()), 0);
    const wxString program = platform::FromPathBytes(odd + platform::ToPathBytes(built).substr(plain.size()));
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ScopedEnv localeSetting("LC_ALL", locale);
        ServedRun run;
        ExpectDemoStartPage(run.Serve({program}, "/index.php"));
    }

    EXPECT_EQ(BuildDemoProgram(platform::FromPathBytes(odd)), program);
    ServedRun run;
    ExpectDemoStartPage(run.Serve({program}, "/index.php"));
}

} // namespace
