// Whole runs of the Build and Test Project commands on the demo project in a
// started IDE: the build dialog with its progress lines, the built program,
// the file manager on it, and lumbrex started, stopped and ending by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "DialogDriver.h"
#include "IdeSession.h"
#include "common/ScopedEnv.h"
#include "common/ServedRunTurn.h"
#include "ide/CommandIds.h"
#include "ide/DlgBuilding.h"
#include "ide/KorvaneApp.h"
#include "ide/MainFrame.h"
#include "ide/ResString.h"
#include "ide/SetupDoc.h"
#include "platform/FileManager.h"
#include "platform/PathRules.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "project/ControlIExplore.h"
#include "project/PhpProject.h"

namespace {

// An IDE session whose IDE folder also holds what a build copies and a test
// run starts: Lumbrex, Resource/Halvex and the PHP runtime.
class IdeCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const wxString built = wxString(KORV_IDE_DIR) + "/";
        const wxString ide = m_session.m_strIdeFolder;
        wxFileName::Mkdir(ide + "Resource/bin", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(wxCopyFile(built + "Lumbrex", ide + "Lumbrex"));
        ASSERT_TRUE(wxCopyFile(built + "Resource/Halvex", ide + "Resource/Halvex"));
        ASSERT_TRUE(wxCopyFile(built + "Resource/bin/php.ini", ide + "Resource/bin/php.ini"));
        if (wxFileExists(built + "Resource/bin/php")) {
            ASSERT_TRUE(wxCopyFile(built + "Resource/bin/php", ide + "Resource/bin/php"));
        }
        for (const char* program : {"Lumbrex", "Resource/Halvex", "Resource/bin/php"})
            wxFileName(ide + program).SetPermissions(wxS_DIR_DEFAULT);
        ASSERT_TRUE(m_session.Start());
        m_pFrame = m_session.Frame();
        ASSERT_NE(m_pFrame, nullptr);
        m_previousFileManager = platform::SetFileManagerHandler([this](const wxString& path) {
            m_shown.push_back(path);
            return true;
        });
    }
    void TearDown() override
    {
        platform::SetFileManagerHandler(m_previousFileManager);
        m_session.Exit();
    }

    CPhpProject& Project() { return *theApp.m_pProject; }

    // The property form shows the project again, as after the user typed
    // the values in: the commands commit the form first.
    void ReloadForm()
    {
        if (wxDocument* doc = theApp.FindSetupDocument())
            LoadSetupForm(doc, Project().m_strFolder);
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    }

    bool Enabled(int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_pFrame);
        m_pFrame->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    }

    IdeSession m_session;
    CMainFrame* m_pFrame = nullptr;
    std::vector<wxString> m_shown;
    platform::FileManagerHandler m_previousFileManager;
};

TEST_F(IdeCommandsTest, BuildOfTheDemoProjectShowsItsProgressAndTheProgram)
{
    ASSERT_FALSE(Project().m_strFolder.empty()) << "the demo project is loaded at start-up";
    const wxString destination = m_session.m_folder / "out/deeper";
    Project().m_strDesFolder = destination;
    ReloadForm();

    std::vector<wxString> lines;
    int selected = -2;
    wxString status;
    bool dialogUp = false;
    MessageBoxRecorder boxes([&](const wxString&) {
        if (!wxIsMainThread() || !m_pFrame->m_pDlgBuilding)
            return;
        dialogUp = m_pFrame->m_pDlgBuilding->IsShown();
        const wxArrayString items = m_pFrame->m_pDlgBuilding->m_pFileList->GetStrings();
        lines.assign(items.begin(), items.end());
        selected = m_pFrame->m_pDlgBuilding->m_pFileList->GetSelection();
        status = m_pFrame->m_pDlgBuilding->m_pStatus->GetLabelText();
        wxExecute("import -window root " KORV_BINARY_DIR "/ide-build-dialog.png", wxEXEC_SYNC);
    });
    Command(ide::ID_BUILD_PROJECT);

    EXPECT_EQ(m_pFrame->m_pDlgBuilding, nullptr);
    ASSERT_EQ(boxes.m_texts, std::vector<wxString>{LoadResString(IDS_BUILD_SUCCESS)});
    EXPECT_TRUE(dialogUp);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), LoadResString(IDS_BUILD_START));
    EXPECT_EQ(lines.back(), LoadResString(IDS_BUILD_COMPILED));
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].StartsWith("Compile file: ")) << lines[i];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Compile file: index.php"), lines.end());
    EXPECT_EQ(selected, static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(status, lines.back());
    EXPECT_EQ(m_pFrame->m_wndStatusBar->GetStatusText(0), lines.back());

    const wxString program = destination + "/" + Project().m_strTitle + "/" + Project().m_strTitle;
    EXPECT_TRUE(wxFileExists(program)) << program;
    EXPECT_EQ(m_shown, std::vector<wxString>{m_pFrame->m_strOutputProgram});
    EXPECT_TRUE(wxFileName(m_pFrame->m_strOutputProgram).SameAs(program));
}

