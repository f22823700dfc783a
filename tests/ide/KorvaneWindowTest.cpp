// korvane as a user meets it: the real program on a display with a window
// manager, its menus, GTK's file chooser and its message boxes driven with
// typed keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "IdeSession.h"
#include "KorvaneOnDisplay.h"
#include "platform/Process.h"
#include "project/PhpProject.h"

namespace {

const char* const kFileChooser = "Select a file";
const char* const kReplaceQuestion = "Confirm Save As";
const char* const kMessageCaption = "Korvane";
const char* const kMainWindow = "Korvane - Project property";

class KorvaneWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_korvane.IsReady());
        m_strWork = m_korvane.m_folder / "work";
        CopyTree(KORV_IDE_DIR "/Examples", m_strWork);
        m_strProject = m_strWork + "/demo.phf";
        m_korvane.SetProjectFile(m_strProject);
    }

    // File > Save As..., by its keys.
    void SaveAs()
    {
        m_korvane.Key(m_korvane.m_mainWindow, "alt+f");
        m_korvane.Key(m_korvane.m_mainWindow, "a");
    }

    // File > New with the title typed, and Escape in the file dialog for
    // the new project: a project that has no file yet.
    void NewProjectWithoutFile(const std::string& title)
    {
        m_korvane.Key(m_korvane.m_mainWindow, "alt+f");
        m_korvane.Key(m_korvane.m_mainWindow, "n");
        const unsigned long dialog = m_korvane.WaitForWindow("New Project");
        ASSERT_NE(dialog, 0u);
        m_korvane.Type(dialog, title);
        m_korvane.Key(dialog, "alt+o");
        const unsigned long chooser = m_korvane.WaitForWindow(kFileChooser);
        ASSERT_NE(chooser, 0u) << "no file dialog for the new project";
        m_korvane.Key(chooser, "Escape");
        EXPECT_FALSE(m_korvane.StillShown(kFileChooser, 300));
    }

    // Types the name over the chooser's own and presses Enter. The chooser
    // offers to complete a name that begins an existing file's; Delete
    // turns the offer down, so that the name stays as typed.
    void TypeName(unsigned long chooser, const wxString& name)
    {
        m_korvane.Key(chooser, "ctrl+a");
        m_korvane.Type(chooser, name.ToStdString());
        usleep(300000);
        m_korvane.Key(chooser, "Delete");
        m_korvane.Key(chooser, "Return");
    }

    // Ctrl+O, the file's path typed into GTK's chooser: the file opens in a
    // tab, whose editor takes the keys.
    void OpenDocument(const wxString& path)
    {
        m_korvane.Key(m_korvane.m_mainWindow, "ctrl+o");
        const unsigned long chooser = m_korvane.WaitForWindow("Open");
        ASSERT_NE(chooser, 0u);
        // A typed "/" opens the chooser's location field.
        m_korvane.Type(chooser, path.ToStdString());
        usleep(300000);
        m_korvane.Key(chooser, "Return");
        ASSERT_TRUE(
            privatedisplay::WaitUntil([&] { return m_korvane.WaitForWindow("Open", 0) == 0; }, 10000));
    }

    // The EXE FileName of the property form, which has the focus at the
    // start: Alt+S goes to the start page, two Tabs on to EXE FileName.
    void TypeExeFileName(const std::string& name)
    {
        const unsigned long window = m_korvane.m_mainWindow;
        m_korvane.Key(window, "alt+s");
        m_korvane.Key(window, "Tab");
        m_korvane.Key(window, "Tab");
        m_korvane.Key(window, "ctrl+a");
        m_korvane.Type(window, name);
    }

    // A message box of korvane other than the one given (which may still be
    // closing); 0 when none shows within 15 s.
    unsigned long NextMessageBox(unsigned long previous)
    {
        unsigned long found = 0;
        privatedisplay::WaitUntil(
            [&] {
                for (unsigned long window : m_korvane.m_display.WindowsOf(m_korvane.m_process.Id()))
                    if (window != previous && m_korvane.m_display.Title(window) == kMessageCaption) {
                        found = window;
                        return true;
                    }
                return false;
            },
            15000);
        return found;
    }

    // Writes the element's text as another program would.
    static void ChangeElsewhere(const wxString& path, const wxString& element, const wxString& value)
    {
        wxString text = ReadAll(path);
        const int start = text.Find("<" + element + ">");
        const int end = text.Find("</" + element + ">");
        ASSERT_TRUE(start != wxNOT_FOUND && end > start) << element;
        text = text.Left(start) + "<" + element + ">" + value + text.Mid(end);
        ASSERT_TRUE(wxFile(path, wxFile::write).Write(text));
    }

    KorvaneOnDisplay m_korvane;
    wxString m_strWork;
    wxString m_strProject;
};

