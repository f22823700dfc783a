// The file-type icons of the project lists, from the application's icon
// cache: its shared image list and a file's index in it.
#pragma once

#include <wx/string.h>

class wxImageList;

// The cache's image list, which lists show but never own; null without a
// cache.
wxImageList* ProjectFileImages();

// The image index of a file name's type; 0 when the cache has no icon for
// it, -1 (no image) without a cache.
int ProjectFileImage(const wxString& fileName);