// A link to a folder in the site is packed as the folder it leads to, and
// the build dialog lists its files; a link that leads back to a folder it
// lies in fails the build, named, without the success box or the file
// manager.
TEST_F(IdeCommandsTest, ALinkToAFolderInTheSiteIsPackedAndALoopLinkFailsTheBuild)
{
    const wxString elsewhere = m_session.m_folder / "elsewhere";
    ASSERT_TRUE(wxFileName::Mkdir(elsewhere));
    ASSERT_TRUE(wxFile(elsewhere + "/shared-page.php", wxFile::write).Write("<?php echo 1;"));
    const wxString link = platform::WithTrailingSeparator(Project().m_strFolder) + "shared";
    ASSERT_EQ(symlink(platform::ToPathBytes(elsewhere).c_str(), platform::ToPathBytes(link).c_str()), 0);
    Project().m_strDesFolder = m_session.m_folder / "out";
    ReloadForm();

    std::vector<wxString> lines;
    MessageBoxRecorder boxes([&](const wxString&) {
        if (!wxIsMainThread() || !m_pFrame->m_pDlgBuilding)
            return;
        const wxArrayString items = m_pFrame->m_pDlgBuilding->m_pFileList->GetStrings();
        lines.assign(items.begin(), items.end());
    });
    Command(ide::ID_BUILD_PROJECT);

    ASSERT_EQ(boxes.m_texts, std::vector<wxString>{LoadResString(IDS_BUILD_SUCCESS)});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Compile file: shared-page.php"), lines.end());
    for (const wxString& line : lines)
        EXPECT_FALSE(line.EndsWith("was not packed.")) << line;
    ASSERT_EQ(m_shown.size(), 1u);

    const wxString loop = elsewhere + "/back";
    ASSERT_EQ(symlink(platform::ToPathBytes(elsewhere).c_str(), platform::ToPathBytes(loop).c_str()), 0);
    boxes.m_texts.clear();
    Command(ide::ID_BUILD_PROJECT);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].Find("\"" + link + "/back\" is a link that leads back to"), wxNOT_FOUND)
        << boxes.m_texts[0];
    EXPECT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_pFrame->m_wndStatusBar->GetStatusText(0), LoadResString(IDS_BUILD_FAILED));
}

TEST_F(IdeCommandsTest, FailedBuildClosesTheDialogWithoutSuccessOrFileManager)
{
    Project().m_strDesFolder = m_session.m_folder / "out";
    ReloadForm();
    ASSERT_TRUE(wxRemoveFile(m_session.m_strIdeFolder + "Lumbrex"));
    bool busyAtBox = false;
    MessageBoxRecorder boxes([&](const wxString&) { busyAtBox = wxIsBusy(); });
    EXPECT_FALSE(wxIsBusy());
    Command(ide::ID_BUILD_PROJECT);
    EXPECT_EQ(m_pFrame->m_pDlgBuilding, nullptr);
    // Only the worker's own report of what failed, under the IDE's caption,
    // while the wait cursor shows that the build runs.
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0], LoadResString(IDS_BUILD_SUCCESS));
    EXPECT_EQ(boxes.m_captions[0], wxTheApp->GetAppDisplayName());
    EXPECT_FALSE(boxes.m_captions[0].empty());
    EXPECT_TRUE(busyAtBox);
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(m_pFrame->m_wndStatusBar->GetStatusText(0), LoadResString(IDS_BUILD_FAILED));
}

