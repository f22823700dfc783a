#include "ide/FolderPicker.h"

#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include "ide/PathEdit.h"
#include "platform/gui/FileChooser.h"

namespace {

// The picker's button, which takes the folder from its chooser by its bytes
// rather than through the dialog's own conversion.
class CFolderButton : public wxDirPickerWidget
{
public:
    using wxDirPickerWidget::wxDirPickerWidget;

protected:
    void UpdatePathFromDialog(wxDialog* dialog) override { m_path = platform::ChosenPath(*dialog); }
};

} // namespace

CFolderPicker::CFolderPicker(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    // Made here rather than by the base's constructor, so that the picker's
    // button is this class's own.
    Create(parent, id, wxString(), wxDirSelectorPromptStr, pos, size, wxDIRP_USE_TEXTCTRL);
}

void CFolderPicker::UpdateTextCtrlFromPicker()
{
    if (wxTextCtrl* text = GetTextCtrl())
        ShowPath(text, GetPath(), false);
}

wxFileDirPickerWidgetBase* CFolderPicker::CreatePicker(wxWindow* parent, const wxString& path,
                                                       const wxString& message, const wxString&)
{
    return new CFolderButton(parent, wxID_ANY, wxGetTranslation(wxDirPickerWidgetLabel), path, message,
                             wxDefaultPosition, wxDefaultSize, GetPickerStyle(GetWindowStyle()));
}
