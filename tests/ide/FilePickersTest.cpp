// The IDE's file and folder pickers with the real GTK file chooser, in a
// folder whose name is not UTF-8: each takes the file the user picks by its
// exact bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <gtk/gtk.h>
#include <string>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "DialogDriver.h"
#include "IdeSession.h"
#include "ide/CommandIds.h"
#include "ide/DlgNewProject.h"
#include "ide/KorvaneApp.h"
#include "ide/MainFrame.h"
#include "ide/SetupDoc.h"
#include "ide/SetupView.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "platform/gui/GuiDialogs.h"
#include "project/PhpProject.h"

namespace {

// Picks a name in the shown file chooser (a folder chooser for Folder), as
// the user does: the chooser is sent to the file (or,
// when saving, to the folder with the name typed in), and once it holds it,
// its accept button is pressed.
class PickInChooser : public wxTimer
{
public:
    enum Kind { File, Folder, Save };
    PickInChooser(std::string folder, std::string name, Kind kind = File)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_kind(kind)
    {
        Start(20);
    }
    ~PickInChooser() override { Stop(); }
    bool Picked() const { return m_bPicked; }

    void Notify() override
    {
        if (++m_nTicks > 500) {
            Stop();
            return;
        }
        if (!m_chooser) {
            // wx keeps its native file dialogs off its own window list.
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item; item = item->next) {
                GtkWidget* window = GTK_WIDGET(item->data);
                if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window) &&
                    (gtk_file_chooser_get_action(GTK_FILE_CHOOSER(window)) ==
                     GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) == (m_kind == Folder))
                    m_chooser = GTK_FILE_CHOOSER(window);
            }
            g_list_free(windows);
            if (!m_chooser)
                return;
            if (m_kind == Save) {
                gtk_file_chooser_set_current_folder(m_chooser, m_folder.c_str());
                gtk_file_chooser_set_current_name(m_chooser, m_name.c_str());
            } else {
                gtk_file_chooser_select_filename(m_chooser, (m_folder + "/" + m_name).c_str());
            }
            return;
        }
        gchar* held = gtk_file_chooser_get_filename(m_chooser);
        const bool ready = held && m_folder + "/" + m_name == held;
        g_free(held);
        if (!ready)
            return;
        Stop();
        m_bPicked = true;
        gtk_button_clicked(
            GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(m_chooser), GTK_RESPONSE_ACCEPT)));
    }

private:
    std::string m_folder;
    std::string m_name;
    Kind m_kind;
    GtkFileChooser* m_chooser = nullptr;
    bool m_bPicked = false;
    int m_nTicks = 0;
};

class FilePickersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_session.Start());
        m_pFrame = m_session.Frame();
        ASSERT_NE(m_pFrame, nullptr);
        m_strFolder = m_temp / "caf\xe9";
        ASSERT_EQ(mkdir(m_strFolder.c_str(), 0755), 0);
    }
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    }
    void WriteBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_strFolder + "/" + name, std::ios::binary) << bytes;
    }
    // The name as the IDE holds a name read from the file system.
    wxString Held(const std::string& name) const { return platform::FromPathBytes(m_strFolder + "/" + name); }

    CSetupView* OpenForm()
    {
        if (!theApp.FindSetupDocument())
            theApp.m_pSetupTemplate->CreateDocument(wxString(), wxDOC_NEW);
        return SetupFormOf(theApp.FindSetupDocument());
    }
    // The browse button beside a form's edit.
    static wxWindow* BrowseButtonOf(wxTextCtrl* edit)
    {
        for (wxWindow* sibling : edit->GetParent()->GetChildren())
            if (sibling != edit && sibling->GetLabel() == "..." &&
                sibling->GetPosition().y == edit->GetPosition().y)
                return sibling;
        return nullptr;
    }
    static void Click(wxWindow* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    IdeSession m_session;
    CMainFrame* m_pFrame = nullptr;
    TempFolder m_temp;
    std::string m_strFolder;
};

TEST_F(FilePickersTest, OpenTakesThePickedFile)
{
    WriteBytes("index.php", "<?php echo 1;\n");
    MessageBoxRecorder boxes;
    PickInChooser pick(m_strFolder, "index.php");
    Command(ide::ID_FILE_OPEN);
    ASSERT_TRUE(pick.Picked());
    EXPECT_TRUE(boxes.m_texts.empty()) << boxes.m_texts[0];
    wxDocument* doc = theApp.m_pDocManager->GetCurrentDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetFilename(), Held("index.php"));
}

TEST_F(FilePickersTest, OpenProjectTakesThePickedFile)
{
    CPhpProject project;
    project.m_strFilePath = Held("site.phf");
    project.m_strFolder = platform::FromPathBytes(m_strFolder);
    project.m_strTitle = "Picked";
    ASSERT_TRUE(project.SaveProjectFile());
    MessageBoxRecorder boxes;
    PickInChooser pick(m_strFolder, "site.phf");
    Command(ide::ID_OPEN_PROJECT);
    ASSERT_TRUE(pick.Picked());
    EXPECT_EQ(theApp.m_pProject->m_strFilePath, Held("site.phf"));
    EXPECT_EQ(theApp.m_pProject->m_strTitle, "Picked");
}

