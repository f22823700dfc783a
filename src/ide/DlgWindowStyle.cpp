#include "ide/DlgWindowStyle.h"

#include "korvane_ids.h"

#include "ide/ResString.h"
#include "platform/Dialogs.h"
#include "project/PhpProject.h"

#include <algorithm>
#include <climits>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace {

// The largest window size the spin buttons step to; X11 takes no larger.
constexpr int kMaxWindowSize = 32767;

// A size edit's text as an integer: optional blanks and sign, at least one
// digit, optional trailing blanks, within the int range.
bool ParseInteger(const wxString& text, int& value)
{
    const wxString trimmed = wxString(text).Trim(true).Trim(false);
    long number = 0;
    if (trimmed.empty() || !trimmed.ToLong(&number) || number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

CDlgWindowStyle::CDlgWindowStyle(wxWindow* parent, CPhpProject& project)
    : wxDialog(parent, wxID_ANY, "Main window style"), m_btnAutoSize(nullptr), m_btnFullScreen(nullptr),
      m_bFullScreen(false), m_bAutoSize(false), m_cx(0), m_cy(0), m_bCapture(false), m_bStatus(false),
      m_bMaxBox(false), m_bMinBox(false), m_bResize(false), m_project(project)
{
    CreateControls();
    Bind(wxEVT_INIT_DIALOG, &CDlgWindowStyle::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &CDlgWindowStyle::OnOK, this, wxID_OK);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoSize(); }, IDC_AUTO_SIZE);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFullScreen(); }, IDC_FULL_SCREEN);
    Bind(wxEVT_SPIN_UP, &CDlgWindowStyle::OnSpin, this, IDC_CX_SPIN, IDC_CY_SPIN);
    Bind(wxEVT_SPIN_DOWN, &CDlgWindowStyle::OnSpin, this, IDC_CX_SPIN, IDC_CY_SPIN);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent& event) { SyncSpin(event.GetId()); }, IDC_CX, IDC_CY);
}

