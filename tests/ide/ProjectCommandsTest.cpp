// The File menu's project commands in a started IDE: New, Save As and Open
// on the demo project, with the save dialog answered by the test.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filehistory.h>
#include <wx/filepicker.h>
#include <wx/log.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "DialogDriver.h"
#include "IdeSession.h"
#include "ide/CommandIds.h"
#include "ide/DlgNewProject.h"
#include "ide/KorvaneApp.h"
#include "ide/MainFrame.h"
#include "ide/ProjectList.h"
#include "ide/ProjectTree.h"
#include "ide/ResString.h"
#include "ide/SetupDoc.h"
#include "ide/SetupView.h"
#include "ide/TxtEditDoc.h"
#include "ide/TxtEditView.h"
#include "project/PhpProject.h"

namespace {

class ProjectCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_session.Start());
        m_pFrame = m_session.Frame();
        ASSERT_NE(m_pFrame, nullptr);
        ASSERT_FALSE(Project().m_strFilePath.empty()) << "the demo project is loaded at start-up";
    }

    CPhpProject& Project() { return *theApp.m_pProject; }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    }

    // Runs New on the folder with the title; the save dialogs are answered
    // by the caller's SaveDialogAnswers.
    void NewProject(const wxString& folder, const wxString& title)
    {
        WhenShown<CDlgNewProject> driver([&](CDlgNewProject* dlg) {
            dlg->m_editTitle->SetValue(title);
            dlg->m_editFolder->GetTextCtrl()->ChangeValue(folder);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            dlg->GetEventHandler()->ProcessEvent(ok);
        });
        Command(ide::ID_NEW_PROJECT);
        ASSERT_TRUE(driver.Ran());
    }

    // The commands that put another project in the current one's place, by
    // name: Open of other, the first recent project, and New on site.
    std::vector<std::pair<const char*, std::function<void()>>>
    ReplacingCommands(const wxString& other, const wxString& site, const wxString& title)
    {
        return {
            {"Open", [this, other] { m_pFrame->OpenProjectFile(other); }},
            {"recent project",
             [] {
                 wxCommandEvent recent(wxEVT_MENU, ide::ID_FILE_MRU_FILE1);
                 theApp.OnRecentProject(recent);
             }},
            {"New", [this, site, title] { NewProject(site, title); }},
        };
    }

    CSetupView* Form() { return SetupFormOf(theApp.FindSetupDocument()); }

    // The project as its file on disk holds it.
    static std::unique_ptr<CPhpProject> OnDisk(const wxString& path)
    {
        auto project = std::make_unique<CPhpProject>();
        EXPECT_TRUE(project->LoadProjectFile(path)) << path;
        return project;
    }

    wxString PropertyPath()
    {
        wxDocument* doc = theApp.FindSetupDocument();
        return doc ? doc->GetFilename() : wxString("(none)");
    }

    static wxString RecentFile(size_t index)
    {
        wxFileHistory* history = theApp.m_pDocManager->GetFileHistory();
        return index < history->GetCount() ? history->GetHistoryFile(index) : wxString("(none)");
    }

    static bool InRecentList(const wxString& path)
    {
        wxFileHistory* history = theApp.m_pDocManager->GetFileHistory();
        for (size_t i = 0; i < history->GetCount(); ++i)
            if (history->GetHistoryFile(i) == path)
                return true;
        return false;
    }

    IdeSession m_session;
    CMainFrame* m_pFrame = nullptr;
};