TEST_F(FilePickersTest, IconTakesThePickedFile)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxInitAllImageHandlers();
    wxImage picture(16, 16);
    picture.SetRGB(wxRect(0, 0, 16, 16), 200, 30, 30);
    wxMemoryOutputStream ico;
    ASSERT_TRUE(picture.SaveFile(ico, wxBITMAP_TYPE_ICO));
    std::string bytes(ico.GetLength(), '\0');
    ico.CopyTo(&bytes[0], bytes.size());
    WriteBytes("app.ico", bytes);

    CSetupView* form = OpenForm();
    ASSERT_NE(form, nullptr);
    MessageBoxRecorder boxes;
    PickInChooser pick(m_strFolder, "app.ico");
    Click(form->m_btnIcon);
    ASSERT_TRUE(pick.Picked());
    EXPECT_TRUE(boxes.m_texts.empty()) << boxes.m_texts[0];
    EXPECT_EQ(form->m_strIconPath, Held("app.ico"));
    StoreSetupForm(theApp.FindSetupDocument());
    EXPECT_EQ(theApp.m_pProject->m_strIcon, Held("app.ico"));
}

TEST_F(FilePickersTest, SplashAndDestinationTakeThePickedNames)
{
    WriteBytes("splash.png", "not looked at");
    ASSERT_EQ(mkdir((m_strFolder + "/out").c_str(), 0755), 0);
    CSetupView* form = OpenForm();
    ASSERT_NE(form, nullptr);
    const struct
    {
        wxTextCtrl* edit;
        const char* name;
        bool folder;
    } pickers[] = {
        {form->m_editSplashImage, "splash.png", false},
        {form->m_editDesFolder, "out", true},
    };
    for (const auto& picker : pickers) {
        SCOPED_TRACE(picker.name);
        wxWindow* browse = BrowseButtonOf(picker.edit);
        ASSERT_NE(browse, nullptr);
        PickInChooser pick(m_strFolder, picker.name,
                           picker.folder ? PickInChooser::Folder : PickInChooser::File);
        Click(browse);
        ASSERT_TRUE(pick.Picked());
        // Shown as far as a window can show it.
        EXPECT_EQ(picker.edit->GetValue(), platform::DisplayText(Held(picker.name)));
    }
    StoreSetupForm(theApp.FindSetupDocument());
    EXPECT_EQ(theApp.m_pProject->m_strSplashImage, Held("splash.png"));
    EXPECT_EQ(theApp.m_pProject->m_strDesFolder, Held("out"));

    // The form shows them so again, and keeps them while they stand...
    LoadSetupForm(theApp.FindSetupDocument(), theApp.m_pProject->m_strFolder);
    EXPECT_EQ(form->m_editDesFolder->GetValue(), platform::DisplayText(Held("out")));
    StoreSetupForm(theApp.FindSetupDocument());
    EXPECT_EQ(theApp.m_pProject->m_strDesFolder, Held("out"));
    // ...and takes what the user types in their place.
    form->m_editDesFolder->ChangeValue("/typed");
    StoreSetupForm(theApp.FindSetupDocument());
    EXPECT_EQ(theApp.m_pProject->m_strDesFolder, "/typed");
}

// The New Project dialog's folder chooser, beside the text the user may type.
TEST_F(FilePickersTest, NewProjectTakesThePickedSiteFolder)
{
    ASSERT_EQ(mkdir((m_temp / "typed").c_str(), 0755), 0);
    const wxString picked = platform::FromPathBytes(m_strFolder);
    // In turn, each starting from the project the one before made.
    const struct
    {
        bool pick;              // in the chooser, else the folder offered stays
        const char* typedAfter; // typed in its place, if anything
        wxString folder;
    } cases[] = {
        {true, nullptr, picked},
        {false, nullptr, picked},
        {true, "typed", platform::FromPathBytes(m_temp / "typed")},
    };
    int run = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(++run);
        SaveDialogAnswers saves({platform::FromPathBytes(m_temp / std::to_string(run)) + ".phf"});
        MessageBoxRecorder boxes;
        bool chosen = false;
        wxString shown;
        WhenShown<CDlgNewProject> driver([&](CDlgNewProject* dlg) {
            dlg->m_editTitle->SetValue("Picked");
            if (row.pick) {
                PickInChooser pick(m_temp.Path(), "caf\xe9", PickInChooser::Folder);
                Click(dlg->m_editFolder->GetPickerCtrl());
                chosen = pick.Picked();
            }
            shown = dlg->m_editFolder->GetTextCtrl()->GetValue();
            if (row.typedAfter)
                dlg->m_editFolder->GetTextCtrl()->SetValue(m_temp / row.typedAfter);
            Click(dlg->FindWindow(wxID_OK));
            // A folder it refuses keeps the dialog up.
            if (dlg->IsModal())
                Click(dlg->FindWindow(wxID_CANCEL));
        });
        Command(ide::ID_NEW_PROJECT);
        ASSERT_TRUE(driver.Ran());
        EXPECT_EQ(chosen, row.pick);
        EXPECT_TRUE(boxes.m_texts.empty()) << boxes.m_texts[0];
        // Shown as far as a window can show it.
        EXPECT_EQ(shown, platform::DisplayText(picked));
        EXPECT_EQ(theApp.m_pProject->m_strFolder, row.folder);
    }
}

// The save dialog behind Save As and the exit's question.
TEST_F(FilePickersTest, TheSaveDialogTakesTheNameInThePickedFolder)
{
    platform::SaveFileHandler previousSave = platform::SetSaveFileHandler({});
    platform::MessageBoxHandler previousBox = platform::SetMessageBoxHandler({});
    platform::InstallGuiDialogs();
    PickInChooser pick(m_strFolder, "saved.phf", PickInChooser::Save);
    platform::SaveFileRequest request;
    request.defaultExtension = "phf";
    request.defaultFileName = "saved";
    request.filter = "Project files (*.phf)|*.phf";
    wxString path;
    const bool chosen = platform::AskSaveFileName(request, path);
    platform::SetSaveFileHandler(previousSave);
    platform::SetMessageBoxHandler(previousBox);
    ASSERT_TRUE(pick.Picked());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(path, Held("saved.phf"));
}

} // namespace
