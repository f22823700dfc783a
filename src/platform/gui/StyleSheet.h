// Application-wide look from a style sheet file: the GTK stand-in for the UI
// kit's skin files. The file is GTK CSS; the programs decide which file to
// load and when.
#pragma once

#include <wx/string.h>

namespace platform {

// Applies the style sheet at path to every window of the program, above the
// theme. False, and nothing changed, when the file is missing or does not
// parse.
bool LoadStyleSheet(const wxString& path);

} // namespace platform