TEST_F(ProjectCommandsTest, NewSavesTheOldProjectAndStartsOneOnTheChosenFolder)
{
    const wxString site = m_session.m_folder / "site";
    wxMkdir(site);
    wxMkdir(site + "/sub");
    for (const char* name : {"INDEX.PHP", "readme.txt", "sub/index.html"})
        wxFile(site + "/" + name, wxFile::write).Write("x");
    const wxString oldFile = Project().m_strFilePath;
    const wxString oldFolder = Project().m_strFolder;
    Project().m_strSplashImage = "splash.bmp";
    Project().m_strVersion = "2,0,0,0";
    // As typed into the property form, which New commits first.
    if (wxDocument* doc = theApp.FindSetupDocument())
        LoadSetupForm(doc, Project().m_strFolder);
    const wxString newFile = m_session.m_folder / "fresh.phf";

    SaveDialogAnswers saves({newFile});
    wxString folderOffered;
    WhenShown<CDlgNewProject> driver([&](CDlgNewProject* dlg) {
        folderOffered = dlg->m_editFolder->GetTextCtrl()->GetValue();
        dlg->m_editTitle->SetValue(" Fresh ");
        dlg->m_editFolder->GetTextCtrl()->ChangeValue(site);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dlg->GetEventHandler()->ProcessEvent(ok);
    });
    Command(ide::ID_NEW_PROJECT);
    ASSERT_TRUE(driver.Ran());
    EXPECT_EQ(folderOffered, oldFolder);

    // The old project had a file: only the new one asked for a path.
    EXPECT_EQ(saves.m_requests, std::vector<wxString>{"Fresh.phf"});
    EXPECT_TRUE(wxFileExists(oldFile));
    CPhpProject& project = Project();
    EXPECT_EQ(project.m_strTitle, "Fresh");
    EXPECT_EQ(project.m_strFolder, site);
    EXPECT_EQ(project.m_strFilePath, newFile);
    EXPECT_EQ(project.m_strExeFileName, "Fresh.exe");
    EXPECT_EQ(project.m_strDefault, "INDEX.PHP");
    EXPECT_EQ(project.m_strSplashImage, "splash.bmp");
    EXPECT_NE(project.m_strVersion, "2,0,0,0");
    EXPECT_TRUE(wxFileExists(newFile));
    EXPECT_EQ(PropertyPath(), newFile);
}

TEST_F(ProjectCommandsTest, ANewProjectWithoutAFileStaysOutOfTheRecentList)
{
    const wxString site = m_session.m_folder / "nofile";
    wxMkdir(site);
    wxFileHistory* history = theApp.m_pDocManager->GetFileHistory();
    const size_t before = history->GetCount();

    SaveDialogAnswers saves({}); // the new project's file dialog is cancelled
    WhenShown<CDlgNewProject> driver([&](CDlgNewProject* dlg) {
        dlg->m_editTitle->SetValue("NoFile");
        dlg->m_editFolder->GetTextCtrl()->ChangeValue(site);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dlg->GetEventHandler()->ProcessEvent(ok);
    });
    Command(ide::ID_NEW_PROJECT);
    ASSERT_TRUE(driver.Ran());
    EXPECT_TRUE(Project().m_strFilePath.empty());
    EXPECT_EQ(Project().m_strTitle, "NoFile");

    // The panes show the new project, but there is no file to reopen.
    ASSERT_EQ(history->GetCount(), before);
    for (size_t i = 0; i < history->GetCount(); ++i)
        EXPECT_FALSE(history->GetHistoryFile(i).empty()) << i;
}

// Two projects that have no file yet share the empty path: the second New
// must still bring the panes and the form over to its own site, else the
// form's values of the first project reach the second at its next save.
TEST_F(ProjectCommandsTest, TwoNewProjectsWithoutFilesEachShowTheirOwnSite)
{
    const wxString first = m_session.m_folder / "first";
    const wxString second = m_session.m_folder / "second";
    wxMkdir(first);
    wxMkdir(second);
    wxFile(first + "/one.php", wxFile::write).Write("1");
    wxFile(second + "/index.php", wxFile::write).Write("2");
    wxFile(second + "/two.txt", wxFile::write).Write("2");

    SaveDialogAnswers saves({}); // every save dialog is cancelled
    NewProject(first, "First");
    {
        // The first project had no file either: it is let go on purpose.
        auto previous =
            platform::SetMessageBoxHandler([](const wxString&, const wxString&, long) { return int(wxNO); });
        NewProject(second, "Second");
        platform::SetMessageBoxHandler(previous);
    }
    ASSERT_TRUE(Project().m_strFilePath.empty());
    EXPECT_EQ(saves.m_requests, (std::vector<wxString>{"First.phf", "Second.phf"}));

    CProjectTree* tree = m_pFrame->m_wndProjectTree;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Second");
    EXPECT_EQ(tree->m_strRootFolder, second);
    ASSERT_NE(m_pFrame->m_wndProjectList, nullptr);
    EXPECT_EQ(m_pFrame->m_wndProjectList->m_strShownFolder, second);
    CSetupView* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->m_editExeFileName->GetValue(), "Second.exe");
    EXPECT_EQ(form->m_comboStartPage->GetValue(), "/index.php");

    // The saved file holds the second project's values.
    const wxString file = m_session.m_folder / "second.phf";
    SaveDialogAnswers saveAs({file});
    Command(ide::ID_SAVE_PROJECT_AS);
    const auto saved = OnDisk(file);
    EXPECT_EQ(saved->m_strTitle, "Second");
    EXPECT_EQ(saved->m_strExeFileName, "Second.exe");
    EXPECT_EQ(saved->m_strDefault, "index.php");
}

