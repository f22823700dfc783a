/*
 * Lays out a two-column grid of labels and edits for the title and the folder, with OK and Cancel
 * below. TransferDataToWindow puts the incoming folder into the picker. OK goes through OnOK,
 * which checks both fields and closes the dialog only when both pass. Otherwise it shows a message
 * and puts focus back on the field at fault, and the dialog stays open.
 */
#include "ide/DlgNewProject.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ide/CommandIds.h"
#include "ide/FolderPicker.h"
#include "ide/IdeMessageBox.h"
#include "ide/PathEdit.h"
#include "ide/ResString.h"
#include "ide/core/CommandRules.h"

namespace {
constexpr int IDC_PROJECT_TITLE = 1000;
constexpr int IDC_PROJECT_FOLDER = 1001;
} // namespace

// Only OK is routed here. Cancel keeps the dialog's default handling and closes without any
// checks.
wxBEGIN_EVENT_TABLE(CDlgNewProject, wxDialog)
    EVT_BUTTON(wxID_OK, CDlgNewProject::OnOK)
wxEND_EVENT_TABLE()

CDlgNewProject::CDlgNewProject(wxWindow* pParent) : wxDialog(pParent, wxID_ANY, "New Project")
{
    auto* grid = new wxFlexGridSizer(2, wxDLG_UNIT(this, wxSize(4, 4)));
    // The edit column takes the extra width when the dialog grows.
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Project &Title:"), 0,
              wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    m_editTitle = new wxTextCtrl(this, IDC_PROJECT_TITLE, wxString(), wxDefaultPosition,
                                 wxDLG_UNIT(this, wxSize(253, 14)));
    grid->Add(m_editTitle, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "PHP &Folder:"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    // A folder chooser whose text the user may also type.
    m_editFolder =
        new CFolderPicker(this, IDC_PROJECT_FOLDER, wxDefaultPosition, wxDLG_UNIT(this, wxSize(253, 14)));
    grid->Add(m_editFolder, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "&OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, wxDLG_UNIT(this, wxSize(6, 0)).x);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, wxDLG_UNIT(this, wxSize(14, 0)).x);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, wxDLG_UNIT(this, wxSize(0, 7)).y);
    SetSizerAndFit(top);
    CentreOnParent();
}

bool CDlgNewProject::TransferDataToWindow()
{
    m_editFolder->SetPath(m_strFolder);
    m_editTitle->SetFocus();
    return true;
}

void CDlgNewProject::OnOK(wxCommandEvent&)
{
    // The title is trimmed before the check, so a title made only of blanks counts as empty.
    m_strTitle = TrimBothEnds(m_editTitle->GetValue());
    if (m_strTitle.empty()) {
        IdeMessageBox(LoadResString(IDS_NEED_PROJECT_NAME));
        m_editTitle->SetFocus();
        return;
    }
    // The text as typed, or the folder it shows: the check below decides,
    // not the picker.
    m_strFolder = TrimBothEnds(PathIn(m_editFolder->GetTextCtrl()));
    if (FolderTextNamesEntry(m_strFolder)) {
        // "site/" is the folder "site": the project keeps one spelling of it,
        // so the paths formed below it carry no doubled separator.
        while (m_strFolder.length() > 1 && m_strFolder.EndsWith("/"))
            m_strFolder.RemoveLast();
        EndModal(wxID_OK);
        return;
    }
    // The folder text did not pass, so the dialog stays open with m_strFolder holding the trimmed
    // text.
    IdeMessageBox(LoadResString(IDS_NEED_PROJECT_FOLDER));
    m_editFolder->SetFocus();
}
