// Start-up and exit of the IDE: the IDE folder, the project of the profile
// or the demo project, the file-type masks, the recent files, and what the
// exit steps write back.
#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "DialogDriver.h"
#include "IdeSession.h"
#include "KorvaneTestApp.h"
#include "common/NamedPipeTrap.h"
#include "ide/CommandIds.h"
#include "ide/MainFrame.h"
#include "ide/ResString.h"
#include "platform/Dialogs.h"
#include "project/PhpProject.h"

namespace {

// No ProjectFile entry is written, so start-up falls back to the copied Examples/demo.phf, and
// Exit must store that path in the profile.
TEST(KorvaneAppStartup, FirstStartLoadsTheDemoProjectAndRemembersItAtExit)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();

    // The IDE folder must be the session's, which the test app hands over as its program path, for
    // example "<tmp>/ide/".
    EXPECT_EQ(app.m_strIdeFolder, session.m_strIdeFolder);
    EXPECT_EQ(app.m_strHelpFile, session.m_strIdeFolder + "korvane.chm");
    ASSERT_NE(app.m_pProject, nullptr);
    EXPECT_EQ(app.m_pProject->m_strFilePath, session.m_strIdeFolder + "Examples/demo.phf");
    EXPECT_FALSE(app.m_pProject->m_strFolder.empty());
    EXPECT_EQ(app.m_pProject->m_strFilter, "PHP Project Files (*.phf)|*.phf");
    EXPECT_EQ(app.m_strHtmlMask, "*.php;*.htm;*.html;*.shtml;*.htd;*.tmpl");
    EXPECT_EQ(app.m_strTxtMask, "*.txt;*.inc;*.asa;*.ini;*.url;*.xsl;*.xml");
    EXPECT_EQ(app.m_strImageMask, "*.bmp;*.jpg;*.gif;*.jpeg;*.art;*.ico;*.wmf;*.xbm");
    EXPECT_EQ(wxTheApp->GetAppName(), "Korvane");
    EXPECT_EQ(wxTheApp->GetVendorName(), "Tarnwell Applications");

    CMainFrame* frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->m_strProgramPath, session.m_strIdeFolder + "Lumbrex");

    session.Exit();
    EXPECT_EQ(app.m_pProject, nullptr);
    // ReadProfile reopens the file, so this checks what the exit wrote to disk, not the in-memory
    // config.
    EXPECT_EQ(session.ReadProfile()->Read("/Setting/ProjectFile", wxString()),
              session.m_strIdeFolder + "Examples/demo.phf");
}

TEST(KorvaneAppStartup, WithoutTheDemoProjectNothingIsSavedAtExit)
{
    IdeSession session(false);
    ASSERT_TRUE(session.Start());
    CPhpProject* project = TestApp().m_pProject;
    ASSERT_NE(project, nullptr);
    // With no example copied, the fallback cannot be opened, yet the app still holds a project,
    // only one with no folder.
    EXPECT_TRUE(project->m_strFolder.empty());

    session.Exit();
    EXPECT_FALSE(session.ReadProfile()->HasEntry("/Setting/ProjectFile"));
    // Confirms that withDemo=false copied nothing, so the empty folder above is not caused by a
    // bad copy.
    EXPECT_FALSE(wxFileExists(session.m_strIdeFolder + "Examples/demo.phf"));
}

TEST(KorvaneAppStartup, AProjectNeverSavedAsksForAFileAtExitAndCancelKeepsTheProfile)
{
    IdeSession session;
    session.Profile().Write("/Setting/ProjectFile", session.m_strIdeFolder + "Examples/demo.phf");
    ASSERT_TRUE(session.Start());
    // Clearing the path makes the project look never saved, so the exit's save has to ask for a
    // file.
    TestApp().m_pProject->m_strFilePath.clear();

    int asked = 0;
    platform::SaveFileRequest request;
    // Returning false answers the save-file request as Cancel. The request is kept so its
    // extension can be checked.
    auto previous = platform::SetSaveFileHandler([&](const platform::SaveFileRequest& r, wxString&) {
        ++asked;
        request = r;
        return false;
    });
    session.Exit();
    // The previous handler goes back right after Exit and before any expectation, so a failure
    // cannot leave this one installed.
    platform::SetSaveFileHandler(previous);

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(request.defaultExtension, "phf");
    EXPECT_EQ(session.ReadProfile()->Read("/Setting/ProjectFile", wxString()),
              session.m_strIdeFolder + "Examples/demo.phf");
}

TEST(KorvaneAppStartup, ProfileValuesAreTakenAsTheyAre)
{
    IdeSession session;
    // A project elsewhere, and masks that exist but are empty or changed.
    const wxString other = session.m_folder / "other.phf";
    ASSERT_TRUE(wxCopyFile(session.m_strIdeFolder + "Examples/demo.phf", other));
    session.Profile().Write("/Setting/ProjectFile", other);
    session.Profile().Write("/FileExt/Txt", wxString());
    session.Profile().Write("/FileExt/HTML", "*.phtml");

    ASSERT_TRUE(session.Start());
    EXPECT_EQ(TestApp().m_pProject->m_strFilePath, other);
    EXPECT_EQ(TestApp().m_strTxtMask, "");
    EXPECT_EQ(TestApp().m_strHtmlMask, "*.phtml");
    EXPECT_EQ(TestApp().m_strImageMask, "*.bmp;*.jpg;*.gif;*.jpeg;*.art;*.ico;*.wmf;*.xbm");
}

