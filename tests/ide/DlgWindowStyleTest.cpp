// The main window style dialog, run modally on the test display: its enable
// rules, and what OK and Cancel leave in the project.
#include "ide/DlgWindowStyle.h"

#include "platform/Dialogs.h"
#include "project/PhpProject.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace {

using Dlg = CDlgWindowStyle;

// Runs the dialog modally; the actions run inside the modal loop. A run
// whose actions left the dialog open is ended with wxID_ABORT.
int RunModal(Dlg& dlg, std::function<void()> actions)
{
    // CallAfter queues the lambda, so it runs only once ShowModal has entered its event loop. If
    // the actions pressed a button that ended the dialog, IsModal is false and no abort is sent.
    dlg.CallAfter([&dlg, actions] {
        actions();
        if (dlg.IsModal())
            dlg.EndModal(wxID_ABORT);
    });
    // Gives back the code passed to EndModal: the pressed button's id when the actions closed the
    // dialog, otherwise wxID_ABORT.
    return dlg.ShowModal();
}

// Ticks or clears a check box as a click does.
void Click(Dlg& dlg, int id, bool checked)
{
    // SetValue sends no event, so the check box event is built by hand. SetInt carries the new
    // state the way a real click's event does.
    static_cast<wxCheckBox*>(dlg.FindWindow(id))->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetInt(checked);
    event.SetEventObject(dlg.FindWindow(id));
    // ProcessEvent runs the handler at once, so the enable rules have been applied before Click
    // returns and the next expectation sees them.
    dlg.GetEventHandler()->ProcessEvent(event);
}

// Sends a button event with this id to the dialog's handler. Whether the dialog closes is up to
// that handler; OK can refuse and keep the dialog open.
void Press(Dlg& dlg, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(dlg.FindWindow(id));
    dlg.GetEventHandler()->ProcessEvent(event);
}

void Type(Dlg& dlg, int id, const wxString& text)
{
    // ChangeValue sets the text without raising a text-changed event.
    static_cast<wxTextCtrl*>(dlg.FindWindow(id))->ChangeValue(text);
}

bool Enabled(Dlg& dlg, int id)
{
    // IsThisEnabled reads the control's own enabled flag and ignores the state of its parent.
    return dlg.FindWindow(id)->IsThisEnabled();
}

// The spin buttons are not listed here, because every test expects them to stay enabled.
const int kSizeControls[] = {Dlg::IDC_CX_LABEL, Dlg::IDC_CY_LABEL, Dlg::IDC_CX, Dlg::IDC_CY};
const int kOtherChecks[] = {Dlg::IDC_CAPTURE, Dlg::IDC_STATUS, Dlg::IDC_MAX_BOX, Dlg::IDC_MIN_BOX,
                            Dlg::IDC_RESIZE};

// Each test swaps in its own message box handler, so a box is counted and answered instead of
// blocking the modal loop.
class DlgWindowStyleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = platform::SetMessageBoxHandler([this](const wxString&, const wxString&, long style) {
            ++m_messages;
            m_lastStyle = style;
            // Every box is answered OK. The style is kept so a test can check the box's icon.
            return wxOK;
        });
    }
    void TearDown() override { platform::SetMessageBoxHandler(m_previous); }

    CPhpProject m_project;
    int m_messages = 0;
    long m_lastStyle = 0;
    platform::MessageBoxHandler m_previous;
};

TEST_F(DlgWindowStyleTest, OpensWithTheEnableRulesOfTheProjectsValues)
{
    struct Case
    {
        bool fullScreen;
        bool autoSize;
        bool autoSizeBoxEnabled;
        bool sizeEnabled;
        bool otherChecksEnabled;
    };
    // Each row is one combination of full screen and auto size, followed by the enable states
    // expected for that combination.
    const Case cases[] = {
        // The auto-size rule runs last: full screen without auto size leaves
        // the size edits enabled.
        {true, false, false, true, false},
        {true, true, false, false, false},
        {false, true, true, false, true},
        {false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "full screen " << c.fullScreen << ", auto size " << c.autoSize);
        m_project.m_bFullScreen = c.fullScreen;
        m_project.m_bAutoSize = c.autoSize;
        // A new dialog is built for each case, so it takes the values just set on the project.
        Dlg dlg(nullptr, m_project);
        RunModal(dlg, [&] {
            EXPECT_EQ(dlg.m_btnFullScreen->GetValue(), c.fullScreen);
            EXPECT_EQ(dlg.m_btnAutoSize->GetValue(), c.autoSize);
            EXPECT_TRUE(Enabled(dlg, Dlg::IDC_FULL_SCREEN));
            EXPECT_EQ(Enabled(dlg, Dlg::IDC_AUTO_SIZE), c.autoSizeBoxEnabled);
            for (int id : kSizeControls)
                EXPECT_EQ(Enabled(dlg, id), c.sizeEnabled) << id;
            for (int id : kOtherChecks)
                EXPECT_EQ(Enabled(dlg, id), c.otherChecksEnabled) << id;
            EXPECT_TRUE(Enabled(dlg, Dlg::IDC_CX_SPIN));
            EXPECT_TRUE(Enabled(dlg, Dlg::IDC_CY_SPIN));
            EXPECT_TRUE(Enabled(dlg, wxID_OK));
            EXPECT_TRUE(Enabled(dlg, wxID_CANCEL));
        });
    }
}