// A build that fails before it packs anything, by its own check or in its
// worker: while its error box is up, the status bar no longer shows the
// success of the build before it.
TEST_F(IdeCommandsTest, AFailureBeforePackingDoesNotStandBesideTheEarlierSuccess)
{
    Project().m_strDesFolder = m_session.m_folder / "out";
    const wxString lumbrex = m_session.m_strIdeFolder + "Lumbrex";
    const struct
    {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"a version that cannot be read", [&] { Project().m_strVersion = "1.0.0.1"; }},
        {"no Lumbrex to copy", [&] { ASSERT_TRUE(wxRenameFile(lumbrex, lumbrex + ".away")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project().m_strVersion = " 1, 0, 0, 1";
        if (wxFileExists(lumbrex + ".away")) {
            ASSERT_TRUE(wxRenameFile(lumbrex + ".away", lumbrex));
        }
        ReloadForm();
        {
            MessageBoxRecorder success;
            Command(ide::ID_BUILD_PROJECT);
            ASSERT_EQ(success.m_texts, std::vector<wxString>{LoadResString(IDS_BUILD_SUCCESS)});
        }
        ASSERT_EQ(m_pFrame->m_wndStatusBar->GetStatusText(0), LoadResString(IDS_BUILD_COMPILED));

        c.spoil();
        ReloadForm();
        // The worker's box is asked for on the worker's thread; the status
        // bar is read where it lives.
        std::vector<wxString> statusAtBox;
        MessageBoxRecorder boxes([&](const wxString&) {
            if (wxIsMainThread()) {
                statusAtBox.push_back(m_pFrame->m_wndStatusBar->GetStatusText(0));
                return;
            }
            std::promise<wxString> status;
            m_pFrame->CallAfter([&] { status.set_value(m_pFrame->m_wndStatusBar->GetStatusText(0)); });
            statusAtBox.push_back(status.get_future().get());
        });
        Command(ide::ID_BUILD_PROJECT);
        ASSERT_EQ(statusAtBox.size(), 1u);
        EXPECT_NE(boxes.m_texts[0], LoadResString(IDS_BUILD_SUCCESS));
        EXPECT_NE(statusAtBox[0], LoadResString(IDS_BUILD_COMPILED)) << boxes.m_texts[0];
    }
}

// The site is packed, then an excluded "file" that is a folder cannot be
// copied: the packing's success text must not stay as the build's last word.
TEST_F(IdeCommandsTest, ABuildThatFailsAfterItsPackingShowsTheFailure)
{
    Project().m_strDesFolder = m_session.m_folder / "out";
    ReloadForm();
    const wxString folder = Project().m_strFolder;
    ASSERT_TRUE(wxMkdir(folder + "/not-a-file"));
    wxFile(folder + "/not-a-file/inside.txt", wxFile::write).Write("x");
    ASSERT_TRUE(Project().AddExcludedFile(folder, "not-a-file"));
    MessageBoxRecorder boxes;
    Command(ide::ID_BUILD_PROJECT);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].Find("not-a-file"), wxNOT_FOUND) << boxes.m_texts[0];
    EXPECT_EQ(m_pFrame->m_wndStatusBar->GetStatusText(0), LoadResString(IDS_BUILD_FAILED));
    EXPECT_TRUE(m_shown.empty());
}