// The name is typed without its extension: the file it names once ".phf" is
// added exists, and replacing it is asked, No (the default) first.
TEST_F(KorvaneWindowTest, SaveAsAsksBeforeReplacingTheFileThatTheTypedNameBecomes)
{
    const wxString taken = m_strWork + "/site.phf";
    wxFile(taken, wxFile::write).Write("an earlier project");
    ASSERT_TRUE(m_korvane.Start());

    SaveAs();
    unsigned long chooser = m_korvane.WaitForWindow(kFileChooser);
    ASSERT_NE(chooser, 0u);
    TypeName(chooser, m_strWork + "/site");
    unsigned long question = m_korvane.WaitForWindow(kReplaceQuestion);
    ASSERT_NE(question, 0u) << "no question before replacing " << taken;
    // Enter takes the default, which keeps the file and goes back to the
    // chooser; Escape there ends the command.
    m_korvane.Key(question, "Return");
    chooser = m_korvane.WaitForWindow(kFileChooser);
    ASSERT_NE(chooser, 0u);
    m_korvane.Key(chooser, "Escape");
    EXPECT_FALSE(m_korvane.StillShown(kFileChooser, 300));
    EXPECT_EQ(ReadAll(taken), "an earlier project");

    // Yes replaces it.
    SaveAs();
    chooser = m_korvane.WaitForWindow(kFileChooser);
    ASSERT_NE(chooser, 0u);
    TypeName(chooser, m_strWork + "/site");
    question = m_korvane.WaitForWindow(kReplaceQuestion);
    ASSERT_NE(question, 0u);
    m_korvane.Key(question, "alt+y");
    EXPECT_TRUE(
        privatedisplay::WaitUntil([&] { return ReadAll(taken).Contains("<Title>Demo</Title>"); }, 10000))
        << ReadAll(taken);

    m_korvane.CloseMainWindow();
    EXPECT_TRUE(m_korvane.EndsNormally());
}

// The project is changed (a letter typed into the start page), and its
// file's place is taken by a folder, so the save at exit fails. Enter on the
// message that says so keeps korvane open; only Yes closes it without
// saving.
TEST_F(KorvaneWindowTest, EnterAfterAFailedSaveAtExitKeepsKorvaneOpen)
{
    ASSERT_TRUE(m_korvane.Start());
    m_korvane.Key(m_korvane.m_mainWindow, "alt+s");
    m_korvane.Type(m_korvane.m_mainWindow, "x");
    ASSERT_TRUE(wxRemoveFile(m_strProject));
    ASSERT_TRUE(wxMkdir(m_strProject));

    m_korvane.CloseMainWindow();
    unsigned long box = m_korvane.WaitForWindow(kMessageCaption);
    ASSERT_NE(box, 0u);
    m_korvane.Key(box, "Return");
    EXPECT_FALSE(m_korvane.StillShown(kMessageCaption, 500));
    EXPECT_NE(m_korvane.WaitForWindow(kMainWindow, 0), 0u);
    EXPECT_FALSE(m_korvane.m_process.HasEnded());

    m_korvane.CloseMainWindow();
    box = m_korvane.WaitForWindow(kMessageCaption);
    ASSERT_NE(box, 0u);
    m_korvane.Key(box, "alt+y");
    EXPECT_TRUE(m_korvane.EndsNormally());
}

