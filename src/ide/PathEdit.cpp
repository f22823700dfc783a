/*
 * ShowPath keeps a path the edit cannot show faithfully as client data. PathIn gives that path
 * back while the edit still shows its display form.
 */
#include "ide/PathEdit.h"

#include <wx/clntdata.h>
#include <wx/textctrl.h>

#include "platform/Text.h"

void ShowPath(wxTextCtrl* edit, const wxString& path, bool asTyped)
{
    // Passing null also drops any name kept from an earlier path.
    edit->SetClientObject(platform::HoldsRawBytes(path) ? new wxStringClientData(path) : nullptr);
    if (asTyped)
        edit->SetValue(platform::DisplayText(path));
    else
        edit->ChangeValue(platform::DisplayText(path));
}

wxString PathIn(const wxTextCtrl* edit)
{
    const wxString shown = edit->GetValue();
    const auto* kept = static_cast<const wxStringClientData*>(edit->GetClientObject());
    return kept && platform::DisplayText(kept->GetData()) == shown ? kept->GetData() : shown;
}
