// The main frame under Xvfb: its first layout, the View commands of the
// panes, the bars and layout kept in the profile, and the end of a test run
// with the frame.
#include <cstdint>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/artprov.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "IdeSession.h"
#include "KorvaneTestApp.h"
#include "ide/CommandIds.h"
#include "ide/MainFrame.h"
#include "project/ControlIExplore.h"

using namespace ide;

namespace {

// Sends a command to the frame as its menu or toolbar does.
bool SendCommand(wxWindow* frame, int id)
{
    // The event is built the way a menu or toolbar click would deliver it. ProcessWindowEvent
    // returns true only if some handler took the event, so tests can use the result to check that
    // the frame handles the command id.
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    return frame->ProcessWindowEvent(event);
}

TEST(MainFrame, FirstStartShowsBarsAndPanesAsTheResourcesGiveThem)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    // The test goes on only once the frame is on screen, because the screen rectangles compared at
    // the end are only meaningful after the frame has been laid out and shown.
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<wxString> menus;
    // The labels are collected in menu order, so the comparison checks the order of the menus as
    // well as their mnemonics.
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        menus.push_back(bar->GetMenuLabel(i));
    EXPECT_EQ(menus, (std::vector<wxString>{"&File", "&Edit", "&View", "&Project", "&Help"}));
    // Prompts are the strings of the commands.
    EXPECT_EQ(bar->GetHelpString(ID_NEW_PROJECT), "Create a new project");
    EXPECT_EQ(bar->GetHelpString(ID_BUILD_PROJECT), "Build project into executable file");
    EXPECT_EQ(bar->GetHelpString(ID_SAVE_PROJECT_AS), "");
    // The label keeps the accelerator after the tab character, so this also checks that Ctrl+S is
    // bound to Save.
    EXPECT_EQ(bar->GetLabel(ID_SAVE_PROJECT), "&Save\tCtrl+S");

    wxToolBar* tools = frame->m_pToolBar;
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetName(), "Standard");
    // Each entry is the expected item at that toolbar position. Where wxID_SEPARATOR appears, the
    // item there is checked by kind rather than by id.
    const int expected[] = {ID_NEW_PROJECT,      ID_OPEN_PROJECT,  ID_SAVE_PROJECT,  wxID_SEPARATOR,
                            ID_EDIT_CUT,         ID_EDIT_COPY,     ID_EDIT_PASTE,    wxID_SEPARATOR,
                            ID_EDIT_UNDO,        ID_EDIT_REDO,     wxID_SEPARATOR,   ID_TEST_PROJECT,
                            ID_PROJECT_STOP,     wxID_SEPARATOR,   ID_BUILD_PROJECT, wxID_SEPARATOR,
                            ID_PROJECT_PROPERTY, ID_CHECK_PHP_INI, wxID_SEPARATOR,   ID_APP_ABOUT};
    // The count is asserted first, so GetToolByPos below is never asked for a position past the
    // end and its result can be dereferenced.
    ASSERT_EQ(tools->GetToolsCount(), WXSIZEOF(expected));
    for (size_t i = 0; i < WXSIZEOF(expected); ++i) {
        const wxToolBarToolBase* tool = tools->GetToolByPos(static_cast<int>(i));
        if (expected[i] == wxID_SEPARATOR)
            EXPECT_TRUE(tool->IsSeparator()) << i;
        else
            EXPECT_EQ(tool->GetId(), expected[i]) << i;
    }
    EXPECT_EQ(tools->GetToolShortHelp(ID_NEW_PROJECT), "New");
    EXPECT_EQ(tools->GetToolShortHelp(ID_TEST_PROJECT), "Test to run");

    ASSERT_NE(frame->m_wndStatusBar, nullptr);
    EXPECT_EQ(frame->m_wndStatusBar->GetFieldsCount(), 1);

    // Project Folder above Project Files, both at the left.
    wxAuiPaneInfo& folder = frame->GetPane(IDR_PANE_PROJECT_FOLDER);
    wxAuiPaneInfo& files = frame->GetPane(IDR_PANE_PROJECT_FILES);
    ASSERT_TRUE(folder.IsOk() && files.IsOk());
    EXPECT_EQ(folder.caption, "Project Folder");
    EXPECT_EQ(files.caption, "Files");
    EXPECT_EQ(folder.dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_EQ(files.dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_TRUE(folder.IsShown() && files.IsShown());
    const wxRect folderRect = folder.window->GetScreenRect();
    const wxRect filesRect = files.window->GetScreenRect();
    // Screen y grows downward. If the folder pane's bottom is 300 and the files pane's top is 305,
    // the folder pane is stacked above the files pane, as the test requires.
    EXPECT_LT(folderRect.GetBottom(), filesRect.GetTop());
    // Both panes are compared against the tab client area: the folder pane must end to the left of
    // where the tab client begins.
    EXPECT_LT(folderRect.GetRight(), frame->GetTabClient()->GetScreenRect().GetLeft());
}

TEST(MainFrame, ViewCommandsShowHiddenPanesWithTheFocus)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));

    for (int pane : {IDR_PANE_PROJECT_FOLDER, IDR_PANE_PROJECT_FILES}) {
        SCOPED_TRACE(pane);
        // The pane's window pointer is kept before hiding, so the test can later prove that the
        // same window is shown again rather than a new one.
        wxWindow* window = frame->GetPane(pane).window;
        frame->GetPane(pane).Hide();
        // Hide only changes the pane info. Update applies that change to the real windows, and
        // without it the check below would still see the window shown.
        frame->m_paneManager.Update();
        EXPECT_FALSE(window->IsShown());

        // The pane's resource id also serves as its View command id.
        EXPECT_TRUE(SendCommand(frame, pane));
        EXPECT_TRUE(frame->GetPane(pane).IsShown());
        EXPECT_EQ(frame->GetPane(pane).window, window);
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
        wxWindow* focus = wxWindow::FindFocus();
        // Focus may land on a control inside the pane window, so focus on any descendant of the
        // pane also counts.
        EXPECT_TRUE(focus == window || (focus && window->IsDescendant(focus)));
    }
}

