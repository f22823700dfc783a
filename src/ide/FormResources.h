// The property form's pictures and page: the header page from korvane's own
// resources, and icon files that the user picks.
#pragma once

#include <string>
#include <wx/bitmap.h>

// The bytes of HTML resource id; empty when there is none.
std::string LoadResourceHtml(unsigned id);

// An icon file's image that is size pixels square, the same way; an invalid
// bitmap when the file holds no icon.
wxBitmap LoadIconFile(const wxString& path, int size);