// A rebuild that puts the new output in place but cannot delete all of the
// old one (here a file made immutable, which not even root may delete): the
// box names the entry, and the status bar does not call the build failed
// while the new output stands in place.
TEST_F(IdeCommandsTest, ARebuildThatKeepsPartOfTheOldOutputSaysTheNewOneIsInPlace)
{
    const wxString output = m_session.m_folder / "out/" + Project().m_strTitle;
    Project().m_strDesFolder = m_session.m_folder / "out";
    ReloadForm();
    {
        MessageBoxRecorder success;
        Command(ide::ID_BUILD_PROJECT);
        ASSERT_EQ(success.m_texts, std::vector<wxString>{LoadResString(IDS_BUILD_SUCCESS)});
    }
    // Wherever the file went, it is made deletable again when the test ends.
    const wxString out = m_session.m_folder / "out/";
    const std::vector<std::string> places = {
        (output + "/Resource/kept.txt").ToStdString(),
        (out + "." + Project().m_strTitle + ".korvane-staging/Resource/kept.txt").ToStdString(),
        (out + "." + Project().m_strTitle + ".korvane-old/Resource/kept.txt").ToStdString()};
    auto setImmutable = [](const std::string& path, bool on) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            close(fd);
        return done;
    };
    struct Thaw
    {
        std::function<void()> run;
        ~Thaw() { run(); }
    } thaw{[&] {
        for (const std::string& place : places)
            setImmutable(place, false);
    }};
    ASSERT_TRUE(wxFile(places[0], wxFile::write).Write("x"));
    if (!setImmutable(places[0], true))
        GTEST_SKIP() << "the file system cannot make a file immutable here";

    MessageBoxRecorder boxes;
    Command(ide::ID_BUILD_PROJECT);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_TRUE(boxes.m_texts[0].StartsWith(LoadResString(IDS_BUILD_OLD_OUTPUT_NOT_REMOVED).BeforeFirst('%')))
        << boxes.m_texts[0];
    EXPECT_NE(boxes.m_texts[0].Find("kept.txt"), wxNOT_FOUND) << boxes.m_texts[0];
    EXPECT_FALSE(wxFileExists(places[0]));
    EXPECT_TRUE(wxFileExists(places[1]) || wxFileExists(places[2]));
    EXPECT_EQ(m_pFrame->m_wndStatusBar->GetStatusText(0), LoadResString(IDS_BUILD_PLACED_OLD_KEPT));
}

// What the build dialog shows at the moment it closes: its list, the
// selected line, its status line and the main frame's status bar.
struct ClosingDialog
{
    std::vector<wxString> lines;
    int selected = -2;
    wxString status;
    wxString statusBar;
    bool seen = false;
};

class ClosingDialogRecorder : public wxEventFilter
{
public:
    ClosingDialogRecorder(CMainFrame* frame, ClosingDialog& seen) : m_frame(frame), m_seen(seen)
    {
        wxEvtHandler::AddFilter(this);
    }
    ~ClosingDialogRecorder() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        CDlgBuilding* dlg = m_frame->m_pDlgBuilding;
        if (event.GetEventType() != wxEVT_SHOW || !dlg || event.GetEventObject() != dlg ||
            static_cast<wxShowEvent&>(event).IsShown())
            return Event_Skip;
        const wxArrayString items = dlg->m_pFileList->GetStrings();
        m_seen.lines.assign(items.begin(), items.end());
        m_seen.selected = dlg->m_pFileList->GetSelection();
        m_seen.status = dlg->m_pStatus->GetLabelText();
        m_seen.statusBar = m_frame->m_wndStatusBar->GetStatusText(0);
        m_seen.seen = true;
        return Event_Skip;
    }

private:
    CMainFrame* m_frame;
    ClosingDialog& m_seen;
};