TEST(MainFrame, NextAndPreviousPaneMoveTheFocusAroundThePanes)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    wxWindow* folder = frame->GetPane(IDR_PANE_PROJECT_FOLDER).window;
    wxWindow* files = frame->GetPane(IDR_PANE_PROJECT_FILES).window;
    auto focusIn = [](wxWindow* window) {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == window || window->IsDescendant(focus));
    };

    // Focus is first put on the folder pane so that the next and previous commands start from a
    // known pane. With two panes, next moves to the files pane and previous moves back.
    SendCommand(frame, IDR_PANE_PROJECT_FOLDER);
    ASSERT_TRUE(PumpUntil([&] { return focusIn(folder); }));
    SendCommand(frame, ID_NEXT_PANE);
    EXPECT_TRUE(PumpUntil([&] { return focusIn(files); }));
    SendCommand(frame, ID_PREV_PANE);
    EXPECT_TRUE(PumpUntil([&] { return focusIn(folder); }));
}

TEST(MainFrame, TitleNamesTheActiveDocument)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    // The project property document is open after the start-up.
    ASSERT_NE(frame->GetActiveChild(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return frame->GetTitle() == "Korvane - Project property"; }))
        << frame->GetTitle();

    // Passing true forces the close, so the child cannot veto it.
    frame->GetActiveChild()->Close(true);
    EXPECT_TRUE(PumpUntil([&] { return frame->GetTitle() == "Korvane"; })) << frame->GetTitle();
}

TEST(MainFrame, RecentFilesStandBetweenTheSeparatorsOfTheFileMenu)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    auto labels = [&] {
        // Before the items are read, a menu-open event is sent for the File menu. This way, any
        // refresh the frame does when the menu opens has already run. The temporary event lives
        // until the end of the full expression.
        frame->ProcessWindowEvent(*std::make_unique<wxMenuEvent>(wxEVT_MENU_OPEN, 0, file));
        std::vector<wxString> texts;
        for (const wxMenuItem* item : file->GetMenuItems())
            texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().BeforeFirst('\t'));
        return texts;
    };
    const std::vector<wxString> head = {"&New", "&Open...", "&Save", "Save &As...", "-"};
    std::vector<wxString> expected = head;
    // With no recent files, the menu holds a single "Recent File" placeholder, and the first
    // recent-file command id stays disabled.
    expected.insert(expected.end(), {"Recent File", "-", "E&xit"});
    EXPECT_EQ(labels(), expected);
    EXPECT_FALSE(file->IsEnabled(ID_FILE_MRU_FILE1));

    TestApp().AddToRecentFileList("/site/older.phf");
    TestApp().AddToRecentFileList("/a/rather/long/folder/name/of/projects/newest.phf");
    expected = head;
    // The most recently added file becomes entry &1. The long path is shortened with "..." in its
    // middle, while the short path is shown whole.
    expected.insert(expected.end(), {"&1 /a/.../of/projects/newest.phf", "&2 /site/older.phf", "-", "E&xit"});
    EXPECT_EQ(labels(), expected);
    EXPECT_TRUE(file->IsEnabled(ID_FILE_MRU_FILE1));
    // The second entry uses the command id right after ID_FILE_MRU_FILE1.
    EXPECT_NE(file->FindItem(ID_FILE_MRU_FILE1 + 1), nullptr);
}