// Save and Save As write what the form shows, without the form being closed
// first.
TEST_F(ProjectCommandsTest, SaveAndSaveAsWriteTheFormsEdits)
{
    CSetupView* form = Form();
    ASSERT_NE(form, nullptr);
    const wxString file = Project().m_strFilePath;

    form->m_editExeFileName->ChangeValue("Edited.exe");
    form->m_editCompanyName->ChangeValue("Tarnwell");
    Command(ide::ID_SAVE_PROJECT);
    auto saved = OnDisk(file);
    EXPECT_EQ(saved->m_strExeFileName, "Edited.exe");
    EXPECT_EQ(saved->m_strCompanyName, "Tarnwell");

    form->m_editVersion->ChangeValue(" 3, 1, 4, 1");
    const wxString other = m_session.m_folder / "other.phf";
    SaveDialogAnswers saves({other});
    Command(ide::ID_SAVE_PROJECT_AS);
    saved = OnDisk(other);
    EXPECT_EQ(saved->m_strVersion, " 3, 1, 4, 1");
    EXPECT_EQ(saved->m_strExeFileName, "Edited.exe");
}

TEST_F(ProjectCommandsTest, NewCancelledChangesNothing)
{
    const wxString oldFile = Project().m_strFilePath;
    SaveDialogAnswers saves({});
    WhenShown<CDlgNewProject> driver([&](CDlgNewProject* dlg) {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        dlg->GetEventHandler()->ProcessEvent(cancel);
    });
    Command(ide::ID_NEW_PROJECT);
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(Project().m_strFilePath, oldFile);
    EXPECT_TRUE(saves.m_requests.empty());
}

// After Save As the project is the new file's: the property document and
// the recent list name it, and opening the former file, by Open or by the
// recent list, shows that file's own settings, which nothing writes over.
TEST_F(ProjectCommandsTest, AfterSaveAsEachProjectFileKeepsItsOwnSettings)
{
    // a.phf opened by Open, so that the property document names it.
    const wxString a = Project().m_strFilePath;
    ASSERT_TRUE(m_pFrame->OpenProjectFile(a));
    const wxString aExe = OnDisk(a)->m_strExeFileName;
    const wxString b = m_session.m_folder / "elsewhere/b.phf";
    wxMkdir(m_session.m_folder / "elsewhere");
    Form()->m_editExeFileName->ChangeValue("B.exe");
    SaveDialogAnswers saves({b});
    Command(ide::ID_SAVE_PROJECT_AS);
    EXPECT_EQ(saves.m_requests, std::vector<wxString>{Project().m_strTitle + ".phf"});
    EXPECT_EQ(Project().m_strFilePath, b);
    EXPECT_EQ(PropertyPath(), b);
    EXPECT_EQ(RecentFile(0), b);
    EXPECT_EQ(OnDisk(b)->m_strExeFileName, "B.exe");
    // The site folder is written relative to the new file's folder.
    EXPECT_EQ(OnDisk(b)->m_strFolder, Project().m_strFolder);
    EXPECT_EQ(OnDisk(a)->m_strExeFileName, aExe);

    const std::pair<const char*, std::function<void(const wxString&)>> openings[] = {
        {"Open", [&](const wxString& path) { EXPECT_TRUE(m_pFrame->OpenProjectFile(path)); }},
        {"recent list",
         [&](const wxString& path) {
             wxFileHistory* history = theApp.m_pDocManager->GetFileHistory();
             for (size_t i = 0; i < history->GetCount(); ++i)
                 if (history->GetHistoryFile(i) == path) {
                     wxCommandEvent recent(wxEVT_MENU, ide::ID_FILE_MRU_FILE1 + int(i));
                     theApp.OnRecentProject(recent);
                     return;
                 }
             ADD_FAILURE() << path << " is not in the recent list";
         }},
    };
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name);
        open(a);
        EXPECT_EQ(Project().m_strFilePath, a);
        EXPECT_EQ(Form()->m_editExeFileName->GetValue(), aExe);
        EXPECT_EQ(PropertyPath(), a);
        open(b);
        EXPECT_EQ(Form()->m_editExeFileName->GetValue(), "B.exe");
        EXPECT_EQ(PropertyPath(), b);
    }
    m_session.Exit();
    EXPECT_EQ(OnDisk(a)->m_strExeFileName, aExe);
    EXPECT_EQ(OnDisk(b)->m_strExeFileName, "B.exe");
}

