// The path that a file or folder dialog (wxFileDialog, wxDirDialog) was
// closed with, by its bytes. The dialogs' own GetPath() converts the name
// with the toolkit's file-name conversion, which turns bytes that are not
// UTF-8 into characters that name no file here; this reads the name from the
// chooser itself and keeps such bytes as the rest of the program does.
#pragma once

#include <wx/string.h>

class wxDialog;

namespace platform {

// The chosen path of a file or folder dialog after it was closed with OK,
// or an empty text when it holds none.
wxString ChosenPath(const wxDialog& chooser);

} // namespace platform