TEST(MainFrame, TheFileMenuHoldsNewRecentProjectsBeforeItOpens)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    const char* const paths[] = {"/w/a.phf", "/w/b.phf", "/w/c.phf", "/w/d.phf"};
    for (const char* path : paths)
        TestApp().AddToRecentFileList(path);

    // GTK sizes a menu before the open event arrives: the entries must be
    // in it already, with Exit last.
    std::vector<wxString> texts;
    // Unlike the previous test, no menu-open event is sent here. The items must already be present
    // when they are read.
    for (const wxMenuItem* item : file->GetMenuItems())
        texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().BeforeFirst('\t'));
    const std::vector<wxString> expected = {"&New",        "&Open...",    "&Save",       "Save &As...",
                                            "-",           "&1 /w/d.phf", "&2 /w/c.phf", "&3 /w/b.phf",
                                            "&4 /w/a.phf", "-",           "E&xit"};
    EXPECT_EQ(texts, expected);
}

TEST(MainFrame, PanesShowTheirCaptionsAndIconsAfterARestart)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    // Exit writes the profile. The layout entry is checked so that the second start is known to
    // restore a saved layout rather than build the default one.
    session.Exit();
    ASSERT_TRUE(session.ReadProfile()->HasEntry("/NormalLayout/Layout"));

    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    for (int id : {IDR_PANE_PROJECT_FOLDER, IDR_PANE_PROJECT_FILES}) {
        SCOPED_TRACE(id);
        const wxAuiPaneInfo& pane = frame->GetPane(id);
        ASSERT_TRUE(pane.IsOk());
        // The restored pane must carry a usable icon: the bundle must be set, and it must yield a
        // valid bitmap at the default size.
        EXPECT_TRUE(pane.icon.IsOk());
        EXPECT_TRUE(pane.icon.GetBitmap(wxDefaultSize).IsOk());
        EXPECT_EQ(pane.caption, id == IDR_PANE_PROJECT_FOLDER ? "Project Folder" : "Files");
    }
}