// The controls sit where the dialog template puts them, in dialog units of
// the dialog's font; a control that the toolkit cannot draw that small gets
// the size it needs, and the size row and the dialog make room for it.
void CDlgWindowStyle::CreateControls()
{
    const auto place = [this](wxWindow* control, int x, int y, int cx, int cy) {
        const wxSize best = control->GetBestSize();
        const wxSize wanted = ConvertDialogToPixels(wxSize(cx, cy));
        control->SetSize(wxRect(ConvertDialogToPixels(wxPoint(x, y)),
                                wxSize(std::max(best.x, wanted.x), std::max(best.y, wanted.y))));
        return control;
    };
    const auto check = [&](int id, const char* text, int x, int y, int cx, int cy) {
        return static_cast<wxCheckBox*>(place(new wxCheckBox(this, id, text), x, y, cx, cy));
    };
    const auto disabled = [&](wxWindow* control, int x, int y, int cx, int cy) {
        place(control, x, y, cx, cy)->Disable();
    };
    const auto sizeEdit = [&](int id, int x) {
        disabled(new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_CENTRE,
                                wxTextValidator(wxFILTER_DIGITS)),
                 x, 38, 40, 14);
    };
    const auto spin = [&](int id, int x) {
        auto* button =
            new wxSpinButton(this, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
        button->SetRange(0, kMaxWindowSize);
        place(button, x, 38, 11, 14);
    };

    auto* sizeBox = new wxStaticBox(this, wxID_ANY, "Main window size");
    place(sizeBox, 7, 7, 195, 56);
    m_btnFullScreen = check(IDC_FULL_SCREEN, "Full screen", 30, 21, 50, 10);
    m_btnAutoSize = check(IDC_AUTO_SIZE, "Auto size", 114, 20, 45, 10);
    disabled(new wxStaticText(this, IDC_CX_LABEL, "cx:"), 48, 40, 11, 8);
    sizeEdit(IDC_CX, 64);
    spin(IDC_CX_SPIN, 104);
    disabled(new wxStaticText(this, IDC_CY_LABEL, "cy:"), 116, 40, 11, 8);
    sizeEdit(IDC_CY, 132);
    spin(IDC_CY_SPIN, 172);
    place(new wxStaticBox(this, wxID_ANY, "Other style"), 7, 64, 134, 95);
    check(IDC_CAPTURE, "Show window capture", 28, 79, 86, 10);
    check(IDC_STATUS, "Show status bar", 28, 95, 68, 10);
    check(IDC_MAX_BOX, "Show maximize box", 28, 111, 78, 10);
    check(IDC_MIN_BOX, "Show minimize box", 28, 125, 75, 10);
    check(IDC_RESIZE, "Resize able", 28, 141, 52, 10);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    place(ok, 152, 127, 50, 14);
    ok->SetDefault();
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    place(cancel, 152, 145, 50, 14);

    // GTK's spin buttons are much wider than 11 dialog units: each control of
    // the size row starts where the one before it ends (with the template's
    // gap), all centred on the edits' line, and the group box grows to hold
    // the row.
    struct RowControl
    {
        int id;
        int gapBefore; // dialog units after the control before it (the
                       // template's, and a few more before "cy:", which the
                       // wide spin button would otherwise touch)
    };
    static const RowControl row[] = {{IDC_CX_LABEL, 0}, {IDC_CX, 5}, {IDC_CX_SPIN, 0},
                                     {IDC_CY_LABEL, 4}, {IDC_CY, 5}, {IDC_CY_SPIN, 0}};
    const wxRect edit = FindWindow(IDC_CX)->GetRect();
    const int middle = edit.y + edit.height / 2;
    int right = 0;
    for (const RowControl& c : row) {
        wxWindow* control = FindWindow(c.id);
        wxRect rect = control->GetRect();
        if (right > 0)
            rect.x = std::max(rect.x, right + ConvertDialogToPixels(wxSize(c.gapBefore, 0)).x);
        rect.y = middle - rect.height / 2;
        control->SetSize(rect);
        right = rect.GetRight() + 1;
    }
    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    wxRect box = sizeBox->GetRect();
    box.width = std::max(box.width, right + margin - box.x);
    sizeBox->SetSize(box);
    // OK and Cancel stay in line with the box's right edge.
    for (wxWindow* button : {static_cast<wxWindow*>(ok), static_cast<wxWindow*>(cancel)})
        button->Move(box.GetRight() + 1 - button->GetSize().x, button->GetPosition().y);

    // Room for every control, and the template's size at least.
    wxSize client = ConvertDialogToPixels(wxSize(209, 166));
    for (wxWindow* child : GetChildren()) {
        const wxRect r = child->GetRect();
        client.x = std::max(client.x, r.GetRight() + 1 + margin);
        client.y = std::max(client.y, r.GetBottom() + 1 + margin);
    }
    SetClientSize(client);
}

bool CDlgWindowStyle::DoDataExchange(bool save)
{
    struct CheckField
    {
        int id;
        bool CDlgWindowStyle::*field;
    };
    static const CheckField checks[] = {
        {IDC_FULL_SCREEN, &CDlgWindowStyle::m_bFullScreen}, {IDC_AUTO_SIZE, &CDlgWindowStyle::m_bAutoSize},
        {IDC_CAPTURE, &CDlgWindowStyle::m_bCapture},        {IDC_STATUS, &CDlgWindowStyle::m_bStatus},
        {IDC_MAX_BOX, &CDlgWindowStyle::m_bMaxBox},         {IDC_MIN_BOX, &CDlgWindowStyle::m_bMinBox},
        {IDC_RESIZE, &CDlgWindowStyle::m_bResize}};
    auto* cxEdit = static_cast<wxTextCtrl*>(FindWindow(IDC_CX));
    auto* cyEdit = static_cast<wxTextCtrl*>(FindWindow(IDC_CY));

    if (!save) {
        for (const CheckField& c : checks)
            static_cast<wxCheckBox*>(FindWindow(c.id))->SetValue(this->*c.field);
        cxEdit->ChangeValue(wxString::Format("%d", m_cx));
        cyEdit->ChangeValue(wxString::Format("%d", m_cy));
        return true;
    }

    // Every value is taken before any field changes, so a failed exchange
    // leaves all of them as they were.
    int cx = 0;
    int cy = 0;
    for (auto [edit, value] : {std::make_pair(cxEdit, &cx), std::make_pair(cyEdit, &cy)}) {
        if (!ParseInteger(edit->GetValue(), *value)) {
            platform::MessageBox(LoadResString(AFX_IDP_PARSE_INT), GetTitle(), wxOK | wxICON_EXCLAMATION);
            edit->SetFocus();
            return false;
        }
    }
    for (const CheckField& c : checks)
        this->*c.field = static_cast<wxCheckBox*>(FindWindow(c.id))->GetValue();
    m_cx = cx;
    m_cy = cy;
    return true;
}