// The project's own file, changed by another program since it was read:
// opening it shows what it holds now, and the unchanged project in memory is
// not written over it first.
TEST_F(ProjectCommandsTest, OpeningTheCurrentProjectsFileShowsWhatTheFileHoldsNow)
{
    const wxString a = Project().m_strFilePath;
    wxString text;
    ASSERT_TRUE(wxFile(a).ReadAll(&text));
    ASSERT_TRUE(text.Replace("<CompanyName>Tarnwell Applications</CompanyName>",
                             "<CompanyName>Changed elsewhere</CompanyName>"));
    ASSERT_TRUE(wxFile(a, wxFile::write).Write(text));

    EXPECT_TRUE(m_pFrame->OpenProjectFile(a));
    EXPECT_EQ(Project().m_strCompanyName, "Changed elsewhere");
    EXPECT_EQ(Form()->m_editCompanyName->GetValue(), "Changed elsewhere");
    m_session.Exit();
    EXPECT_EQ(OnDisk(a)->m_strCompanyName, "Changed elsewhere");
}

// An unchanged project is not written when another takes its place: its
// file keeps a line that no save writes, and a recent project, Open and New
// go ahead without asking.
TEST_F(ProjectCommandsTest, AnUnchangedProjectIsNotWrittenWhenAnotherTakesItsPlace)
{
    const wxString marker = "<!-- written by hand -->";
    const auto read = [](const wxString& path) {
        wxString text;
        wxFile(path).ReadAll(&text);
        return text;
    };
    const wxString a = Project().m_strFilePath;
    const wxString b = m_session.m_strIdeFolder + "Examples/b.phf";
    for (const wxString& path : {a, b}) {
        wxString text = read(a);
        text.Replace("<Root>", "<Root>\n" + marker);
        ASSERT_TRUE(wxFile(path, wxFile::write).Write(text));
    }
    ASSERT_TRUE(m_pFrame->OpenProjectFile(a));
    theApp.AddToRecentFileList(b);
    const wxString site = m_session.m_folder / "site";
    wxMkdir(site);

    MessageBoxRecorder boxes;
    SaveDialogAnswers saves({}); // the new project's file dialog is cancelled
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"recent project",
         [&] {
             wxCommandEvent recent(wxEVT_MENU, ide::ID_FILE_MRU_FILE1);
             theApp.OnRecentProject(recent);
             EXPECT_EQ(Project().m_strFilePath, b);
         }},
        {"Open", [&] { EXPECT_TRUE(m_pFrame->OpenProjectFile(a)); }},
        {"New", [&] { NewProject(site, "Fresh"); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        run();
        EXPECT_TRUE(read(a).Contains(marker));
        EXPECT_TRUE(read(b).Contains(marker));
    }
    EXPECT_EQ(Project().m_strTitle, "Fresh");
    EXPECT_TRUE(boxes.m_texts.empty()) << testing::PrintToString(boxes.m_texts);
    EXPECT_EQ(saves.m_requests, std::vector<wxString>{"Fresh.phf"});
}

// A Save As that cannot write its file leaves the project with its former
// file: the next save goes there, its site folder still written relative to
// it, and the failed path reaches neither the recent list nor the profile.
TEST_F(ProjectCommandsTest, AFailedSaveAsLeavesTheProjectsFileAsItWas)
{
    const wxString a = Project().m_strFilePath;
    const wxString formPath = PropertyPath();
    wxFile(m_session.m_folder / "blocker", wxFile::write).Write("x");
    const wxString failed = m_session.m_folder / "blocker/p.phf";
    {
        MessageBoxRecorder boxes;
        SaveDialogAnswers saves({failed});
        Command(ide::ID_SAVE_PROJECT_AS);
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_NE(boxes.m_texts[0].Find(failed), wxNOT_FOUND) << boxes.m_texts[0];
    }
    EXPECT_EQ(Project().m_strFilePath, a);
    EXPECT_EQ(PropertyPath(), formPath);
    EXPECT_FALSE(InRecentList(failed));

    Form()->m_editCompanyName->ChangeValue("After the failure");
    Command(ide::ID_SAVE_PROJECT);
    EXPECT_EQ(OnDisk(a)->m_strCompanyName, "After the failure");
    wxString text;
    ASSERT_TRUE(wxFile(a).ReadAll(&text));
    EXPECT_TRUE(text.Contains("<Folder>demo</Folder>")) << text;

    // A Save As that works names its file everywhere, the profile too.
    const wxString c = m_session.m_folder / "c.phf";
    {
        SaveDialogAnswers saves({c});
        Command(ide::ID_SAVE_PROJECT_AS);
    }
    EXPECT_EQ(PropertyPath(), c);
    m_session.Exit();
    const auto profile = m_session.ReadProfile();
    EXPECT_EQ(profile->Read("/Setting/ProjectFile", wxString()), c);
    EXPECT_EQ(profile->Read("/Recent File List/File1", wxString()), c);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(profile->Read(wxString::Format("/Recent File List/File%d", i), wxString()), failed);
}