// A site of thousands of files packs far faster than lines can be shown one
// by one, so the dialog takes them in batches: every line still reaches the
// list, in the order the files were packed, and the last word is the
// build's own, after a success and after a failure that follows the packing.
TEST_F(IdeCommandsTest, ABuildOfThousandsOfFilesListsEveryLineInOrder)
{
    // Names in the order the walk takes them: the folder's files before
    // "m", whose files come before the "z" files.
    const wxString site = m_session.m_folder / "many";
    ASSERT_TRUE(wxFileName::Mkdir(site + "/m", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    std::vector<wxString> names;
    const auto add = [&](const wxString& folder, const wxString& name) {
        ASSERT_TRUE(wxFile(folder + "/" + name, wxFile::write).Write(name));
        names.push_back(name);
    };
    for (int i = 0; i < 2000; ++i)
        add(site, wxString::Format("a%04d.php", i));
    for (int i = 0; i < 500; ++i)
        add(site + "/m", wxString::Format("m%03d.php", i));
    for (int i = 0; i < 500; ++i)
        add(site, wxString::Format("z%03d.php", i));
    std::vector<wxString> expected{LoadResString(IDS_BUILD_START)};
    for (const wxString& name : names)
        expected.push_back("Compile file: " + name);
    expected.push_back(LoadResString(IDS_BUILD_COMPILED));

    struct Case
    {
        const char* name;
        bool failsAfterPacking;
    };
    for (const Case c : {Case{"success", false}, Case{"failure after the packing", true}}) {
        SCOPED_TRACE(c.name);
        Project().m_strFolder = site;
        Project().m_strDesFolder = m_session.m_folder / "out-many";
        if (c.failsAfterPacking) {
            // An excluded "file" that is a folder cannot be copied.
            ASSERT_TRUE(wxFileName::Mkdir(site + "/not-a-file/inside", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
            ASSERT_TRUE(Project().AddExcludedFile(site, "not-a-file"));
        }
        ReloadForm();
        m_shown.clear();
        ClosingDialog closing;
        MessageBoxRecorder boxes;
        {
            ClosingDialogRecorder recorder(m_pFrame, closing);
            Command(ide::ID_BUILD_PROJECT);
        }
        ASSERT_TRUE(closing.seen);
        ASSERT_EQ(closing.lines.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(closing.lines[i], expected[i]) << "line " << i;
        EXPECT_EQ(closing.selected, static_cast<int>(expected.size()) - 1);
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        if (c.failsAfterPacking) {
            EXPECT_NE(boxes.m_texts[0].Find("not-a-file"), wxNOT_FOUND) << boxes.m_texts[0];
            EXPECT_EQ(closing.status, LoadResString(IDS_BUILD_FAILED));
            EXPECT_EQ(closing.statusBar, LoadResString(IDS_BUILD_FAILED));
            EXPECT_TRUE(m_shown.empty());
        } else {
            EXPECT_EQ(boxes.m_texts[0], LoadResString(IDS_BUILD_SUCCESS));
            EXPECT_EQ(closing.status, expected.back());
            EXPECT_EQ(closing.statusBar, expected.back());
            EXPECT_EQ(m_shown.size(), 1u);
        }
        // Nothing of this build waits to be shown later.
        EXPECT_EQ(m_pFrame->m_wndStatusBar->GetStatusText(0), closing.statusBar);
    }
}

TEST_F(IdeCommandsTest, BuildChecksRefuseBeforeAnyDialog)
{
    struct Case
    {
        const char* destination;
        const char* version;
        unsigned message;
    };
    const wxString file = m_session.m_folder / "a-file";
    wxFile(file, wxFile::write).Write("x");
    const Case cases[] = {
        {"", " 1, 0, 0, 1", IDS_NEED_DES_FOLDER},
        {"below-a-file", " 1, 0, 0, 1", IDS_DES_FOLDER_FAILED},
        {"out", "1.0.0.1", IDS_VERSION_FORMAT_ERROR},
        {"out", "1,0,0,65536", IDS_VERSION_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        Project().m_strDesFolder = wxString(c.destination).empty() ? wxString()
                                   : wxString(c.destination) == "below-a-file"
                                       ? file + "/out"
                                       : m_session.m_folder / c.destination;
        Project().m_strVersion = c.version;
        ReloadForm();
        MessageBoxRecorder boxes;
        Command(ide::ID_BUILD_PROJECT);
        ASSERT_EQ(boxes.m_texts.size(), 1u) << c.version;
        const wxString format = LoadResString(c.message);
        EXPECT_TRUE(boxes.m_texts[0].StartsWith(format.BeforeFirst('%'))) << boxes.m_texts[0];
        EXPECT_TRUE(m_shown.empty());
    }

    // A relative destination is refused before any folder is made for it
    // (it would land in the IDE's working folder).
    const wxString cwd = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(m_session.m_folder.Path()));
    Project().m_strDesFolder = "relative-out/deeper";
    Project().m_strVersion = " 1, 0, 0, 1";
    ReloadForm();
    MessageBoxRecorder boxes;
    Command(ide::ID_BUILD_PROJECT);
    wxSetWorkingDirectory(cwd);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].find("relative-out/deeper"), wxString::npos) << boxes.m_texts[0];
    EXPECT_FALSE(wxDirExists(m_session.m_folder / "relative-out"));
    EXPECT_TRUE(m_shown.empty());

    // So is a title that cannot name the output folder: the destination is
    // not made for a build that is refused.
    Project().m_strDesFolder = m_session.m_folder / "new-destination";
    const wxString title = Project().m_strTitle;
    Project().m_strTitle = "..";
    ReloadForm();
    MessageBoxRecorder titleBoxes;
    Command(ide::ID_BUILD_PROJECT);
    Project().m_strTitle = title;
    ASSERT_EQ(titleBoxes.m_texts.size(), 1u);
    EXPECT_FALSE(wxDirExists(m_session.m_folder / "new-destination"));

    // And a site folder that is gone, before any dialog.
    const wxString site = Project().m_strFolder;
    Project().m_strFolder = m_session.m_folder / "no-such-site";
    Project().m_strDesFolder = m_session.m_folder / "newdest/deeper";
    ReloadForm();
    MessageBoxRecorder siteBoxes;
    Command(ide::ID_BUILD_PROJECT);
    Project().m_strFolder = site;
    ASSERT_EQ(siteBoxes.m_texts.size(), 1u);
    EXPECT_NE(siteBoxes.m_texts[0].find("no-such-site"), wxString::npos) << siteBoxes.m_texts[0];
    EXPECT_FALSE(wxDirExists(m_session.m_folder / "newdest"));
    EXPECT_EQ(m_pFrame->m_pDlgBuilding, nullptr);
}

TEST_F(IdeCommandsTest, TestRunStartsLumbrexAndEndsWithIt)
{
    // Whole runs with a real server take turns with the shell's, so that no
    // two lumbrex pick the same free port at once.
    korvtest::ServedRunTurn turn;

    ASSERT_TRUE(Enabled(ide::ID_TEST_PROJECT));
    ASSERT_FALSE(Enabled(ide::ID_PROJECT_STOP));

    // Project stop ends the running lumbrex.
    Command(ide::ID_TEST_PROJECT);
    ASSERT_NE(m_pFrame->m_pControl, nullptr);
    const platform::ProcessId first = m_pFrame->m_pControl->m_dwProcessId;
    ASSERT_NE(first, 0);
    EXPECT_TRUE(m_pFrame->m_bTestRunning);
    EXPECT_FALSE(Enabled(ide::ID_TEST_PROJECT));
    EXPECT_TRUE(Enabled(ide::ID_PROJECT_STOP));
    Command(ide::ID_TEST_PROJECT); // while running: nothing
    EXPECT_EQ(m_pFrame->m_pControl->m_dwProcessId, first);
    Command(ide::ID_PROJECT_STOP);
    EXPECT_EQ(m_pFrame->m_pControl, nullptr);
    EXPECT_FALSE(m_pFrame->m_bTestRunning);
    EXPECT_TRUE(PumpUntil([&] { return kill(first, 0) != 0; }));
    Command(ide::ID_PROJECT_STOP); // a second stop only clears the flags
    EXPECT_TRUE(Enabled(ide::ID_TEST_PROJECT));

    // lumbrex that ends by itself ends the test run.
    Command(ide::ID_TEST_PROJECT);
    ASSERT_NE(m_pFrame->m_pControl, nullptr);
    const platform::ProcessId second = m_pFrame->m_pControl->m_dwProcessId;
    ASSERT_NE(second, 0);
    // lumbrex runs the project for real: it starts the web server.
    EXPECT_TRUE(PumpUntil(
        [&] {
            std::vector<platform::ProcessEntry> entries;
            platform::SnapshotProcesses(entries);
            return std::any_of(entries.begin(), entries.end(),
                               [&](const platform::ProcessEntry& e) { return e.parentId == second; });
        },
        30000));
    kill(second, SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return !m_pFrame->m_bTestRunning; }, 10000));
    EXPECT_EQ(m_pFrame->m_pControl, nullptr);
    EXPECT_TRUE(Enabled(ide::ID_TEST_PROJECT));
    EXPECT_FALSE(Enabled(ide::ID_PROJECT_STOP));
}

// Without lumbrex nothing runs: the user is told, and the commands stay as
// they are while nothing runs.
TEST_F(IdeCommandsTest, ATestRunThatCannotStartIsToldAndLeavesNothingRunning)
{
    ASSERT_TRUE(wxRemoveFile(m_session.m_strIdeFolder + "Lumbrex"));
    MessageBoxRecorder boxes;
    Command(ide::ID_TEST_PROJECT);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_EQ(boxes.m_texts[0],
              wxString::Format(LoadResString(IDS_TEST_START_FAILED), m_session.m_strIdeFolder + "Lumbrex"));
    EXPECT_FALSE(m_pFrame->m_bTestRunning);
    EXPECT_EQ(m_pFrame->m_pControl, nullptr);
    EXPECT_TRUE(Enabled(ide::ID_TEST_PROJECT));
    EXPECT_FALSE(Enabled(ide::ID_PROJECT_STOP));
}

// A project whose site folder is gone: opening it says which folder is
// missing, and Build and Test Project refuse with the same words.
TEST_F(IdeCommandsTest, AProjectWhoseSiteFolderIsGoneIsToldAndNeitherBuiltNorRun)
{
    const wxString site = Project().m_strFolder;
    Project().m_strDesFolder = m_session.m_folder / "out";
    ReloadForm();
    ASSERT_TRUE(wxFileName::Rmdir(site, wxPATH_RMDIR_RECURSIVE));

    MessageBoxRecorder opened;
    ASSERT_TRUE(m_pFrame->OpenProjectFile(Project().m_strFilePath));
    ASSERT_EQ(opened.m_texts.size(), 1u);
    const wxString told = opened.m_texts[0];
    EXPECT_NE(told.Find(site), wxNOT_FOUND) << told;

    for (int command : {ide::ID_BUILD_PROJECT, ide::ID_TEST_PROJECT}) {
        MessageBoxRecorder boxes;
        Command(command);
        EXPECT_EQ(boxes.m_texts, std::vector<wxString>{told}) << ide::CommandNumber(command);
    }
    EXPECT_FALSE(wxDirExists(m_session.m_folder / "out"));
    EXPECT_EQ(m_pFrame->m_pControl, nullptr);
    EXPECT_FALSE(m_pFrame->m_bTestRunning);
    EXPECT_TRUE(Enabled(ide::ID_TEST_PROJECT));
}

// A changed project whose file cannot be written (its folder is a file):
// Test Project says so and starts nothing, since lumbrex would run the
// settings that the file held before.
TEST_F(IdeCommandsTest, TestProjectOfAProjectThatCannotBeSavedStartsNothing)
{
    wxFile(m_session.m_folder / "blocker", wxFile::write).Write("x");
    const wxString target = m_session.m_folder / "blocker/p.phf";
    Project().m_strFilePath = target;
    Project().m_strCompanyName = "Changed in the form";
    ReloadForm();

    MessageBoxRecorder boxes;
    Command(ide::ID_TEST_PROJECT);
    EXPECT_EQ(boxes.m_texts, std::vector<wxString>{wxString::Format(LoadResString(IDS_TEST_PROJECT_NOT_SAVED),
                                                                    target, wxSysErrorMsgStr(ENOTDIR))});
    EXPECT_EQ(m_pFrame->m_pControl, nullptr);
    EXPECT_FALSE(m_pFrame->m_bTestRunning);
    EXPECT_TRUE(Enabled(ide::ID_TEST_PROJECT));
    EXPECT_EQ(Project().m_strCompanyName, "Changed in the form");
}

// The arguments of a process as the system holds them at this moment.
std::vector<std::string> ReadCommandLine(platform::ProcessId pid)
{
    std::vector<std::string> args;
    wxFile file;
    if (!file.Open("/proc/" + std::to_string(pid) + "/cmdline"))
        return args;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return args;
}

// The arguments of a started process. A child that has just been started may
// still be inside execve: its parent goes on as soon as the new program has
// replaced the old one, before the system has laid out the new arguments, and
// until then they read as empty. So this waits for them while the process
// runs; an ended process has none.
std::vector<std::string> CommandLineOf(platform::ProcessId pid)
{
    platform::ProcessHandle process = platform::ProcessHandle::Open(pid);
    std::vector<std::string> args = ReadCommandLine(pid);
    for (int waitedMs = 0; args.empty() && waitedMs < 10000; waitedMs += 10) {
        if (!process.IsValid() || process.HasEnded())
            break;
        wxMilliSleep(10);
        args = ReadCommandLine(pid);
    }
    return args;
}

TEST_F(IdeCommandsTest, TestRunHandsLumbrexAProjectPathWithQuotesAsItStands)
{
    korvtest::ServedRunTurn turn;
    // Under the "C" locale, which converts nothing beyond ASCII: lumbrex
    // takes its command line as bytes.
    korvtest::ScopedEnv locale("LC_ALL", "C");
    const std::string folders[] = {
        // A folder name this file system allows: quotes, a backslash before
        // one, a trailing backslash, non-ASCII.
        "My \"Best\" Site \\\"K\xc3\xa4se\\",
        // Bytes that are not UTF-8.
        "bad\xff\xfe dir",
    };
    for (const std::string& name : folders) {
        SCOPED_TRACE(testing::PrintToString(name));
        const std::string folder = m_session.m_folder.Path() + "/" + name;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string projectFile = folder + "/p.phf";
        Project().m_strFilePath = platform::FromPathBytes(projectFile);
        ASSERT_TRUE(Project().SaveProjectFile());

        Command(ide::ID_TEST_PROJECT);
        ASSERT_NE(m_pFrame->m_pControl, nullptr);
        const platform::ProcessId shell = m_pFrame->m_pControl->m_dwProcessId;
        ASSERT_NE(shell, 0);
        const std::vector<std::string> args = CommandLineOf(shell);
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[1], "/cfg:" + projectFile);
        EXPECT_EQ(args[2], "/Start");
        // lumbrex read that project: its server serves the project's site. A
        // child that lumbrex is still starting runs lumbrex, with lumbrex's
        // arguments, until its exec: the server is the child that runs Halvex.
        const wxString halvex = m_session.m_strIdeFolder + "Resource/Halvex";
        platform::ProcessId server = 0;
        EXPECT_TRUE(PumpUntil(
            [&] {
                std::vector<platform::ProcessEntry> entries;
                platform::SnapshotProcesses(entries);
                for (const platform::ProcessEntry& e : entries)
                    if (e.parentId == shell && wxFileName(platform::ProcessImagePath(e.id)).SameAs(halvex))
                        server = e.id;
                return server != 0 && CommandLineOf(server).size() >= 3;
            },
            30000));
        const std::vector<std::string> serverArgs = CommandLineOf(server);
        ASSERT_GE(serverArgs.size(), 3u);
        EXPECT_EQ(platform::FromPathBytes(serverArgs[2]), Project().m_strFolder);
        Command(ide::ID_PROJECT_STOP);
        EXPECT_TRUE(PumpUntil([&] { return kill(shell, 0) != 0; }));
    }
}