void CDlgWindowStyle::EnableControls(std::initializer_list<int> ids, bool enable)
{
    for (int id : ids)
        FindWindow(id)->Enable(enable);
}

void CDlgWindowStyle::OnAutoSize()
{
    EnableControls({IDC_CX_LABEL, IDC_CY_LABEL, IDC_CX, IDC_CY}, !m_btnAutoSize->GetValue());
}

void CDlgWindowStyle::OnFullScreen()
{
    EnableControls({IDC_AUTO_SIZE, IDC_CX_LABEL, IDC_CY_LABEL, IDC_CX, IDC_CY, IDC_CAPTURE, IDC_STATUS,
                    IDC_MAX_BOX, IDC_MIN_BOX, IDC_RESIZE},
                   !m_btnFullScreen->GetValue());
}

void CDlgWindowStyle::OnInitDialog(wxInitDialogEvent&)
{
    m_bFullScreen = m_project.m_bFullScreen;
    m_bAutoSize = m_project.m_bAutoSize;
    m_cx = m_project.m_cx;
    m_cy = m_project.m_cy;
    m_bCapture = m_project.m_bCapture;
    m_bStatus = m_project.m_bStatus;
    m_bMaxBox = m_project.m_bMaxBox;
    m_bMinBox = m_project.m_bMinBox;
    m_bResize = m_project.m_bResize;
    DoDataExchange(false);
    SyncSpin(IDC_CX);
    SyncSpin(IDC_CY);
    // The auto-size rule goes last, so with full screen on and auto size off
    // the size edits end up enabled.
    OnFullScreen();
    OnAutoSize();
}

void CDlgWindowStyle::OnOK(wxCommandEvent&)
{
    if (!DoDataExchange(true))
        return;
    m_project.m_bFullScreen = m_bFullScreen;
    m_project.m_bAutoSize = m_bAutoSize;
    m_project.m_cx = m_cx;
    m_project.m_cy = m_cy;
    m_project.m_bCapture = m_bCapture;
    m_project.m_bStatus = m_bStatus;
    m_project.m_bMaxBox = m_bMaxBox;
    m_project.m_bMinBox = m_bMinBox;
    m_project.m_bResize = m_bResize;
    EndModal(wxID_OK);
}

// The spin buttons step their edit's number by one, the way a buddy
// up-down control does, within the range of window sizes.
void CDlgWindowStyle::OnSpin(wxSpinEvent& event)
{
    auto* spin = static_cast<wxSpinButton*>(event.GetEventObject());
    auto* edit = static_cast<wxTextCtrl*>(FindWindow(event.GetId() == IDC_CX_SPIN ? IDC_CX : IDC_CY));
    int value = 0;
    ParseInteger(edit->GetValue(), value);
    value += event.GetEventType() == wxEVT_SPIN_UP ? 1 : -1;
    value = std::max(spin->GetMin(), std::min(spin->GetMax(), value));
    edit->ChangeValue(wxString::Format("%d", value));
    spin->SetValue(value);
}

// The button keeps its own position, which decides whether it can step up
// or down at all: it follows the edit's number.
void CDlgWindowStyle::SyncSpin(int editId)
{
    auto* spin = static_cast<wxSpinButton*>(FindWindow(editId == IDC_CX ? IDC_CX_SPIN : IDC_CY_SPIN));
    int value = 0;
    ParseInteger(static_cast<wxTextCtrl*>(FindWindow(editId))->GetValue(), value);
    spin->SetValue(std::max(spin->GetMin(), std::min(spin->GetMax(), value)));
}