TEST(KorvaneAppStartup, RecentFilesComeFromTheProfileAndGoBackToIt)
{
    IdeSession session;
    session.Profile().Write("/Recent File List/File1", "/work/newest.phf");
    session.Profile().Write("/Recent File List/File2", "/work/older.phf");
    ASSERT_TRUE(session.Start());

    wxFileHistory* history = TestApp().m_pDocManager->GetFileHistory();
    ASSERT_EQ(history->GetCount(), 2u);
    EXPECT_EQ(history->GetHistoryFile(0), "/work/newest.phf");
    EXPECT_EQ(history->GetHistoryFile(1), "/work/older.phf");
    EXPECT_EQ(history->GetMaxFiles(), 4u);
    EXPECT_EQ(ide::CommandNumber(history->GetBaseId()), 57616);

    // With at most 4 files and 2 already listed, adding these three gives /a/3, /a/2, /a/1,
    // /work/newest. /work/older drops out, which is why File4 is newest.phf and File5 is absent.
    for (const char* path : {"/a/1.phf", "/a/2.phf", "/a/3.phf"})
        TestApp().AddToRecentFileList(path);

    session.Exit();
    auto profile = session.ReadProfile();
    EXPECT_EQ(profile->Read("/Recent File List/File1", wxString()), "/a/3.phf");
    EXPECT_EQ(profile->Read("/Recent File List/File4", wxString()), "/work/newest.phf");
    EXPECT_FALSE(profile->HasEntry("/Recent File List/File5"));
}

// Records the errors that wx would show in its own message box.
class ErrorLog : public wxLog
{
public:
    // Becomes the active log target for its own lifetime and puts back the earlier target, without
    // deleting it, when destroyed.
    ErrorLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorLog() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<wxString> m_errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // In wx, fatal errors, errors and warnings have levels at or below wxLOG_Warning, so all
        // three are kept and messages and info are dropped.
        if (level <= wxLOG_Warning)
            m_errors.push_back(msg);
    }

private:
    wxLog* m_previous;
};

// A named pipe where the project names its icon, or where the profile names
// the project, would hold the start-up in its open until something wrote to
// it. The trap writes after a while, so that such a regression fails here
// instead of hanging.
TEST(KorvaneAppStartup, ANamedPipeNamedByTheProjectOrProfileDoesNotHoldTheStartUp)
{
    for (const bool pipeIsIcon : {true, false}) {
        SCOPED_TRACE(pipeIsIcon ? "icon" : "project file");
        IdeSession session;
        const wxString pipe = session.m_folder / "pipe";
        // The trap, made at the path given, writes to the pipe once the time given has passed.
        korvtest::NamedPipeTrap trap(pipe.ToStdString(), 3000);
        ASSERT_TRUE(trap.Made());
        const wxString project = session.m_strIdeFolder + "Examples/demo.phf";
        if (pipeIsIcon) {
            wxString text;
            wxFile(project).ReadAll(&text);
            // The example's empty Icon element now names the pipe, and the profile points at this
            // edited copy.
            text.Replace("<Icon></Icon>", "<Icon>" + pipe + "</Icon>");
            wxFile(project, wxFile::write).Write(text);
            session.Profile().Write("/Setting/ProjectFile", project);
        } else {
            session.Profile().Write("/Setting/ProjectFile", pipe);
        }
        {
            ErrorLog errors;
            MessageBoxRecorder boxes;
            ASSERT_TRUE(session.Start());
            // The not-opened message is expected only when the profile names the pipe itself; a
            // pipe as the icon raises no box.
            if (!pipeIsIcon) {
                EXPECT_EQ(boxes.m_texts, std::vector<wxString>{wxString::Format(
                                             LoadResString(IDS_LAST_PROJECT_NOT_OPENED), pipe)});
            }
            // Running idle handlers lets errors logged from idle events reach ErrorLog before it
            // goes out of scope.
            wxTheApp->ProcessIdle();
            EXPECT_TRUE(errors.m_errors.empty()) << errors.m_errors.front();
        }
        // Sprung means the trap had to write, that is, start-up waited on the pipe.
        EXPECT_FALSE(trap.Sprung());
        if (pipeIsIcon) {
            EXPECT_EQ(TestApp().m_pProject->m_strIcon, pipe) << "the path is kept as the project gave it";
        }
        session.Exit();
    }
}

// The project that the profile names, moved or deleted since, is named at
// start-up; a first start without the demo project has nothing to tell.
TEST(KorvaneAppStartup, TheProfilesProjectThatCannotBeOpenedIsToldAtStartUp)
{
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named by the profile" : "the demo project");
        // No example is copied in either case. Without a profile entry nothing can open, and yet
        // no box is expected.
        IdeSession session(false);
        const wxString moved = session.m_folder / "moved.phf";
        if (named)
            session.Profile().Write("/Setting/ProjectFile", moved);
        MessageBoxRecorder boxes;
        ASSERT_TRUE(session.Start());
        std::vector<wxString> expected;
        if (named)
            expected.push_back(wxString::Format(LoadResString(IDS_LAST_PROJECT_NOT_OPENED), moved));
        EXPECT_EQ(boxes.m_texts, expected);
        EXPECT_TRUE(TestApp().m_pProject->m_strFolder.empty());
        session.Exit();
    }
}

TEST(KorvaneAppStartup, AProjectWhoseSiteFolderIsGoneIsToldAtStartUp)
{
    IdeSession session;
    const wxString site = session.m_strIdeFolder + "Examples/demo";
    // Only the site folder is removed; demo.phf stays, so the project itself opens.
    ASSERT_TRUE(wxFileName::Rmdir(site, wxPATH_RMDIR_RECURSIVE));
    MessageBoxRecorder boxes;
    ASSERT_TRUE(session.Start());
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    // The single message must name the missing site folder's path.
    EXPECT_NE(boxes.m_texts[0].Find(site), wxNOT_FOUND) << boxes.m_texts[0];
    session.Exit();
}

} // namespace