TEST_F(DlgWindowStyleTest, ClickingTheBoxesAppliesEachRuleOnItsOwn)
{
    m_project.m_bFullScreen = true;
    m_project.m_bAutoSize = true;
    Dlg dlg(nullptr, m_project);
    RunModal(dlg, [&] {
        // The rules are applied one after another in this order: clearing full screen, setting
        // auto size, clearing auto size, and setting full screen again.
        Click(dlg, Dlg::IDC_FULL_SCREEN, false);
        // Clearing full screen enables the size controls although auto size
        // is still checked.
        for (int id : kSizeControls)
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        for (int id : kOtherChecks)
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        Click(dlg, Dlg::IDC_AUTO_SIZE, true);
        for (int id : kSizeControls)
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        Click(dlg, Dlg::IDC_AUTO_SIZE, false);
        for (int id : kSizeControls)
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        // Setting full screen again disables the size controls and the auto size box, but the spin
        // buttons stay enabled.
        Click(dlg, Dlg::IDC_FULL_SCREEN, true);
        for (int id : kSizeControls)
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_FALSE(Enabled(dlg, Dlg::IDC_AUTO_SIZE));
        EXPECT_TRUE(Enabled(dlg, Dlg::IDC_CX_SPIN));
        Press(dlg, wxID_CANCEL);
    });
}