// A toolbar item as GTK draws it, into a picture of its own (so that other
// tests' windows on the same display cannot cover it).
wxImage ToolAsDrawn(wxToolBar* tools, int position)
{
    // The native handle may be the toolbar itself or a bin that wraps it. In the second case, the
    // bin's child is the toolbar.
    GtkWidget* widget = GTK_WIDGET(tools->GetHandle());
    if (!GTK_IS_TOOLBAR(widget))
        widget = gtk_bin_get_child(GTK_BIN(widget));
    GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(widget), position));
    // A position with no item gives an empty image, and the callers assert that the image is
    // valid.
    if (!item)
        return wxImage();
    const int width = gtk_widget_get_allocated_width(item);
    const int height = gtk_widget_get_allocated_height(item);
    // RGB24 stores each pixel in 32 bits with the top byte unused. The surface is painted white
    // first, so any area the item leaves undrawn reads as white.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    gtk_widget_draw(item, cr);
    cairo_destroy(cr);
    // Flushing makes sure all drawing has reached the surface memory before its raw data is read.
    cairo_surface_flush(surface);
    wxImage image(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows can be wider than width times 4 bytes, so each row is located by the stride.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The pixel is read as one native 32-bit word with red in bits 16 to 23, green in bits
            // 8 to 15 and blue in bits 0 to 7. For example, 0x0020C040 gives red 32, green 192 and
            // blue 64.
            const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

// Pixels whose green stands clearly above their red and blue.
int GreenPixels(const wxImage& image)
{
    int count = 0;
    const unsigned char* rgb = image.GetData();
    for (int i = 0, n = image.GetWidth() * image.GetHeight(); i < n; ++i, rgb += 3)
        count += rgb[1] > rgb[0] + 50 && rgb[1] > rgb[2] + 50;
    return count;
}

TEST(MainFrame, TestProjectLooksEnabledOnlyWhenItIs)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    wxToolBar* tools = frame->m_pToolBar;
    const int position = tools->GetToolPos(ID_TEST_PROJECT);
    ASSERT_NE(position, wxNOT_FOUND);

    // This runs the update-UI handlers now, so the tool's enabled state reflects the current frame
    // state without waiting for idle processing.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(tools->GetToolEnabled(ID_TEST_PROJECT));
    // The predicate is never true, so the event loop runs for the whole bound. This gives GTK time
    // to redraw the tool before it is captured.
    PumpUntil([] { return false; }, 200);
    const wxImage enabled = ToolAsDrawn(tools, position);
    ASSERT_TRUE(enabled.IsOk());
    // A test run disables it.
    frame->m_bTestRunning = true;
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_FALSE(tools->GetToolEnabled(ID_TEST_PROJECT));
    PumpUntil([] { return false; }, 200);
    const wxImage disabled = ToolAsDrawn(tools, position);
    frame->m_bTestRunning = false;
    ASSERT_TRUE(disabled.IsOk());

    // The enabled tool needs at least 20 clearly green pixels. The disabled one may have at most a
    // quarter as many: if the enabled tool has 100, the disabled tool may have at most 25.
    EXPECT_GE(GreenPixels(enabled), 20) << "the enabled image is drawn in colour";
    EXPECT_LE(GreenPixels(disabled) * 4, GreenPixels(enabled)) << "the disabled one is not";
}

TEST(MainFrame, CommandsWithoutEffectAreTaken)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    // These commands change nothing visible, but they must still be handled, so ProcessWindowEvent
    // has to return true for each of them.
    for (int id : {ID_TEST_DOCUMENT, ID_DOCUMENT_STOP})
        EXPECT_TRUE(SendCommand(frame, id));
}

TEST(MainFrame, BarsAndLayoutComeBackAtTheNextStart)
{
    IdeSession session;
    {
        ASSERT_TRUE(session.Start());
        CMainFrame* frame = session.Frame();
        // The command toggles the shown toolbar, here hiding it.
        SendCommand(frame, ID_VIEW_TOOLBAR);
        frame->GetPane(IDR_PANE_PROJECT_FILES).Hide();
        frame->m_paneManager.Update();
        session.Exit();
    }
    auto profile = session.ReadProfile();
    // The toolbar's state is stored under its name, "Standard".
    EXPECT_TRUE(profile->HasEntry("/CommandBars/Standard"));
    EXPECT_TRUE(profile->HasGroup("/NormalLayout"));

    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    EXPECT_FALSE(frame->m_pToolBar->IsShown());
    // The status bar was not touched, so it must come back shown.
    EXPECT_TRUE(frame->m_wndStatusBar->IsShown());
    EXPECT_FALSE(frame->GetPane(IDR_PANE_PROJECT_FILES).IsShown());
    EXPECT_TRUE(frame->GetPane(IDR_PANE_PROJECT_FOLDER).IsShown());
}

TEST(MainFrame, ClosingTheFrameEndsTheTestRun)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    // A stand-in for lumbrex that runs until it is terminated.
    frame->m_strProgramPath = "/bin/sleep";
    // The "60" argument keeps the child alive well past the point where the frame closes.
    ASSERT_TRUE(frame->Start(frame, "60"));
    frame->m_bTestRunning = true;
    ASSERT_NE(frame->m_pControl, nullptr);
    // The process id is read now because the frame and its control no longer exist after the
    // close. An id of 0 means that no process was started.
    const platform::ProcessId child = frame->m_pControl->m_dwProcessId;
    ASSERT_NE(child, 0);

    session.CloseFrame();
    // The child has been waited for, so its process id is gone.
    EXPECT_NE(kill(child, 0), 0);
}

} // namespace
