#include "ide/SetupView.h"

#include "korvane_ids.h"

#include "ide/ChildFrame.h"
#include "ide/CommandIds.h"
#include "ide/DlgWindowStyle.h"
#include "ide/FileListView.h"
#include "ide/FormResources.h"
#include "ide/KorvaneApp.h"
#include "ide/PathEdit.h"
#include "ide/ResImages.h"
#include "ide/ResString.h"
#include "ide/SetupFrame.h"
#include "ide/core/CommandRules.h"
#include "platform/Dialogs.h"
#include "platform/FolderSearch.h"
#include "platform/gui/FileChooser.h"
#include "project/PhpProject.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/html/htmlwin.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

wxIMPLEMENT_DYNAMIC_CLASS(CSetupView, wxView);

using namespace ide;

namespace {

constexpr int kFormWidth = 305; // dialog units
constexpr int kFormHeight = 236;
constexpr const char* kSplashFilter = "JPEG Files(*.jpg)|*.jpg||";

// A filter in the class library's form ("text|pattern||") as wx takes it.
wxString DialogFilter(const wxString& filter)
{
    wxString result = filter;
    while (result.EndsWith("|"))
        result.RemoveLast();
    return result;
}

// The header only shows its page: it takes no focus, so that the form's
// focus, when the form comes forward, and Tab start at its first control.
class CHeaderWindow : public wxHtmlWindow
{
public:
    using wxHtmlWindow::wxHtmlWindow;
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusRecursively() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

// Gives the keyboard focus to the first control after (or before) the window
// among its siblings that takes it from the keyboard; none when there is
// none.
void FocusNextControl(wxWindow* window, bool forward)
{
    const wxWindowList& siblings = window->GetParent()->GetChildren();
    std::vector<wxWindow*> order(siblings.begin(), siblings.end());
    if (!forward)
        std::reverse(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), window);
    if (at == order.end())
        return;
    for (++at; at != order.end(); ++at)
        if ((*at)->CanAcceptFocusFromKeyboard()) {
            (*at)->SetFocus();
            return;
        }
}

} // namespace

CSetupView::CSetupView()
    : m_btnIcon(nullptr), m_btnStyle(nullptr), m_editDesFolder(nullptr), m_editSplashImage(nullptr),
      m_comboStartPage(nullptr), m_checkUseIEFrame(nullptr), m_editVersion(nullptr),
      m_editExeFileName(nullptr), m_editProductName(nullptr), m_editComments(nullptr),
      m_editCompanyName(nullptr), m_editCopyright(nullptr), m_wndHeader(nullptr), m_pForm(nullptr)
{
    for (int id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO}) {
        Bind(wxEVT_MENU, &CSetupView::OnEditCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CSetupView::OnUpdateEditCommand, this, id);
    }
}

// The form window belongs to the frame, which destroys it after the view is
// gone; from now on it no longer calls the view.
CSetupView::~CSetupView()
{
    if (m_pForm)
        BindFormEvents(false);
}

void CSetupView::BindFormEvents(bool bind)
{
    if (bind) {
        m_pForm->Bind(wxEVT_SIZE, &CSetupView::OnFormSize, this);
        m_btnIcon->Bind(wxEVT_BUTTON, &CSetupView::OnIcon, this);
        m_btnStyle->Bind(wxEVT_BUTTON, &CSetupView::OnStyle, this);
    } else {
        m_pForm->Unbind(wxEVT_SIZE, &CSetupView::OnFormSize, this);
        m_btnIcon->Unbind(wxEVT_BUTTON, &CSetupView::OnIcon, this);
        m_btnStyle->Unbind(wxEVT_BUTTON, &CSetupView::OnStyle, this);
    }
}

void CSetupView::OnFormSize(wxSizeEvent& event)
{
    event.Skip();
    LayOut();
}

bool CSetupView::OnCreate(wxDocument* doc, long)
{
    wxAuiMDIParentFrame* mainFrame = CChildFrame::MainFrame();
    if (!mainFrame)
        return false;
    auto* frame = new CSetupFrame(doc, this, mainFrame);
    if (!frame->OnCreateClient()) {
        frame->Destroy();
        return false;
    }
    frame->Show();
    Activate(true);
    // The initial update: fill the form from the current project.
    LoadFromProject(theApp.m_pProject->m_strFolder);
    ShowHeaderPage();
    return true;
}

bool CSetupView::OnClose(bool deleteWindow)
{
    // Closing the frame loses no edit: the form goes into the project, which
    // is not saved here.
    StoreToProject();
    if (!wxView::OnClose(deleteWindow))
        return false;
    // The excluded-files view goes with the form, so the document ends with
    // its frame.
    if (auto* frame = dynamic_cast<CSetupFrame*>(GetFrame())) {
        delete frame->m_pFileListView;
        frame->m_pFileListView = nullptr;
    }
    return true;
}