// Ctrl+S on the property tab saves the project, as File > Save does. The
// file starts with a line that no save writes, so a save shows.
TEST_F(KorvaneWindowTest, CtrlSOnThePropertyTabSavesTheProject)
{
    const wxString marker = "<!-- written by hand -->";
    wxString text = ReadAll(m_strProject);
    text.Replace("<Root>", "<Root>\n" + marker);
    wxFile(m_strProject, wxFile::write).Write(text);
    ASSERT_TRUE(m_korvane.Start());
    ASSERT_TRUE(ReadAll(m_strProject).Contains(marker));

    m_korvane.Key(m_korvane.m_mainWindow, "ctrl+s");
    EXPECT_TRUE(privatedisplay::WaitUntil([&] { return !ReadAll(m_strProject).Contains(marker); }, 10000));
    EXPECT_TRUE(ReadAll(m_strProject).Contains("<Title>Demo</Title>"));

    m_korvane.CloseMainWindow();
    EXPECT_TRUE(m_korvane.EndsNormally());
}

// The property form takes what is typed: the form that comes forward at
// the start has its first field focused, not its header, and Tab walks it
// from one control to the next, from the start-page box (typed into after
// Alt+S) to the check box, and on to EXE FileName.
TEST_F(KorvaneWindowTest, TabMovesThroughThePropertyFormsControls)
{
    ASSERT_TRUE(m_korvane.Start());
    const unsigned long window = m_korvane.m_mainWindow;
    m_korvane.Type(window, "/out");
    m_korvane.Key(window, "alt+s");
    m_korvane.Key(window, "ctrl+a");
    m_korvane.Type(window, "/typed.php");
    m_korvane.Key(window, "Tab");
    m_korvane.Key(window, "space");
    m_korvane.Key(window, "Tab");
    m_korvane.Key(window, "ctrl+a");
    m_korvane.Type(window, "Tabbed");

    m_korvane.CloseMainWindow();
    EXPECT_TRUE(m_korvane.EndsNormally());
    const wxString text = ReadAll(m_strProject);
    EXPECT_TRUE(text.Contains("<DesFolder>/out</DesFolder>")) << text;
    EXPECT_TRUE(text.Contains("<Default>typed.php</Default>")) << text;
    EXPECT_TRUE(text.Contains("<UseIEFrame>True</UseIEFrame>")) << text;
    EXPECT_TRUE(text.Contains("<ExeFileName>Tabbed</ExeFileName>")) << text;
}

