// The New Project dialog: asks for a new project's title and site folder and
// closes with OK only when the title is not blank and the folder text names
// an existing entry. The New command makes it on its stack, sets m_strFolder
// and reads both strings after OK.
#pragma once

#include <wx/dialog.h>

class wxDirPickerCtrl;
class wxTextCtrl;

class CDlgNewProject : public wxDialog
{
public:
    explicit CDlgNewProject(wxWindow* pParent = nullptr);

    // Puts m_strFolder into the folder edit; focus to the title edit.
    bool TransferDataToWindow() override;

    // In: the folder shown when the dialog opens; out: the trimmed folder.
    wxString m_strFolder;
    // Out: the trimmed title.
    wxString m_strTitle;

    wxDirPickerCtrl* m_editFolder = nullptr; // control 1001
    wxTextCtrl* m_editTitle = nullptr;       // control 1000

    void OnOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