// The project's file has one editor, the property document: it is not
// opened as a document beside the project (Ctrl+O and the Files pane route
// through the application), and a document on a file that becomes the
// project's closes first, asking about its edits, so that no edit of either
// kind is lost.
TEST_F(ProjectCommandsTest, TheProjectsFileIsNeverADocumentBesideTheProject)
{
    const wxString a = Project().m_strFilePath;
    const wxString link = m_session.m_folder / "link.phf";
    ASSERT_EQ(symlink(a.fn_str(), link.fn_str()), 0);
    for (const wxString& path : {a, link}) {
        MessageBoxRecorder boxes;
        EXPECT_EQ(theApp.OpenDocumentFile(path), nullptr);
        EXPECT_EQ(boxes.m_texts,
                  std::vector<wxString>{wxString::Format(LoadResString(IDS_PROJECT_FILE_NOT_OPENED), path)});
    }
    EXPECT_EQ(theApp.m_pDocManager->GetDocumentsVector().size(), 1u) << "the property document alone";

    // Another project file of the same site open as text, with an edit not
    // saved yet.
    const wxString other = m_session.m_strIdeFolder + "Examples/other.phf";
    ASSERT_TRUE(wxCopyFile(a, other));
    const auto editAsText = [&](const wxString& path) {
        auto* doc = wxDynamicCast(theApp.OpenDocumentFile(path), CTxtEditDoc);
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return doc;
        CScintillaWnd* editor = wxDynamicCast(doc->GetFirstView(), CTxtEditView)->m_pEditor.get();
        wxString text = editor->wxStyledTextCtrl::GetText();
        text.Replace("<Title>Demo</Title>", "<Title>Edited as text</Title>");
        editor->wxStyledTextCtrl::SetText(text);
        EXPECT_TRUE(doc->IsModified());
        return doc;
    };
    CTxtEditDoc* doc = editAsText(other);
    ASSERT_NE(doc, nullptr);
    const auto answerCancel = [](const wxString&, const wxString&, long) { return int(wxCANCEL); };

    // Open of that file as the project: Cancel keeps the tab and the project.
    auto previous = platform::SetMessageBoxHandler(answerCancel);
    EXPECT_FALSE(m_pFrame->OpenProjectFile(other));
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(Project().m_strFilePath, a);
    EXPECT_TRUE(doc->IsModified());

    // Yes saves the edit, and the project reads it.
    {
        MessageBoxRecorder boxes;
        EXPECT_TRUE(m_pFrame->OpenProjectFile(other));
        EXPECT_EQ(boxes.m_texts.size(), 1u) << testing::PrintToString(boxes.m_texts);
    }
    EXPECT_EQ(Project().m_strFilePath, other);
    EXPECT_EQ(Project().m_strTitle, "Edited as text");
    EXPECT_EQ(theApp.m_pDocManager->GetDocumentsVector().size(), 1u);

    // Save As onto a file open as text asks the same; Cancel writes nothing.
    CTxtEditDoc* former = editAsText(a);
    ASSERT_NE(former, nullptr);
    wxString before;
    ASSERT_TRUE(wxFile(a).ReadAll(&before));
    {
        SaveDialogAnswers saves({a});
        previous = platform::SetMessageBoxHandler(answerCancel);
        Command(ide::ID_SAVE_PROJECT_AS);
        platform::SetMessageBoxHandler(previous);
    }
    wxString after;
    ASSERT_TRUE(wxFile(a).ReadAll(&after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(Project().m_strFilePath, other);
    EXPECT_TRUE(former->IsModified());
    // Its edit is let go on purpose.
    previous =
        platform::SetMessageBoxHandler([](const wxString&, const wxString&, long) { return int(wxNO); });
    EXPECT_TRUE(theApp.m_pDocManager->CloseDocument(former));
    platform::SetMessageBoxHandler(previous);

    m_session.Exit();
    EXPECT_EQ(OnDisk(other)->m_strTitle, "Edited as text");
}

// A project that has no file yet, saved at exit onto a file that is open in
// a tab: the save closes that tab's document before it writes the file, and
// the exit goes on with the documents that are left, writing the profile.
TEST_F(ProjectCommandsTest, TheExitSavesANewProjectOntoAFileOpenInATab)
{
    const wxString old = m_session.m_folder / "old.phf";
    ASSERT_TRUE(wxCopyFile(Project().m_strFilePath, old));
    ASSERT_NE(theApp.OpenDocumentFile(old), nullptr);
    const wxString site = m_session.m_folder / "site";
    wxMkdir(site);
    {
        SaveDialogAnswers saves({}); // the new project's file dialog is cancelled
        NewProject(site, "Fresh");
    }
    ASSERT_TRUE(Project().m_strFilePath.empty());
    ASSERT_EQ(theApp.m_pDocManager->GetDocumentsVector().size(), 2u);

    SaveDialogAnswers saves({old});
    EXPECT_TRUE(m_pFrame->Close());
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    m_session.Exit();
    EXPECT_EQ(saves.m_requests, std::vector<wxString>{"Fresh.phf"});
    EXPECT_EQ(OnDisk(old)->m_strTitle, "Fresh");
    EXPECT_EQ(m_session.ReadProfile()->Read("/Setting/ProjectFile", wxString()), old);
}

TEST_F(ProjectCommandsTest, OpenRefusesAFileThatIsNoProject)
{
    const wxString oldFile = Project().m_strFilePath;
    const wxString oldTitle = Project().m_strTitle;
    const wxString junk = m_session.m_folder / "junk.phf";
    wxFile(junk, wxFile::write).Write("not a project");
    MessageBoxRecorder boxes;
    EXPECT_FALSE(m_pFrame->OpenProjectFile(junk));
    EXPECT_FALSE(m_pFrame->OpenProjectFile(m_session.m_folder / "missing.phf"));
    EXPECT_EQ(Project().m_strFilePath, oldFile);
    EXPECT_EQ(Project().m_strTitle, oldTitle);
    // Each refusal is told, naming the file.
    ASSERT_EQ(boxes.m_texts.size(), 2u);
    EXPECT_NE(boxes.m_texts[0].Find(junk), wxNOT_FOUND) << boxes.m_texts[0];
    EXPECT_NE(boxes.m_texts[1].Find(m_session.m_folder / "missing.phf"), wxNOT_FOUND) << boxes.m_texts[1];
}

// A project that has no file yet is asked about before another project
// takes its place: Cancel there, or in the file dialog that Yes opens, keeps
// it and stops the command; only No lets it go.
TEST_F(ProjectCommandsTest, AProjectWithoutAFileIsAskedAboutBeforeAnotherTakesItsPlace)
{
    // Beside the demo project, so that its site folder is there.
    const wxString other = m_session.m_strIdeFolder + "Examples/other.phf";
    ASSERT_TRUE(wxCopyFile(Project().m_strFilePath, other));
    theApp.AddToRecentFileList(other);
    const wxString site = m_session.m_folder / "newsite";
    wxMkdir(site);

    const auto commands = ReplacingCommands(other, site, "Other");
    for (const auto& [name, run] : commands) {
        for (const int answer : {wxCANCEL, wxYES, wxNO}) {
            SCOPED_TRACE(testing::Message() << name << ", answer " << answer);
            Project().m_strFilePath.clear();
            Project().m_strTitle = "Unsaved";
            Form()->m_editCompanyName->ChangeValue("Typed into the form");
            std::vector<wxString> asked;
            long style = 0;
            auto previous =
                platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long s) {
                    asked.push_back(text);
                    style = s;
                    return answer;
                });
            SaveDialogAnswers saves({}); // every file dialog is cancelled
            run();
            platform::SetMessageBoxHandler(previous);

            ASSERT_EQ(asked.size(), 1u) << "no question before the project was let go";
            EXPECT_NE(asked[0].Find("Unsaved"), wxNOT_FOUND) << asked[0];
            EXPECT_EQ(style & (wxYES_NO | wxCANCEL), wxYES_NO | wxCANCEL);
            const bool fileAsked = !saves.m_requests.empty() && saves.m_requests[0] == "Unsaved.phf";
            EXPECT_EQ(fileAsked, answer == wxYES);
            if (answer == wxNO) {
                EXPECT_NE(Project().m_strTitle, "Unsaved");
                continue;
            }
            EXPECT_EQ(Project().m_strTitle, "Unsaved");
            EXPECT_TRUE(Project().m_strFilePath.empty());
            EXPECT_EQ(Project().m_strCompanyName, "Typed into the form");
            EXPECT_EQ(Form()->m_editCompanyName->GetValue(), "Typed into the form");
        }
    }
}