// A project that has no file yet is asked for one, since lumbrex reads the
// project from its file: Cancel starts nothing and says why; a file given
// is written and run.
TEST_F(IdeCommandsTest, TestProjectOfAProjectWithoutAFileRunsOnlyOnceItIsSaved)
{
    korvtest::ServedRunTurn turn;
    Project().m_strFilePath.clear();
    {
        MessageBoxRecorder boxes;
        SaveDialogAnswers saves({});
        Command(ide::ID_TEST_PROJECT);
        EXPECT_EQ(saves.m_requests, std::vector<wxString>{Project().m_strTitle + ".phf"});
        EXPECT_EQ(boxes.m_texts, std::vector<wxString>{LoadResString(IDS_TEST_NEEDS_PROJECT_FILE)});
    }
    EXPECT_EQ(m_pFrame->m_pControl, nullptr);
    EXPECT_FALSE(m_pFrame->m_bTestRunning);
    EXPECT_TRUE(Enabled(ide::ID_TEST_PROJECT));

    const wxString file = m_session.m_folder / "saved.phf";
    {
        MessageBoxRecorder boxes;
        SaveDialogAnswers saves({file});
        Command(ide::ID_TEST_PROJECT);
        EXPECT_TRUE(boxes.m_texts.empty());
    }
    EXPECT_TRUE(wxFileExists(file));
    ASSERT_NE(m_pFrame->m_pControl, nullptr);
    const platform::ProcessId shell = m_pFrame->m_pControl->m_dwProcessId;
    ASSERT_NE(shell, 0);
    const std::vector<std::string> args = CommandLineOf(shell);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], "/cfg:" + platform::ToPathBytes(file));
    Command(ide::ID_PROJECT_STOP);
    EXPECT_TRUE(PumpUntil([&] { return kill(shell, 0) != 0; }));
}

} // namespace
