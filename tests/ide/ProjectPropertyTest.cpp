// The project property document: its frame with the form and the
// excluded-files view, the form's load and store, the two locators, and the
// edit commands of the form.
#include "ProjectWindowsFixture.h"

#include "GtkKeys.h"
#include "IdeSession.h"
#include "PrivateDisplay.h"

#include "korvane_ids.h"

#include "ide/CommandIds.h"
#include "ide/FileListView.h"
#include "ide/KorvaneApp.h"
#include "ide/MainFrame.h"
#include "ide/ResImages.h"
#include "ide/SetupDoc.h"
#include "ide/SetupFrame.h"
#include "ide/SetupView.h"
#include "platform/Process.h"
#include "project/PhpProject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/ffile.h>
#include <wx/listctrl.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

namespace {

class ProjectPropertyTest : public ProjectWindowsTest
{
protected:
    CSetupView* Form(wxDocument* doc) const
    {
        for (wxView* view : doc->GetViewsVector())
            if (auto* form = dynamic_cast<CSetupView*>(view))
                return form;
        return nullptr;
    }
    static std::vector<wxString> StartPages(CSetupView* form)
    {
        std::vector<wxString> pages;
        for (unsigned i = 0; i < form->m_comboStartPage->GetCount(); ++i)
            pages.push_back(form->m_comboStartPage->GetString(i));
        std::sort(pages.begin(), pages.end());
        return pages;
    }
    bool Enabled(CSetupView* form, int id)
    {
        wxUpdateUIEvent event(id);
        form->ProcessEvent(event);
        return event.GetEnabled();
    }
};

TEST_F(ProjectPropertyTest, TheFrameHoldsTheFormAboveTheExcludedFilesUnderAFixedCaption)
{
    m_pProject->m_strFilePath = m_temp / "demo.phf";
    wxDocument* doc = OpenPropertyDocument();
    ASSERT_NE(doc, nullptr);
    CSetupView* form = Form(doc);
    ASSERT_NE(form, nullptr);
    auto* frame = dynamic_cast<CSetupFrame*>(form->GetFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->m_pFileListView, nullptr);
    EXPECT_EQ(doc->GetViewsVector().size(), 2u);
    EXPECT_EQ(frame->m_wndSplitter->GetWindow1(), form->GetViewWindow());
    EXPECT_EQ(frame->m_wndSplitter->GetWindow2(), frame->m_pFileListView->GetViewWindow());
    EXPECT_EQ(frame->GetTitle(), "Project property");
    EXPECT_EQ(frame->m_strTabText, "Project property");
    // A save request reaching the document asks for no file name and
    // writes nothing.
    EXPECT_TRUE(doc->Save());
    EXPECT_TRUE(doc->GetFilename().empty());
    // Another path for the document leaves the caption as it is.
    doc->SetFilename(m_pProject->m_strFilePath, true);
    frame->UpdateTitleText(false);
    EXPECT_EQ(frame->GetTitle(), "Project property");
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ProjectPropertyTest, TheTabShowsThePropertyIcon)
{
    wxDocument* doc = OpenPropertyDocument();
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CSetupFrame*>(Form(doc)->GetFrame());
    ASSERT_NE(frame, nullptr);
    wxAuiMDIClientWindow* tabs = m_pFrame->GetTabClient();
    const int page = tabs->GetPageIndex(frame);
    ASSERT_NE(page, wxNOT_FOUND);
    const wxBitmap shown = tabs->GetPageBitmap(page);
    ASSERT_TRUE(shown.IsOk());
    // Icon 140, as the resources hold it.
    const wxImage expected = LoadResIcons(IDI_PROJECT_PROPERTY).GetIcon(wxSize(16, 16)).ConvertToImage();
    const wxImage image = shown.ConvertToImage();
    ASSERT_EQ(image.GetSize(), expected.GetSize());
    EXPECT_EQ(memcmp(image.GetData(), expected.GetData(), 16 * 16 * 3), 0);
}

// Set in the copy of the test program that runs a test on a display of its own.
constexpr const char* kOwnDisplayVariable = "KORV_TEST_OWN_DISPLAY";

// Runs the current test again, by itself, in a copy of this program on a
// display of its own (no window manager). For tests that drive the display's
// pointer: on the display the other tests share, a press may land on another
// test's window, and theirs on ours. True when the copy passed.
bool PassesOnOwnDisplay()
{
    privatedisplay::PrivateDisplay display(1280, 1024, false);
    if (!display.IsReady())
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> environment = platform::CurrentEnvironment();
    platform::SetEnvironmentValue(environment, kOwnDisplayVariable, "1");
    platform::SpawnOptions options;
    options.environment = environment;
    platform::ProcessHandle copy = platform::SpawnProcess(
        {"/proc/self/exe", wxString::Format("--gtest_filter=%s.%s", test->test_suite_name(), test->name())},
        options);
    if (!copy.IsValid())
        return false;
    if (copy.Wait(120000) != platform::WaitResult::Ended) {
        copy.Terminate();
        copy.Wait(-1);
        return false;
    }
    return WIFEXITED(copy.ExitStatus()) && WEXITSTATUS(copy.ExitStatus()) == 0;
}

// The excluded-files list's header: the list's child window along its top
// edge, above the rows.
wxWindow* HeaderOf(wxListCtrl* list)
{
    wxWindow* header = nullptr;
    for (wxWindow* child : list->GetChildren()) {
        if (child->GetPosition().y <= 1 && (!header || child->GetSize().y < header->GetSize().y))
            header = child;
    }
    return header && header->GetSize().y < list->GetSize().y ? header : nullptr;
}

// A drag of the divider at the right end of a column by the pointer of the
// display (xdotool), from edge to `to` in steps and released there at once,
// as a hand does it; the event loop runs all the while, and onStep with it.
// False when the drag could not be made.
bool DragColumnEdge(wxWindow* header, int edge, int to, const std::function<void()>& onStep)
{
    const wxPoint from = header->ClientToScreen(wxPoint(edge - 1, header->GetClientSize().y / 2));
    std::vector<wxString> argv = {
        "xdotool",   "mousemove", "--sync", wxString::Format("%d", from.x), wxString::Format("%d", from.y),
        "mousedown", "1"};
    for (int x = edge - 11; x > to; x -= 10)
        argv.insert(argv.end(), {"mousemove", wxString::Format("%d", header->ClientToScreen(wxPoint(x, 0)).x),
                                 wxString::Format("%d", from.y), "sleep", "0.02"});
    // The last step and the release come together, with no pause between.
    argv.insert(argv.end(), {"mousemove", wxString::Format("%d", header->ClientToScreen(wxPoint(to, 0)).x),
                             wxString::Format("%d", from.y), "mouseup", "1"});
    int error = 0;
    platform::ProcessHandle xdotool = platform::SpawnProcess(argv, {}, &error);
    if (!xdotool.IsValid())
        return false;
    const bool ended = PumpUntil(
        [&] {
            onStep();
            return xdotool.HasEnded();
        },
        10000);
    if (!ended)
        xdotool.Terminate();
    // What the release leaves behind runs as the loop idles.
    PumpUntil(
        [&] {
            onStep();
            return false;
        },
        300);
    return ended && xdotool.ExitStatus() == 0;
}

TEST_F(ProjectPropertyTest, ExcludedFilesHeaderIsBoldAndKeepsColumnsAtLeast200Wide)
{
    if (!getenv(kOwnDisplayVariable)) {
        EXPECT_TRUE(PassesOnOwnDisplay()) << "the drag on a display of its own failed (its output is above)";
        return;
    }
    wxDocument* doc = OpenPropertyDocument();
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CSetupFrame*>(Form(doc)->GetFrame());
    ASSERT_NE(frame, nullptr);
    wxListCtrl* list = frame->m_pFileListView->m_pList;
    wxWindow* header = HeaderOf(list);
    ASSERT_NE(header, nullptr);
    PumpUntil([&] { return header->IsShownOnScreen() && header->GetScreenRect().GetWidth() > 500; });
    EXPECT_EQ(header->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);

    // Dragged and released well past the minimum, the column stops at it,
    // while dragged and once released, and keeps it through a refill.
    ASSERT_EQ(list->GetColumnWidth(1), 280);
    const int edge = list->GetColumnWidth(0) + list->GetColumnWidth(1);
    int narrowest = 280;
    ASSERT_TRUE(DragColumnEdge(header, edge, edge - 260,
                               [&] { narrowest = std::min(narrowest, list->GetColumnWidth(1)); }));
    EXPECT_EQ(narrowest, 200) << "the column is never narrower, also while dragged";
    EXPECT_EQ(list->GetColumnWidth(1), 200);
    frame->m_pFileListView->RefillExcludedFiles();
    Pump();
    EXPECT_EQ(list->GetColumnWidth(1), 200);
}

TEST_F(ProjectPropertyTest, TheFormShowsTheProjectAndTheSiteFolderOwnFiles)
{
    MakeFile("index.php");
    MakeFile("about.html");
    MakeFile("img/logo.gif");
    m_pProject->m_strDefault = "index.php";
    m_pProject->m_bUseIEFrame = true;
    m_pProject->m_strDesFolder = "/out";
    m_pProject->m_strExeFileName = "demo";
    m_pProject->m_strVersion = "2, 3, 4, 5";
    m_pProject->m_strSplashImage = "/pics/splash.jpg";
    wxDocument* doc = OpenPropertyDocument();
    ASSERT_NE(doc, nullptr);
    CSetupView* form = Form(doc);
    EXPECT_EQ(StartPages(form), (std::vector<wxString>{"/about.html", "/index.php"}));
    EXPECT_EQ(form->m_comboStartPage->GetValue(), "/index.php");
    EXPECT_TRUE(form->m_checkUseIEFrame->GetValue());
    EXPECT_EQ(form->m_editDesFolder->GetValue(), "/out");
    EXPECT_EQ(form->m_editExeFileName->GetValue(), "demo");
    EXPECT_EQ(form->m_editVersion->GetValue(), "2, 3, 4, 5");
    EXPECT_EQ(form->m_editProductName->GetValue(), "Please input your product name");
    EXPECT_EQ(form->m_editSplashImage->GetValue(), "/pics/splash.jpg");
}

// A click of the display's pointer (xdotool) at a point on the screen; the
// event loop runs until it has been handled. False when it could not be made.
bool ClickAt(const wxPoint& at)
{
    int error = 0;
    platform::ProcessHandle xdotool =
        platform::SpawnProcess({"xdotool", "mousemove", "--sync", wxString::Format("%d", at.x),
                                wxString::Format("%d", at.y), "click", "1"},
                               {}, &error);
    if (!xdotool.IsValid())
        return false;
    const bool ended = PumpUntil([&] { return xdotool.HasEnded(); }, 10000);
    if (!ended)
        xdotool.Terminate();
    PumpUntil([] { return false; }, 200);
    return ended && xdotool.ExitStatus() == 0;
}

// A site with thousands of files in its top folder: the box lists every one,
// opens at a click on its button, and the page clicked in its list becomes
// the start page.
TEST_F(ProjectPropertyTest, AStartPageIsPickedFromTheListOfAThousandsOfFilesSite)
{
    if (!getenv(kOwnDisplayVariable)) {
        EXPECT_TRUE(PassesOnOwnDisplay()) << "the test on a display of its own failed (its output is above)";
        return;
    }
    std::vector<wxString> expected;
    for (int i = 0; i < 3000; ++i) {
        const wxString name = wxString::Format("page%04d.php", i);
        MakeFile(name);
        expected.push_back("/" + name);
    }
    MakeFile("folder/inner.php");
    m_pProject->m_strDefault = "page0000.php";
    wxDocument* doc = OpenPropertyDocument();
    ASSERT_NE(doc, nullptr);
    CSetupView* form = Form(doc);
    EXPECT_EQ(StartPages(form), expected);
    wxOwnerDrawnComboBox* box = form->m_comboStartPage;
    PumpUntil([&] { return box->IsShownOnScreen() && box->GetScreenRect().GetWidth() > 100; });

    const wxRect button = box->GetButton() ? box->GetButton()->GetScreenRect() : box->GetScreenRect();
    ASSERT_TRUE(ClickAt(wxPoint(button.GetRight() - 4, button.GetTop() + button.GetHeight() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return box->IsPopupShown(); }, 5000)) << "the list did not open";
    auto* list = dynamic_cast<wxVListBox*>(box->GetPopupControl()->GetControl());
    ASSERT_NE(list, nullptr);
    const size_t row = list->GetVisibleRowsBegin() + 2;
    const wxString picked = box->GetString(static_cast<unsigned>(row));
    const wxRect rect = list->GetItemRect(row);
    ASSERT_TRUE(
        ClickAt(list->ClientToScreen(wxPoint(rect.GetLeft() + 10, rect.GetTop() + rect.GetHeight() / 2))));
    PumpUntil([&] { return !box->IsPopupShown(); }, 5000);
    EXPECT_FALSE(box->IsPopupShown());
    EXPECT_EQ(box->GetValue(), picked);
    StoreSetupForm(doc);
    EXPECT_EQ(m_pProject->m_strDefault, picked.Mid(1));
}

TEST_F(ProjectPropertyTest, StoreTakesTheTextsAsTypedAndStripsLeadingSlashes)
{
    wxDocument* doc = OpenPropertyDocument();
    CSetupView* form = Form(doc);
    struct Case
    {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {{"//index.php", "index.php"},
                          {"main.php", "main.php"},
                          {"", ""},
                          {"/a/b.php", "a/b.php"},
                          {"///", ""}};
    for (const Case& c : cases) {
        form->m_comboStartPage->SetValue(c.typed);
        StoreSetupForm(doc);
        EXPECT_EQ(m_pProject->m_strDefault, c.stored) << c.typed;
    }
    form->m_editCompanyName->ChangeValue("  ACME & Co  ");
    form->m_editVersion->ChangeValue("1,2");
    form->m_checkUseIEFrame->SetValue(true);
    StoreSetupForm(doc);
    EXPECT_EQ(m_pProject->m_strCompanyName, "  ACME & Co  ");
    EXPECT_EQ(m_pProject->m_strVersion, "1,2");
    EXPECT_TRUE(m_pProject->m_bUseIEFrame);
}

TEST_F(ProjectPropertyTest, LoadingAnotherProjectKeepsNoneOfTheOldValues)
{
    MakeFile("index.php");
    wxDocument* doc = OpenPropertyDocument();
    CSetupView* form = Form(doc);
    form->m_editCopyright->ChangeValue("edited, not stored");

    TempFolder other;
    wxFFile(other / "start.php", "w").Write(wxString("x"));
    wxFFile(other / "more.php", "w").Write(wxString("x"));
    m_pProject->m_strFolder = other.Path();
    m_pProject->m_strVersion = " 1, 0, 0, 1";
    m_pProject->m_strIcon = other / "missing.ico";
    m_pProject->m_strCopyright = "(c) other";
    LoadSetupForm(doc, m_pProject->m_strFolder);
    LoadSetupForm(doc, m_pProject->m_strFolder);
    EXPECT_EQ(StartPages(form), (std::vector<wxString>{"/more.php", "/start.php"}));
    EXPECT_EQ(form->m_editVersion->GetValue(), " 1, 0, 0, 1");
    EXPECT_EQ(form->m_editCopyright->GetValue(), "(c) other");
    EXPECT_EQ(form->m_strIconPath, other / "missing.ico");
    // An icon file that cannot be read keeps its path.
    StoreSetupForm(doc);
    EXPECT_EQ(m_pProject->m_strIcon, other / "missing.ico");
}

TEST_F(ProjectPropertyTest, ClosingTheDocumentStoresTheFormWithoutSaving)
{
    m_pProject->m_strFilePath = m_temp / "never-written.phf";
    // The user closes the frame; the document manager closes everything at
    // exit.
    const std::function<void(wxDocument*)> closers[] = {
        [](wxDocument* doc) { doc->GetFirstView()->GetFrame()->Close(true); },
        [this](wxDocument*) { m_pDocManager->CloseDocuments(true); },
    };
    int round = 0;
    for (const auto& close : closers) {
        SCOPED_TRACE(round);
        wxDocument* doc = OpenPropertyDocument();
        ASSERT_NE(doc, nullptr);
        const wxString name = wxString::Format("Closing keeps me %d", ++round);
        Form(doc)->m_editProductName->ChangeValue(name);
        close(doc);
        Pump();
        m_pFrame->SendSizeEvent();
        Pump();
        EXPECT_EQ(m_pProject->m_strProductName, name);
        EXPECT_TRUE(m_pDocManager->GetDocumentsVector().empty());
    }
    EXPECT_FALSE(wxFileExists(m_pProject->m_strFilePath));
    // Without a property document the locators do nothing.
    RefreshExcludedFilesView();
}

TEST_F(ProjectPropertyTest, EditCommandsWorkOnlyInTheFormsEdits)
{
    // The keyboard focus is the display's: on the one the other tests share,
    // their windows take it now and then.
    if (!getenv(kOwnDisplayVariable)) {
        EXPECT_TRUE(PassesOnOwnDisplay()) << "the test on a display of its own failed (its output is above)";
        return;
    }
    wxDocument* doc = OpenPropertyDocument();
    CSetupView* form = Form(doc);
    form->m_editExeFileName->ChangeValue("program");
    form->m_editExeFileName->SetFocus();
    form->m_editExeFileName->SetSelection(0, 3);
    Pump();
    if (wxWindow::FindFocus() != form->m_editExeFileName)
        GTEST_SKIP() << "the test display gives no keyboard focus";
    const bool copyEnabled = Enabled(form, ide::ID_EDIT_COPY);
    const bool cutEnabled = Enabled(form, ide::ID_EDIT_CUT);
    wxCommandEvent cut(wxEVT_MENU, ide::ID_EDIT_CUT);
    form->ProcessEvent(cut);
    const wxString afterCut = form->m_editExeFileName->GetValue();
    const bool copyEnabledAfterCut = Enabled(form, ide::ID_EDIT_COPY);
    // The display is shared with other tests' windows: what was read above
    // means something only if the edit kept the focus all the while.
    if (wxWindow::FindFocus() != form->m_editExeFileName)
        GTEST_SKIP() << "another window took the keyboard focus";
    EXPECT_TRUE(copyEnabled);
    EXPECT_TRUE(cutEnabled);
    EXPECT_EQ(afterCut, "gram");
    EXPECT_FALSE(copyEnabledAfterCut);

    form->m_comboStartPage->SetFocus();
    Pump();
    for (int id : {ide::ID_EDIT_COPY, ide::ID_EDIT_CUT, ide::ID_EDIT_PASTE, ide::ID_EDIT_UNDO})
        EXPECT_FALSE(Enabled(form, id)) << id;
}

// The property form of an IDE session, for keys typed into its version
// edit.
class ProjectPropertyForm : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Start());
        form = SetupFormOf(theApp.FindSetupDocument());
        ASSERT_NE(form, nullptr);
        edit = form->m_editVersion;
    }
    void TearDown() override { session.Exit(); }

    IdeSession session;
    CSetupView* form = nullptr;
    wxTextCtrl* edit = nullptr;
};