// A project file whose folder is a file: no save can write it.
TEST_F(ProjectCommandsTest, AFailedSaveIsToldAndTheExitCanBeCancelled)
{
    const wxString blocker = m_session.m_folder / "blocker";
    wxFile(blocker, wxFile::write).Write("x");
    const wxString target = blocker + "/p.phf";
    Project().m_strFilePath = target;
    Project().m_strTitle = "Kept in memory";

    MessageBoxRecorder boxes;
    Command(ide::ID_SAVE_PROJECT);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].Find(target), wxNOT_FOUND) << boxes.m_texts[0];
    EXPECT_NE(boxes.m_texts[0].Find(wxSysErrorMsgStr(ENOTDIR)), wxNOT_FOUND) << boxes.m_texts[0];
    EXPECT_EQ(Project().m_strTitle, "Kept in memory");
    EXPECT_EQ(Project().m_strFilePath, target);

    // At exit the same failure offers to stay, as its default: No keeps
    // korvane open with the project as it was.
    long asked = 0;
    auto previous = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long style) {
        boxes.m_texts.push_back(text);
        asked = style;
        return wxNO;
    });
    EXPECT_FALSE(m_pFrame->Close());
    platform::SetMessageBoxHandler(previous);
    ASSERT_EQ(boxes.m_texts.size(), 2u);
    EXPECT_NE(boxes.m_texts[1].Find(target), wxNOT_FOUND) << boxes.m_texts[1];
    EXPECT_EQ(asked & (wxYES_NO | wxCANCEL | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
    EXPECT_TRUE(m_pFrame->IsShown());
    EXPECT_EQ(theApp.GetTopWindow(), m_pFrame);
    EXPECT_EQ(Project().m_strTitle, "Kept in memory");
    EXPECT_NE(theApp.FindSetupDocument(), nullptr) << "the property document is still open";

    // Yes closes it; the exit steps do not ask again.
    EXPECT_TRUE(m_pFrame->Close());
    EXPECT_EQ(boxes.m_texts.size(), 3u);
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    m_session.Exit();
    EXPECT_EQ(boxes.m_texts.size(), 3u);
    EXPECT_NE(m_session.ReadProfile()->Read("/Setting/ProjectFile", wxString()), target);
}

// A project that cannot be saved is not replaced by the project that a
// command would load in its place: each command stops after saying why.
TEST_F(ProjectCommandsTest, ACommandThatWouldReplaceAProjectThatCannotBeSavedStops)
{
    const wxString other = m_session.m_folder / "other.phf";
    ASSERT_TRUE(wxCopyFile(Project().m_strFilePath, other));
    const wxString site = m_session.m_folder / "newsite";
    wxMkdir(site);
    const wxString target = m_session.m_folder / "blocker/p.phf";
    wxFile(m_session.m_folder / "blocker", wxFile::write).Write("x");
    theApp.AddToRecentFileList(other);

    const auto commands = ReplacingCommands(other, site, "Fresh");
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        Project().m_strFilePath = target;
        Project().m_strTitle = "Kept in memory";
        Form()->m_editCompanyName->ChangeValue("Edited in the form");
        MessageBoxRecorder boxes;
        SaveDialogAnswers saves({});
        run();
        EXPECT_EQ(Project().m_strTitle, "Kept in memory");
        EXPECT_EQ(Project().m_strFilePath, target);
        EXPECT_EQ(Project().m_strCompanyName, "Edited in the form");
        EXPECT_EQ(Form()->m_editCompanyName->GetValue(), "Edited in the form");
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_NE(boxes.m_texts[0].Find(target), wxNOT_FOUND) << boxes.m_texts[0];
    }
}

