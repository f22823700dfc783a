// korvane's own message boxes: the text under the program's name, through
// the platform's message box seam so that tests can answer them.
#pragma once

#include <wx/defs.h>
#include <wx/string.h>

// style: wx message box flags; an OK box with the exclamation icon unless
// told otherwise. Returns what platform::MessageBox returns.
int IdeMessageBox(const wxString& text, long style = wxOK | wxICON_EXCLAMATION);