bool CSetupView::CreateViewWindow(wxWindow* parent)
{
    // Like a form view, the form scrolls when the pane is lower than the form.
    m_pForm = new wxScrolled<wxPanel>(parent, wxID_ANY);
    m_pForm->SetScrollRate(0, 10);
    m_pForm->SetVirtualSize(m_pForm->ConvertDialogToPixels(wxSize(kFormWidth, kFormHeight)));
    CreateControls();
    BindFormEvents(true);
    LayOut();
    return true;
}

wxWindow* CSetupView::GetViewWindow() const
{
    return m_pForm;
}

void CSetupView::CreateControls()
{
    wxPanel* form = m_pForm;
    const auto place = [this](wxWindow* window, int x, int y, int cx, int cy, Resize rule) {
        m_placements.push_back({window, wxRect(x, y, cx, cy), rule});
        return window;
    };
    const auto label = [&](const char* text, int x, int y, int cx, int cy, Resize rule = Resize::Fixed,
                           int id = wxID_ANY) {
        place(new wxStaticText(form, id, text, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT), x, y, cx, cy,
              rule);
    };
    const auto edit = [&](int id, int x, int y, int cx, int cy, Resize rule) {
        return static_cast<wxTextCtrl*>(
            place(new wxTextCtrl(form, id, wxString(), wxDefaultPosition, wxDefaultSize, wxHSCROLL), x, y, cx,
                  cy, rule));
    };
    // A browse edit: the edit, and beside it a button that fills in a chosen
    // folder or file.
    const auto browseEdit = [&](int id, int x, int y, int cx, int cy, bool folder) {
        const int buttonWidth = 14;
        wxTextCtrl* text = edit(id, x, y, cx - buttonWidth, cy, Resize::Stretch);
        auto* browse = new wxButton(form, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        place(browse, x + cx - buttonWidth, y, buttonWidth, cy, Resize::Move);
        browse->Bind(wxEVT_BUTTON, [text, folder, form](wxCommandEvent&) {
            wxString chosen;
            if (folder) {
                wxDirDialog dialog(form, wxDirSelectorPromptStr, text->GetValue());
                if (dialog.ShowModal() == wxID_OK)
                    chosen = platform::ChosenPath(dialog);
            } else {
                wxFileDialog dialog(form, wxFileSelectorPromptStr, wxString(), text->GetValue(),
                                    DialogFilter(kSplashFilter), wxFD_OPEN);
                if (dialog.ShowModal() == wxID_OK)
                    chosen = platform::ChosenPath(dialog);
            }
            if (!chosen.empty())
                ShowPath(text, chosen, true);
        });
        return text;
    };

    // The header goes first, so the controls placed later lie above it.
    m_wndHeader = new CHeaderWindow(form, IDC_HEADER, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_NEVER);
    m_wndHeader->SetBorders(0);

    label("Destionation Folder:", 7, 41, 70, 8);
    m_editDesFolder = browseEdit(IDC_DES_FOLDER, 79, 38, 219, 13, true);
    label("&Start page:", 7, 55, 69, 8);
    m_comboStartPage = new wxOwnerDrawnComboBox(form, IDC_START_PAGE);
    // The label's Alt+S goes to the first window after it that can take the
    // focus, which the box then hands to its edit field.
    m_comboStartPage->SetCanFocus(true);
    // That makes the box a stop of its own for GTK's Tab, which hands the
    // focus from the edit field to the box and the box back to the field, so
    // Tab and Shift+Tab would never leave it: they move on from here.
    m_comboStartPage->Bind(wxEVT_CHAR_HOOK, [box = m_comboStartPage](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers();
        if (event.GetKeyCode() != WXK_TAB || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT))
            event.Skip();
        else
            FocusNextControl(box, modifiers == wxMOD_NONE);
    });
    place(m_comboStartPage, 80, 54, 218, 13, Resize::Stretch);
    place(new wxStaticBox(form, IDC_PRODUCT_BOX, "Product information"), 7, 78, 291, 151, Resize::Stretch);
    m_checkUseIEFrame = new wxCheckBox(form, IDC_USE_IE_FRAME, "Use IE as main frame window");
    place(m_checkUseIEFrame, 22, 94, 109, 10, Resize::Fixed);
    label("EXE FileName:", 14, 113, 56, 8);
    m_editExeFileName = edit(IDC_EXE_FILE_NAME, 72, 110, 118, 14, Resize::Stretch);
    m_btnIcon = new wxButton(form, IDC_ICON, "Icon  ");
    place(m_btnIcon, 193, 110, 46, 14, Resize::Move);
    m_btnStyle = new wxButton(form, IDC_STYLE, "Style  ");
    place(m_btnStyle, 239, 110, 46, 14, Resize::Move);
    label("ProductName:", 13, 150, 56, 8);
    m_editProductName = edit(IDC_PRODUCT_NAME, 72, 147, 118, 14, Resize::Stretch);
    label("Version:", 193, 150, 38, 8, Resize::Move, IDC_VERSION_LABEL);
    m_editVersion = edit(IDC_VERSION, 236, 147, 49, 14, Resize::Move);
    label("Comments:", 14, 168, 56, 8);
    m_editComments = edit(IDC_COMMENTS, 72, 166, 213, 14, Resize::Stretch);
    label("CompanyName:", 13, 187, 56, 8);
    m_editCompanyName = edit(IDC_COMPANY_NAME, 72, 184, 213, 14, Resize::Stretch);
    label("CopyRight:", 13, 208, 56, 8);
    m_editCopyright = edit(IDC_COPYRIGHT, 72, 203, 213, 14, Resize::Stretch);
    label("Splash image:", 7, 132, 62, 8);
    m_editSplashImage = browseEdit(IDC_SPLASH_IMAGE, 72, 129, 213, 13, false);

    // The version follows its mask "90,90,90,90": digits, blanks and the
    // commas, and a change that leaves the mask's form (a third digit in a
    // group, a fifth group) is undone. The mask itself limits the length: a
    // length limit of the edit would show a longer version from a project
    // file as nothing at all.
    wxTextValidator version(wxFILTER_INCLUDE_CHAR_LIST);
    version.SetCharIncludes("0123456789, ");
    m_editVersion->SetValidator(version);
    m_editVersion->Bind(wxEVT_TEXT, &CSetupView::OnVersionText, this);

    const wxBitmap style = LoadResIcons(IDI_STYLE).GetIcon(wxSize(16, 16));
    if (style.IsOk())
        m_btnStyle->SetBitmap(style);
}