// A GTK complaint about one of korvane's widgets points at a widget laid out
// or addressed wrongly: the property form's check box given less than its
// label needs, a document frame asked for a window's resize grip.
TEST_F(KorvaneWindowTest, StartsAndEndsWithoutComplaintsAboutItsWidgets)
{
    ASSERT_TRUE(m_korvane.Start());
    // The panes and the form are laid out again once the window manager has
    // placed the window.
    EXPECT_FALSE(m_korvane.StillShown("no such window", 1000));
    m_korvane.CloseMainWindow();
    EXPECT_TRUE(m_korvane.EndsNormally());
    const std::string complaints = m_korvane.StandardError();
    for (const char* about : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-WARNING"})
        EXPECT_EQ(complaints.find(about), std::string::npos) << complaints;
}

// A project that was never saved (New, its file dialog cancelled): Cancel
// in the file dialog of the exit's save keeps korvane open with it, and a
// file given there saves it and ends korvane.
TEST_F(KorvaneWindowTest, CancelInTheExitsFileDialogKeepsKorvaneOpen)
{
    ASSERT_TRUE(m_korvane.Start());
    // File > New, on the current project's site folder, which the dialog
    // offers.
    ASSERT_NO_FATAL_FAILURE(NewProjectWithoutFile("Fresh"));

    m_korvane.CloseMainWindow();
    unsigned long chooser = m_korvane.WaitForWindow(kFileChooser);
    ASSERT_NE(chooser, 0u) << "the exit did not ask for a file";
    m_korvane.Key(chooser, "Escape");
    EXPECT_FALSE(m_korvane.StillShown(kFileChooser, 500));
    EXPECT_NE(m_korvane.WaitForWindow(kMainWindow, 0), 0u);
    EXPECT_FALSE(m_korvane.m_process.HasEnded());

    const wxString fresh = m_strWork + "/fresh.phf";
    m_korvane.CloseMainWindow();
    chooser = m_korvane.WaitForWindow(kFileChooser);
    ASSERT_NE(chooser, 0u);
    TypeName(chooser, fresh);
    EXPECT_TRUE(m_korvane.EndsNormally());
    EXPECT_TRUE(ReadAll(fresh).Contains("<Title>Fresh</Title>")) << ReadAll(fresh);
    EXPECT_EQ(m_korvane.ProfileValue("/Setting/ProjectFile"), fresh);
}

// A project that has no file yet (New, its file dialog cancelled), changed
// in the form: Open asks whether to save it before the chosen project takes
// its place. Escape on that question, and Escape in the file dialog that
// Yes opens, keep it; the exit then saves it where the user says.
TEST_F(KorvaneWindowTest, EscapeWhenOpenWouldReplaceANewProjectKeepsIt)
{
    ASSERT_TRUE(m_korvane.Start());
    const unsigned long window = m_korvane.m_mainWindow;
    ASSERT_NO_FATAL_FAILURE(NewProjectWithoutFile("Fresh"));
    m_korvane.Key(window, "alt+s");
    m_korvane.Key(window, "ctrl+a");
    m_korvane.Type(window, "/typed.php");

    for (const char* answer : {"Escape", "alt+y"}) {
        SCOPED_TRACE(answer);
        // File > Open, the path typed into GTK's file chooser ("/" opens its
        // location field).
        m_korvane.Key(window, "alt+f");
        m_korvane.Key(window, "o");
        unsigned long chooser = m_korvane.WaitForWindow(kFileChooser);
        ASSERT_NE(chooser, 0u);
        m_korvane.Type(chooser, m_strProject.ToStdString());
        usleep(600000);
        m_korvane.Key(chooser, "Return");
        const unsigned long question = m_korvane.WaitForWindow(kMessageCaption);
        ASSERT_NE(question, 0u) << "the new project was let go without a question";
        m_korvane.Key(question, answer);
        EXPECT_FALSE(m_korvane.StillShown(kMessageCaption, 300));
        if (std::string(answer) == "alt+y") {
            chooser = m_korvane.WaitForWindow(kFileChooser);
            ASSERT_NE(chooser, 0u) << "Yes asked for no file";
            m_korvane.Key(chooser, "Escape");
            EXPECT_FALSE(m_korvane.StillShown(kFileChooser, 300));
        }
    }

    // Still the new project: the exit asks for its file.
    const wxString fresh = m_strWork + "/fresh.phf";
    m_korvane.CloseMainWindow();
    const unsigned long chooser = m_korvane.WaitForWindow(kFileChooser);
    ASSERT_NE(chooser, 0u) << "the exit did not ask for a file";
    TypeName(chooser, fresh);
    EXPECT_TRUE(m_korvane.EndsNormally());
    const wxString text = ReadAll(fresh);
    EXPECT_TRUE(text.Contains("<Title>Fresh</Title>")) << text;
    EXPECT_TRUE(text.Contains("<Default>typed.php</Default>")) << text;
    EXPECT_EQ(m_korvane.ProfileValue("/Setting/ProjectFile"), fresh);
}

// A user changes a project whose file that user cannot write, and runs Test
// Project: korvane says that the project could not be saved, and starts no
// lumbrex, which would run the file's earlier settings.
TEST_F(KorvaneWindowTest, TestProjectWithAReadOnlyProjectFileStartsNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run korvane as a user who cannot write the project file";
    ASSERT_EQ(chmod(m_strProject.fn_str(), 0444), 0);
    m_korvane.RunAsOtherUser();
    ASSERT_TRUE(m_korvane.Start());
    const unsigned long window = m_korvane.m_mainWindow;
    m_korvane.Key(window, "alt+s");
    m_korvane.Type(window, "x");
    // Project > Test Project.
    m_korvane.Key(window, "alt+p");
    m_korvane.Key(window, "t");
    const unsigned long box = m_korvane.WaitForWindow(kMessageCaption);
    ASSERT_NE(box, 0u) << "the failed save was not told";
    m_korvane.Key(box, "Return");
    EXPECT_FALSE(m_korvane.StillShown(kMessageCaption, 2000));
    const wxString lumbrex = KORV_IDE_DIR "/Lumbrex";
    std::vector<platform::ProcessEntry> entries;
    platform::SnapshotProcesses(entries);
    for (const platform::ProcessEntry& entry : entries) {
        if (entry.parentId != m_korvane.m_process.Id())
            continue;
        EXPECT_FALSE(wxFileName(platform::ProcessImagePath(entry.id)).SameAs(lumbrex))
            << "lumbrex started as process " << entry.id;
    }

    // The exit's save fails as well; Yes closes korvane without it.
    m_korvane.CloseMainWindow();
    const unsigned long question = m_korvane.WaitForWindow(kMessageCaption);
    ASSERT_NE(question, 0u);
    m_korvane.Key(question, "alt+y");
    EXPECT_TRUE(m_korvane.EndsNormally());
    EXPECT_FALSE(ReadAll(m_strProject).Contains("x</Default>"));
}

// A site file open in a tab and the project's file are changed by another
// program while korvane has changes of its own to both (typed into the tab,
// and EXE FileName). At exit korvane asks before it writes over either
// file: Escape (Cancel, the default) keeps korvane open and both files as
// the other program left them; No takes the files' versions; Yes writes
// korvane's.
TEST_F(KorvaneWindowTest, TheExitAsksBeforeWritingOverFilesChangedElsewhere)
{
    const wxString page = m_strWork + "/demo/page.txt";
    const wxString project = ReadAll(m_strProject);
    for (const char* answer : {"alt+n", "alt+y"}) {
        SCOPED_TRACE(answer);
        const bool yes = std::string(answer) == "alt+y";
        ASSERT_TRUE(wxFile(m_strProject, wxFile::write).Write(project));
        ASSERT_TRUE(wxFile(page, wxFile::write).Write("page\n"));
        ASSERT_TRUE(m_korvane.Start());
        TypeExeFileName("Edited");
        OpenDocument(page);
        m_korvane.Type(m_korvane.m_mainWindow, "korvane ");
        ASSERT_TRUE(wxFile(page, wxFile::write).Write("other\n"));
        ChangeElsewhere(m_strProject, "Comments", "Changed elsewhere");

        if (!yes) {
            // "Save changes to page.txt?" Yes, then Escape at the question
            // about the changed file: korvane stays open, nothing written.
            m_korvane.CloseMainWindow();
            unsigned long box = NextMessageBox(0);
            ASSERT_NE(box, 0u);
            m_korvane.Key(box, "alt+y");
            box = NextMessageBox(box);
            ASSERT_NE(box, 0u) << "no question about the changed site file";
            m_korvane.Key(box, "Escape");
            EXPECT_FALSE(m_korvane.StillShown(kMessageCaption, 500));
            EXPECT_FALSE(m_korvane.m_process.HasEnded());
            EXPECT_EQ(ReadAll(page), "other\n");

            // No to "Save changes", then Escape at the project's question.
            m_korvane.CloseMainWindow();
            box = NextMessageBox(0);
            ASSERT_NE(box, 0u);
            m_korvane.Key(box, "alt+n");
            box = NextMessageBox(box);
            ASSERT_NE(box, 0u) << "no question about the changed project file";
            m_korvane.Key(box, "Escape");
            EXPECT_FALSE(m_korvane.StillShown(kMessageCaption, 500));
            EXPECT_FALSE(m_korvane.m_process.HasEnded());
            EXPECT_TRUE(ReadAll(m_strProject).Contains("<Comments>Changed elsewhere</Comments>"));
            EXPECT_FALSE(ReadAll(m_strProject).Contains("<ExeFileName>Edited</ExeFileName>"));
        }

        // "Save changes to page.txt?" Yes; then the site file's question and
        // the project's, both given the answer.
        m_korvane.CloseMainWindow();
        unsigned long box = NextMessageBox(0);
        ASSERT_NE(box, 0u);
        m_korvane.Key(box, "alt+y");
        box = NextMessageBox(box);
        ASSERT_NE(box, 0u) << "no question about the changed site file";
        m_korvane.Key(box, answer);
        box = NextMessageBox(box);
        ASSERT_NE(box, 0u) << "no question about the changed project file";
        m_korvane.Key(box, answer);
        EXPECT_TRUE(m_korvane.EndsNormally());

        const wxString text = ReadAll(m_strProject);
        EXPECT_EQ(ReadAll(page), yes ? "korvane page\n" : "other\n");
        EXPECT_EQ(text.Contains("<Comments>Changed elsewhere</Comments>"), !yes) << text;
        EXPECT_EQ(text.Contains("<ExeFileName>Edited</ExeFileName>"), yes) << text;
    }
}

// Files that korvane has not changed are read again when korvane comes
// forward after another program changed them: what is then typed and saved
// keeps the other program's changes, and nothing is asked.
TEST_F(KorvaneWindowTest, FilesChangedElsewhereAreReadAgainWhenKorvaneComesForward)
{
    const wxString page = m_strWork + "/demo/page.txt";
    ASSERT_TRUE(wxFile(page, wxFile::write).Write("page\n"));
    ASSERT_TRUE(m_korvane.Start());
    OpenDocument(page);
    ASSERT_TRUE(wxFile(page, wxFile::write).Write("other\n"));
    // The other program also leaves a line that no save of korvane's writes.
    const wxString marker = "<!-- written by hand -->";
    ChangeElsewhere(m_strProject, "Comments", "Changed elsewhere");
    wxString text = ReadAll(m_strProject);
    text.Replace("<Root>", "<Root>\n" + marker);
    ASSERT_TRUE(wxFile(m_strProject, wxFile::write).Write(text));

    // Another program's window in front, then korvane's again.
    platform::ProcessHandle other =
        platform::SpawnProcess({"xmessage", "-title", "other", "another program"});
    ASSERT_TRUE(other.IsValid());
    // Its window is looked for again until the window manager has taken it.
    bool inFront = false;
    for (int attempt = 0; attempt < 50 && !inFront; ++attempt) {
        platform::ProcessHandle activate =
            platform::SpawnProcess({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^other$",
                                    "windowactivate", "--sync"});
        inFront = activate.IsValid() && activate.Wait(10000) == platform::WaitResult::Ended &&
                  WIFEXITED(activate.ExitStatus()) && WEXITSTATUS(activate.ExitStatus()) == 0;
        if (!inFront)
            usleep(100000);
    }
    ASSERT_TRUE(inFront);
    m_korvane.Key(m_korvane.m_mainWindow, "shift");
    usleep(500000);

    m_korvane.Type(m_korvane.m_mainWindow, "korvane ");
    m_korvane.Key(m_korvane.m_mainWindow, "ctrl+s");
    // File > Save writes the project as korvane has it.
    m_korvane.Key(m_korvane.m_mainWindow, "alt+f");
    m_korvane.Key(m_korvane.m_mainWindow, "s");
    EXPECT_EQ(m_korvane.WaitForWindow(kMessageCaption, 1000), 0u) << "a question came";
    EXPECT_TRUE(privatedisplay::WaitUntil([&] { return ReadAll(page) == "korvane other\n"; }, 10000))
        << ReadAll(page);
    EXPECT_TRUE(privatedisplay::WaitUntil([&] { return !ReadAll(m_strProject).Contains(marker); }, 10000))
        << "the project was not saved";
    EXPECT_TRUE(ReadAll(m_strProject).Contains("<Comments>Changed elsewhere</Comments>"))
        << ReadAll(m_strProject);

    other.Terminate();
    m_korvane.CloseMainWindow();
    EXPECT_TRUE(m_korvane.EndsNormally());
}

// An installed korvane: root owns the IDE folder, and a user starts it for
// the first time (a profile without a project), so it opens the example
// project, which that user cannot write. While nothing changes, a recent
// project, Open and the exit ask nothing: an unchanged project is not
// written.
TEST(KorvaneInstalled, UnchangedProjectsThatTheUserCannotWriteAskNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to own the IDE folder and run korvane as another user";
    KorvaneOnDisplay korvane;
    ASSERT_TRUE(korvane.IsReady());
    // Two more projects of root's.
    const wxString recent = korvane.m_folder / "recent/demo.phf";
    const wxString other = korvane.m_folder / "other/demo.phf";
    CopyTree(KORV_IDE_DIR "/Examples", korvane.m_folder / "recent");
    CopyTree(KORV_IDE_DIR "/Examples", korvane.m_folder / "other");
    korvane.SetProfileValue("/Recent File List/File1", recent);
    korvane.RunAsOtherUser();
    ASSERT_TRUE(korvane.Start());
    std::ifstream status("/proc/" + std::to_string(korvane.m_process.Id()) + "/status");
    const std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("\nUid:\t65534\t"), std::string::npos) << text;

    // File > 1, the recent project, in place of the example.
    korvane.Key(korvane.m_mainWindow, "alt+f");
    korvane.Key(korvane.m_mainWindow, "1");
    EXPECT_EQ(korvane.WaitForWindow(kMessageCaption, 1000), 0u) << "the recent project asked a question";

    // File > Open, the path typed into GTK's file chooser.
    korvane.Key(korvane.m_mainWindow, "alt+f");
    korvane.Key(korvane.m_mainWindow, "o");
    const unsigned long chooser = korvane.WaitForWindow(kFileChooser);
    ASSERT_NE(chooser, 0u);
    // A typed "/" opens the chooser's location field.
    korvane.Type(chooser, other.ToStdString());
    usleep(300000);
    usleep(300000);
    korvane.Key(chooser, "Return");
    EXPECT_TRUE(
        privatedisplay::WaitUntil([&] { return korvane.WaitForWindow(kFileChooser, 0) == 0; }, 10000));
    EXPECT_EQ(korvane.WaitForWindow(kMessageCaption, 1000), 0u) << "Open asked a question";

    korvane.CloseMainWindow();
    EXPECT_EQ(korvane.WaitForWindow(kMessageCaption, 2000), 0u) << "the exit asked a question";
    EXPECT_TRUE(korvane.EndsNormally());
    // Both were opened, the other one last: it opens next time.
    EXPECT_EQ(korvane.ProfileValue("/Setting/ProjectFile"), other);
    EXPECT_EQ(korvane.ProfileValue("/Recent File List/File1"), other);
    EXPECT_EQ(korvane.ProfileValue("/Recent File List/File2"), recent);
}

} // namespace
