// A folder chooser whose text the user may also type (a wxDirPickerCtrl
// with its text edit) that keeps a chosen or given folder by its bytes: the
// edit shows a name that is not UTF-8 as far as it can, and PathIn(the
// picker's text edit) gives the folder itself while that text stands.
#pragma once

#include <wx/filepicker.h>

class CFolderPicker : public wxDirPickerCtrl
{
public:
    CFolderPicker(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    void UpdateTextCtrlFromPicker() override;

protected:
    wxFileDirPickerWidgetBase* CreatePicker(wxWindow* parent, const wxString& path, const wxString& message,
                                            const wxString& wildcard) override;
};