// The resize rules: a stretching control's right edge follows the view's,
// a moving one keeps its distance to it; the header lies at (-2, -2), its
// border outside the view.
void CSetupView::LayOut()
{
    const int clientWidth = m_pForm->GetClientSize().x;
    const int formWidth = m_pForm->ConvertDialogToPixels(wxSize(kFormWidth, 0)).x;
    const int grow = std::max(0, clientWidth - formWidth);
    const wxPoint origin = m_pForm->CalcScrolledPosition(wxPoint(0, 0));
    for (const Placement& p : m_placements) {
        wxRect rect(m_pForm->ConvertDialogToPixels(p.rect.GetPosition()) + origin,
                    m_pForm->ConvertDialogToPixels(p.rect.GetSize()));
        rect.height = std::max(rect.height, p.window->GetBestSize().y);
        // A check box narrower than its box and label draws them cut and
        // makes GTK complain; its place has room to the right.
        if (p.window == m_checkUseIEFrame)
            rect.width = std::max(rect.width, p.window->GetBestSize().x);
        if (p.rule == Resize::Stretch)
            rect.width += grow;
        else if (p.rule == Resize::Move)
            rect.x += grow;
        p.window->SetSize(rect);
    }
    const int headerHeight = m_pForm->ConvertDialogToPixels(wxSize(0, 32)).y;
    m_wndHeader->SetSize(origin.x - 2, origin.y - 2, clientWidth + 4, headerHeight);
}

void CSetupView::LoadFromProject(const wxString& folder)
{
    const CPhpProject& project = *theApp.m_pProject;
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(folder, entries);
    // Every file here carries the archive attribute; links to folders and
    // other special entries are no pages.
    wxArrayString pages;
    for (const platform::FolderEntry& entry : entries)
        if (entry.kind == platform::EntryKind::File)
            pages.push_back("/" + entry.name);
    m_comboStartPage->Set(pages);
    m_comboStartPage->SetValue("/" + project.m_strDefault);
    m_checkUseIEFrame->SetValue(project.m_bUseIEFrame);
    ShowPath(m_editDesFolder, project.m_strDesFolder, false);
    m_editExeFileName->ChangeValue(project.m_strExeFileName);
    m_editProductName->ChangeValue(project.m_strProductName);
    m_editComments->ChangeValue(project.m_strComments);
    m_editCompanyName->ChangeValue(project.m_strCompanyName);
    m_editCopyright->ChangeValue(project.m_strCopyright);
    m_editVersion->ChangeValue(project.m_strVersion);
    m_strVersionShown = project.m_strVersion;
    ShowPath(m_editSplashImage, project.m_strSplashImage, false);
    m_strIconPath = project.m_strIcon;
    if (m_strIconPath.empty()) {
        const wxBitmap none = LoadResIcons(IDI_NO_ICON).GetIcon(wxSize(16, 16));
        if (none.IsOk())
            m_btnIcon->SetBitmap(none);
    } else {
        const wxBitmap icon = LoadIconFile(m_strIconPath, 16);
        if (icon.IsOk())
            m_btnIcon->SetBitmap(icon);
    }
}