// Writes the project file as another program would: one element's text
// replaced.
void ChangeElsewhere(const wxString& path, const wxString& element, const wxString& value)
{
    wxString text;
    ASSERT_TRUE(wxFile(path).ReadAll(&text));
    const int start = text.Find("<" + element + ">");
    const int end = text.Find("</" + element + ">");
    ASSERT_TRUE(start != wxNOT_FOUND && end > start) << element;
    text = text.Left(start) + "<" + element + ">" + value + text.Mid(end);
    ASSERT_TRUE(wxFile(path, wxFile::write).Write(text));
}

// Another program changed the project's file (its Comments) while the
// project was open, and the project was changed in korvane (its EXE file
// name): the exit asks before it writes over the file, with Cancel as the
// default, and each answer does what it says. Yes writes korvane's version,
// No takes the file's, Cancel keeps korvane open and writes nothing.
TEST_F(ProjectCommandsTest, TheExitAsksBeforeWritingOverAProjectFileChangedElsewhere)
{
    const wxString file = Project().m_strFilePath;
    wxString original;
    ASSERT_TRUE(wxFile(file).ReadAll(&original));
    const wxString comments = Project().m_strComments;
    const wxString exeFileName = Project().m_strExeFileName;
    const struct
    {
        int answer;
        bool closes;
        wxString comments;
        wxString exeFileName;
    } cases[] = {
        {wxYES, true, comments, "Edited.exe"},
        {wxNO, true, "Changed elsewhere", exeFileName},
        {wxCANCEL, false, "Changed elsewhere", exeFileName},
    };
    bool running = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(wxFile(file, wxFile::write).Write(original));
        if (!running) {
            ASSERT_TRUE(m_session.Start());
            m_pFrame = m_session.Frame();
        }
        Form()->m_editExeFileName->ChangeValue("Edited.exe");
        ChangeElsewhere(file, "Comments", "Changed elsewhere");

        std::vector<wxString> texts;
        long style = 0;
        auto previous = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long s) {
            texts.push_back(text);
            style = s;
            return c.answer;
        });
        EXPECT_EQ(m_pFrame->Close(), c.closes);
        platform::SetMessageBoxHandler(previous);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].Find(file), wxNOT_FOUND) << texts[0];
        EXPECT_EQ(style & (wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT), wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT);
        EXPECT_EQ(OnDisk(file)->m_strComments, c.comments);
        EXPECT_EQ(OnDisk(file)->m_strExeFileName, c.exeFileName);
        if (c.closes) {
            EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
            m_session.Exit();
            EXPECT_EQ(m_session.ReadProfile()->Read("/Setting/ProjectFile", wxString()), file);
            // Nothing was written after the answer.
            EXPECT_EQ(OnDisk(file)->m_strComments, c.comments);
            EXPECT_EQ(OnDisk(file)->m_strExeFileName, c.exeFileName);
            running = false;
        } else {
            EXPECT_TRUE(m_pFrame->IsShown());
            EXPECT_EQ(Project().m_strExeFileName, "Edited.exe");
        }
    }
}

