// The About dialog's texts and link, and the Customize sheet's bar switches,
// which take effect at once.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "DialogDriver.h"
#include "GtkKeys.h"
#include "IdeSession.h"
#include "ide/AboutDlg.h"
#include "ide/CustomizeDlg.h"
#include "ide/MainFrame.h"

namespace {

template <typename T> std::vector<T*> ChildrenOf(wxWindow* parent)
{
    std::vector<T*> found;
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* typed = dynamic_cast<T*>(child))
            found.push_back(typed);
        for (T* inner : ChildrenOf<T>(child))
            found.push_back(inner);
    }
    return found;
}

TEST(AboutDlg, ShowsTheVersionAndLinksTheHomePage)
{
    CAboutDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetTitle(), "About Korvane");
    EXPECT_EQ(dlg.m_strVersionText, "Korvane Version 2, 2, 1, 1");
    auto* version = dynamic_cast<wxStaticText*>(dlg.FindWindow(1004));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetLabel(), dlg.m_strVersionText);
    ASSERT_NE(dlg.m_wndHomePage, nullptr);
    EXPECT_EQ(dlg.m_wndHomePage->GetId(), 1046);
    EXPECT_EQ(dlg.m_wndHomePage->GetURL(), kKorvaneHomePage);
    EXPECT_EQ(dlg.m_wndHomePage->GetLabel(), kKorvaneHomePage);
}

TEST(AboutDlg, EnterClosesTheBoxThroughItsFocusedDefaultOk)
{
    CAboutDlg dlg(nullptr);
    GtkWidget* focus = nullptr;
    wxWindow* ok = dlg.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    WhenShown<CAboutDlg> driver([&](CAboutDlg* shown) {
        // The box's own focus widget: whether the box is the active window
        // of the display is up to whatever else runs there.
        focus = gtk_window_get_focus(GTK_WINDOW(shown->GetHandle()));
        EXPECT_EQ(shown->GetDefaultItem(), ok);
        // Enter as the keyboard sends it to the box's window: the focused
        // control takes it.
        PressKeyIn(shown, GDK_KEY_Return);
        if (!PumpUntil([shown] { return !shown->IsModal(); }, 3000))
            shown->EndModal(wxID_ABORT);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    ASSERT_TRUE(driver.Ran());
    EXPECT_EQ(focus, ok->GetHandle());
}

TEST(CustomizeDlg, BarSwitchesTakeEffectAtOnce)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.Frame();
    CCustomizeDlg dlg(frame);

    std::vector<wxCheckBox*> boxes = ChildrenOf<wxCheckBox>(&dlg);
    ASSERT_EQ(boxes.size(), 2u);
    for (wxCheckBox* box : boxes) {
        SCOPED_TRACE(box->GetLabel());
        wxWindow* bar = box->GetLabel() == "Standard" ? static_cast<wxWindow*>(frame->m_pToolBar)
                                                      : static_cast<wxWindow*>(frame->m_wndStatusBar);
        EXPECT_TRUE(box->GetValue());
        box->SetValue(false);
        wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
        click.SetEventObject(box);
        click.SetInt(0);
        box->ProcessWindowEvent(click);
        EXPECT_FALSE(bar->IsShown());
    }
}

} // namespace