void CSetupView::OnVersionText(wxCommandEvent& event)
{
    event.Skip();
    const wxString text = m_editVersion->GetValue();
    // A version that a project file gave in another form is edited freely
    // until it fits the mask; refusing every change would lock it.
    if (FitsVersionMask(text) || !FitsVersionMask(m_strVersionShown)) {
        m_strVersionShown = text;
        return;
    }
    // The caret goes back to where it was before the refused change.
    const long caret =
        m_editVersion->GetInsertionPoint() - long(text.length()) + long(m_strVersionShown.length());
    m_editVersion->ChangeValue(m_strVersionShown);
    m_editVersion->SetInsertionPoint(std::clamp(caret, 0L, m_editVersion->GetLastPosition()));
    wxBell();
}

void CSetupView::StoreToProject()
{
    if (!m_pForm)
        return;
    CPhpProject& project = *theApp.m_pProject;
    wxString start = m_comboStartPage->GetValue();
    const size_t first = start.find_first_not_of('/');
    project.m_strDefault = first == wxString::npos ? wxString() : start.substr(first);
    project.m_bUseIEFrame = m_checkUseIEFrame->GetValue();
    project.m_strDesFolder = PathIn(m_editDesFolder);
    project.m_strExeFileName = m_editExeFileName->GetValue();
    project.m_strProductName = m_editProductName->GetValue();
    project.m_strComments = m_editComments->GetValue();
    project.m_strCompanyName = m_editCompanyName->GetValue();
    project.m_strCopyright = m_editCopyright->GetValue();
    project.m_strVersion = m_editVersion->GetValue();
    project.m_strSplashImage = PathIn(m_editSplashImage);
    project.m_strIcon = m_strIconPath;
}

void CSetupView::ShowHeaderPage()
{
    const std::string page = LoadResourceHtml(IDR_HEADER_PAGE);
    if (!page.empty())
        m_wndHeader->SetPage(wxString::FromUTF8(page.data(), page.size()));
}

void CSetupView::OnIcon(wxCommandEvent&)
{
    wxFileDialog dialog(m_pForm, wxFileSelectorPromptStr, wxString(), wxString(),
                        DialogFilter(LoadResString(IDS_ICON_FILTER)), wxFD_OPEN);
    dialog.SetFilterIndex(0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = platform::ChosenPath(dialog);
    const wxBitmap icon = LoadIconFile(path, 16);
    if (!icon.IsOk()) {
        platform::MessageBox(LoadResString(IDS_NOT_AN_ICON), wxTheApp->GetAppDisplayName(),
                             wxOK | wxICON_ERROR);
        return;
    }
    m_strIconPath = path;
    m_btnIcon->SetBitmap(icon);
}

void CSetupView::OnStyle(wxCommandEvent&)
{
    CDlgWindowStyle dialog(m_pForm, *theApp.m_pProject);
    dialog.ShowModal();
}

wxTextCtrl* CSetupView::FocusedEdit() const
{
    wxWindow* focus = wxWindow::FindFocus();
    for (wxTextCtrl* edit : {m_editDesFolder, m_editSplashImage, m_editVersion, m_editExeFileName,
                             m_editProductName, m_editComments, m_editCompanyName, m_editCopyright})
        if (edit && focus == edit)
            return edit;
    return nullptr;
}

void CSetupView::OnEditCommand(wxCommandEvent& event)
{
    wxTextCtrl* edit = FocusedEdit();
    if (!edit)
        return;
    switch (event.GetId()) {
    case ID_EDIT_COPY:
        edit->Copy();
        break;
    case ID_EDIT_CUT:
        edit->Cut();
        break;
    case ID_EDIT_PASTE:
        edit->Paste();
        break;
    case ID_EDIT_UNDO:
        edit->Undo();
        break;
    }
}

void CSetupView::OnUpdateEditCommand(wxUpdateUIEvent& event)
{
    wxTextCtrl* edit = FocusedEdit();
    bool enable = false;
    if (edit) {
        long from = 0;
        long to = 0;
        edit->GetSelection(&from, &to);
        switch (event.GetId()) {
        case ID_EDIT_COPY:
        case ID_EDIT_CUT:
            enable = from < to;
            break;
        case ID_EDIT_PASTE:
            enable = wxTheClipboard->IsSupported(wxDF_TEXT) || wxTheClipboard->IsSupported(wxDF_UNICODETEXT);
            break;
        case ID_EDIT_UNDO:
            enable = edit->CanUndo();
            break;
        }
    }
    event.Enable(enable);
}
