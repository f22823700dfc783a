// A path in an edit that the user may also type: shown as far as a window
// can show it, while a name that is not UTF-8 is kept beside the edit and
// stands for its text until the user changes that text.
#pragma once

#include <wx/string.h>

class wxTextCtrl;

// Puts path into the edit; asTyped sends the edit's text event as typing
// does, otherwise none is sent.
void ShowPath(wxTextCtrl* edit, const wxString& path, bool asTyped);

// The path the edit stands for: the kept name while the edit shows it,
// otherwise the text as it stands.
wxString PathIn(const wxTextCtrl* edit);