TEST_F(DlgWindowStyleTest, OkTakesEveryValueOverAlsoFromDisabledControls)
{
    // The project starts with its default values, so the capture, maximize and resize expectations
    // below come from those defaults.
    Dlg dlg(nullptr, m_project);
    const int result = RunModal(dlg, [&] {
        Click(dlg, Dlg::IDC_AUTO_SIZE, false);
        Type(dlg, Dlg::IDC_CX, "800");
        Type(dlg, Dlg::IDC_CY, "600");
        // The typed width stays, although auto size disables its edit again.
        Click(dlg, Dlg::IDC_AUTO_SIZE, true);
        Click(dlg, Dlg::IDC_STATUS, false);
        Click(dlg, Dlg::IDC_MIN_BOX, false);
        Click(dlg, Dlg::IDC_FULL_SCREEN, true);
        Press(dlg, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(m_project.m_bFullScreen);
    EXPECT_TRUE(m_project.m_bAutoSize);
    EXPECT_EQ(m_project.m_cx, 800);
    EXPECT_EQ(m_project.m_cy, 600);
    EXPECT_TRUE(m_project.m_bCapture);
    EXPECT_FALSE(m_project.m_bStatus);
    EXPECT_TRUE(m_project.m_bMaxBox);
    EXPECT_FALSE(m_project.m_bMinBox);
    EXPECT_TRUE(m_project.m_bResize);
    // A run with valid sizes shows no message box.
    EXPECT_EQ(m_messages, 0);
}

TEST_F(DlgWindowStyleTest, CancelLeavesTheProjectUnchanged)
{
    // Non-default values are set so that a write by Cancel would show.
    m_project.m_cx = 1024;
    m_project.m_bCapture = false;
    Dlg dlg(nullptr, m_project);
    const int result = RunModal(dlg, [&] {
        Type(dlg, Dlg::IDC_CX, "10");
        Click(dlg, Dlg::IDC_CAPTURE, true);
        Click(dlg, Dlg::IDC_FULL_SCREEN, true);
        Press(dlg, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(m_project.m_cx, 1024);
    EXPECT_FALSE(m_project.m_bCapture);
    EXPECT_FALSE(m_project.m_bFullScreen);
}

TEST_F(DlgWindowStyleTest, ASizeEditWithoutAnIntegerKeepsTheDialogOpen)
{
    Dlg dlg(nullptr, m_project);
    const int result = RunModal(dlg, [&] {
        // Emptied, then disabled by auto size: it still blocks OK.
        Click(dlg, Dlg::IDC_AUTO_SIZE, false);
        // The empty height is the only bad value. It is still checked after auto size disables its
        // edit.
        Type(dlg, Dlg::IDC_CY, "");
        Click(dlg, Dlg::IDC_STATUS, false);
        Click(dlg, Dlg::IDC_AUTO_SIZE, true);
        // This OK fails: one exclamation box appears and the dialog stays modal. Status is still
        // true, so no value was written before every size parsed.
        Press(dlg, wxID_OK);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_EQ(m_messages, 1);
        EXPECT_TRUE(m_lastStyle & wxICON_EXCLAMATION);
        EXPECT_TRUE(m_project.m_bStatus);
        // Spaces around the number are accepted, and "  123 " is read as 123.
        Type(dlg, Dlg::IDC_CY, "  123 ");
        Press(dlg, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // Still one box, so the second OK raised none.
    EXPECT_EQ(m_messages, 1);
    EXPECT_FALSE(m_project.m_bStatus);
    EXPECT_EQ(m_project.m_cy, 123);
}

TEST_F(DlgWindowStyleTest, OkWithUnchangedValuesRewritesTheSameValues)
{
    // The odd width of -5 is kept as it is; 480 is the project's default height.
    m_project.m_cx = -5;
    m_project.m_bResize = false;
    Dlg dlg(nullptr, m_project);
    EXPECT_EQ(RunModal(dlg, [&] { Press(dlg, wxID_OK); }), wxID_OK);
    EXPECT_EQ(m_project.m_cx, -5);
    EXPECT_EQ(m_project.m_cy, 480);
    EXPECT_FALSE(m_project.m_bResize);
    EXPECT_TRUE(m_project.m_bAutoSize);
}

// A click on a spin button's "+" (forward) or "-" (back), as GTK takes it.
void Spin(Dlg& dlg, int id, bool forward)
{
    // Calls GTK directly on the native spin widget, stepping once by one unit for each call.
    gtk_spin_button_spin(GTK_SPIN_BUTTON(dlg.FindWindow(id)->GetHandle()),
                         forward ? GTK_SPIN_STEP_FORWARD : GTK_SPIN_STEP_BACKWARD, 1);
}

wxString Text(Dlg& dlg, int id)
{
    return static_cast<wxTextCtrl*>(dlg.FindWindow(id))->GetValue();
}

TEST_F(DlgWindowStyleTest, SpinButtonsStepTheSizeTheEditHolds)
{
    m_project.m_bAutoSize = false;
    m_project.m_cx = 800;
    m_project.m_cy = 600;
    Dlg dlg(nullptr, m_project);
    RunModal(dlg, [&] {
        // The maximum has to reach at least 10000, or the step from 5000 below would be clamped.
        EXPECT_GE(static_cast<wxSpinButton*>(dlg.FindWindow(Dlg::IDC_CX_SPIN))->GetMax(), 10000);
        Spin(dlg, Dlg::IDC_CX_SPIN, true);
        EXPECT_EQ(Text(dlg, Dlg::IDC_CX), "801");
        Spin(dlg, Dlg::IDC_CY_SPIN, false);
        Spin(dlg, Dlg::IDC_CY_SPIN, false);
        EXPECT_EQ(Text(dlg, Dlg::IDC_CY), "598");
        EXPECT_EQ(Text(dlg, Dlg::IDC_CX), "801");

        // A typed size is where the next step starts.
        static_cast<wxTextCtrl*>(dlg.FindWindow(Dlg::IDC_CX))->SetValue("5000");
        // The step starts from the edit's text, not from the spin button's last position: 5000
        // becomes 5001.
        Spin(dlg, Dlg::IDC_CX_SPIN, true);
        EXPECT_EQ(Text(dlg, Dlg::IDC_CX), "5001");
        static_cast<wxTextCtrl*>(dlg.FindWindow(Dlg::IDC_CX))->SetValue("0");
        // At 0 a backward step leaves 0, and a forward step then gives 1.
        Spin(dlg, Dlg::IDC_CX_SPIN, false);
        EXPECT_EQ(Text(dlg, Dlg::IDC_CX), "0");
        Spin(dlg, Dlg::IDC_CX_SPIN, true);
        EXPECT_EQ(Text(dlg, Dlg::IDC_CX), "1");
        Press(dlg, wxID_OK);
    });
    // OK takes the stepped values: the width is 1, and the height is 600 stepped back twice, 598.
    EXPECT_EQ(m_project.m_cx, 1);
    EXPECT_EQ(m_project.m_cy, 598);
}

// The desktop's text size, set for one test as a user sets it.
class ScopedFontScale
{
public:
    // Reads the desktop font name and multiplies its Pango size by the scale. A name without a
    // size has size 0 and falls back to 10 points: at 1.5 that is 10 * PANGO_SCALE * 1.5, which is
    // 15 points.
    explicit ScopedFontScale(double scale)
    {
        GtkSettings* settings = gtk_settings_get_default();
        gchar* name = nullptr;
        g_object_get(settings, "gtk-font-name", &name, nullptr);
        // A null name is kept as an empty string, and that empty string is what the destructor
        // writes back.
        m_old = name ? name : "";
        g_free(name);
        PangoFontDescription* font = pango_font_description_from_string(m_old.c_str());
        const int size = pango_font_description_get_size(font);
        pango_font_description_set_size(font,
                                        static_cast<gint>((size > 0 ? size : 10 * PANGO_SCALE) * scale));
        gchar* scaled = pango_font_description_to_string(font);
        g_object_set(settings, "gtk-font-name", scaled, nullptr);
        g_free(scaled);
        pango_font_description_free(font);
    }
    // Puts the saved font name back when the test ends.
    ~ScopedFontScale() { g_object_set(gtk_settings_get_default(), "gtk-font-name", m_old.c_str(), nullptr); }

private:
    std::string m_old;
};

TEST_F(DlgWindowStyleTest, NoControlCoversAnotherAtTheDefaultAndALargerFont)
{
    // The height at the normal scale is measured before any change, so the larger run can prove
    // the new setting took effect.
    const int defaultHeight = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPixelSize().y;
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(testing::Message() << "font scale " << scale);
        ScopedFontScale font(scale);
        if (scale > 1.0) {
            // Stops the test when the 1.5 scale did not change the GUI font, since the layout
            // checks would then prove nothing new.
            ASSERT_GT(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPixelSize().y, defaultHeight);
        }
        Dlg dlg(nullptr, m_project);
        RunModal(dlg, [&] {
            // Children's rectangles are relative to the client area, so the client rectangle
            // starts at 0, 0.
            const wxRect client(wxPoint(0, 0), dlg.GetClientSize());
            std::vector<wxWindow*> controls;
            wxStaticBox* sizeBox = nullptr;
            for (wxWindow* child : dlg.GetChildren()) {
                EXPECT_TRUE(client.Contains(child->GetRect())) << child->GetLabel();
                // Group boxes are left out of the overlap check, because they enclose other
                // controls by design. Only the size box is kept, for the row check below.
                if (auto* box = dynamic_cast<wxStaticBox*>(child)) {
                    if (box->GetLabel() == "Main window size")
                        sizeBox = box;
                    continue;
                }
                controls.push_back(child);
                // Texts are not cut short.
                if (!child->GetLabel().empty()) {
                    // A width below the best size would cut the label's text short.
                    EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << child->GetLabel();
                }
            }
            // Each pair of controls is compared once.
            for (size_t i = 0; i < controls.size(); ++i) {
                for (size_t j = i + 1; j < controls.size(); ++j) {
                    EXPECT_FALSE(controls[i]->GetRect().Intersects(controls[j]->GetRect()))
                        << controls[i]->GetId() << " " << controls[i]->GetLabel() << " covers "
                        << controls[j]->GetId() << " " << controls[j]->GetLabel();
                }
            }
            // An ASSERT here only leaves the lambda; the dialog is then ended with wxID_ABORT by
            // RunModal.
            ASSERT_NE(sizeBox, nullptr);
            // The size row lies inside its group box, left to right.
            int right = 0;
            for (int id : {Dlg::IDC_CX_LABEL, Dlg::IDC_CX, Dlg::IDC_CX_SPIN, Dlg::IDC_CY_LABEL, Dlg::IDC_CY,
                           Dlg::IDC_CY_SPIN}) {
                const wxRect rect = dlg.FindWindow(id)->GetRect();
                EXPECT_TRUE(sizeBox->GetRect().Contains(rect)) << id;
                EXPECT_GE(rect.x, right) << id;
                // The next control must start past this one. A label ending at x 49 sets right to
                // 50, so the edit must start at 50 or later.
                right = rect.GetRight() + 1;
            }
        });
    }
}

} // namespace