// Keys typed into the version edit: what leaves the mask "90,90,90,90"
// (a third digit in a group, a fifth group) does not go in.
TEST_F(ProjectPropertyForm, TheVersionEditTakesOnlyWhatItsMaskAllows)
{
    const struct
    {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"1234,,,,999", "12,,,99"},
        {"1,2,3,4", "1,2,3,4"},
        {" 2, 0,10, 7", " 2, 0,10, 7"},
        {"1.0.0.1", "10"},
    };
    for (const auto& c : cases) {
        edit->SetFocus();
        edit->SelectAll();
        TypeIn(session.Frame(), c.typed);
        EXPECT_EQ(edit->GetValue(), c.shown) << c.typed;
    }
    form->StoreToProject();
    EXPECT_EQ(theApp.m_pProject->m_strVersion, "10");
}

// A version that the project file gives in another form (or longer than the
// mask) is shown whole, and keys edit it until it fits the mask; from then
// on the mask holds again.
TEST_F(ProjectPropertyForm, AVersionOutsideTheMaskIsEditedIntoIt)
{
    theApp.m_pProject->m_strVersion = "100, 200, 300, 400";
    form->LoadFromProject(theApp.m_pProject->m_strFolder);
    EXPECT_EQ(edit->GetValue(), "100, 200, 300, 400");

    theApp.m_pProject->m_strVersion = "1.0.0.1";
    form->LoadFromProject(theApp.m_pProject->m_strFolder);
    edit->SetFocus();
    edit->SetInsertionPoint(1);
    const struct
    {
        guint key;
        const char* shown;
    } steps[] = {
        {GDK_KEY_Delete, "10.0.1"},    {GDK_KEY_comma, "1,0.0.1"}, {GDK_KEY_Right, "1,0.0.1"},
        {GDK_KEY_Delete, "1,00.1"},    {GDK_KEY_comma, "1,0,0.1"}, {GDK_KEY_Right, "1,0,0.1"},
        {GDK_KEY_BackSpace, "1,0,.1"}, {GDK_KEY_0, "1,0,0.1"},     {GDK_KEY_Delete, "1,0,01"},
        {GDK_KEY_comma, "1,0,0,1"},    {GDK_KEY_End, "1,0,0,1"},   {GDK_KEY_2, "1,0,0,12"},
        {GDK_KEY_3, "1,0,0,12"}, // a third digit in the group: the mask holds again
    };
    for (const auto& step : steps) {
        PressKeyIn(session.Frame(), step.key);
        EXPECT_EQ(edit->GetValue(), step.shown) << gdk_keyval_name(step.key);
    }
    form->StoreToProject();
    EXPECT_EQ(theApp.m_pProject->m_strVersion, "1,0,0,12");
}

} // namespace