// File > Save and Open ask the same question; No shows the file's version in
// the form, and Cancel stops Open, which keeps the current project.
TEST_F(ProjectCommandsTest, SaveAndOpenAskBeforeWritingOverAProjectFileChangedElsewhere)
{
    const wxString file = Project().m_strFilePath;
    // Beside it, so that its site folder is the same.
    const wxString other = wxPathOnly(file) + "/other.phf";
    ASSERT_TRUE(wxCopyFile(file, other));
    ChangeElsewhere(other, "Title", "Other");

    Form()->m_editExeFileName->ChangeValue("Edited.exe");
    ChangeElsewhere(file, "Comments", "Changed elsewhere");
    int answer = wxCANCEL;
    int asked = 0;
    auto previous = platform::SetMessageBoxHandler([&](const wxString&, const wxString&, long) {
        ++asked;
        return answer;
    });
    EXPECT_FALSE(m_pFrame->OpenProjectFile(other));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Project().m_strFilePath, file);
    EXPECT_EQ(Project().m_strExeFileName, "Edited.exe");
    EXPECT_EQ(OnDisk(file)->m_strComments, "Changed elsewhere");

    answer = wxNO;
    Command(ide::ID_SAVE_PROJECT);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Project().m_strComments, "Changed elsewhere");
    EXPECT_EQ(Form()->m_editComments->GetValue(), "Changed elsewhere");
    EXPECT_EQ(Form()->m_editExeFileName->GetValue(), OnDisk(file)->m_strExeFileName);

    // What korvane has now is what the file holds: Open asks nothing.
    EXPECT_TRUE(m_pFrame->OpenProjectFile(other));
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Project().m_strTitle, "Other");
}

// A project that korvane has not changed is read again when another program
// changed its file: when korvane comes forward, and before a Build uses it.
// Nothing is asked.
TEST_F(ProjectCommandsTest, AnUnchangedProjectIsReadAgainWhenItsFileChangedElsewhere)
{
    const wxString file = Project().m_strFilePath;
    MessageBoxRecorder boxes;
    ChangeElsewhere(file, "Comments", "Changed elsewhere");
    m_pFrame->ReadFilesChangedElsewhere();
    EXPECT_EQ(Project().m_strComments, "Changed elsewhere");
    EXPECT_EQ(Form()->m_editComments->GetValue(), "Changed elsewhere");
    EXPECT_TRUE(boxes.m_texts.empty());

    // The build finds the destination folder and the version that the file
    // names now, so it stops at the version, not at a missing destination.
    const wxString destination = m_session.m_folder / "out";
    ChangeElsewhere(file, "DesFolder", destination);
    ChangeElsewhere(file, "Version", "not a version");
    Command(ide::ID_BUILD_PROJECT);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_EQ(boxes.m_texts[0], LoadResString(IDS_VERSION_FORMAT_ERROR));
    EXPECT_EQ(Project().m_strDesFolder, destination);
}

} // namespace
