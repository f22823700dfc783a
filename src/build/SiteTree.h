// The site folder as one walk of the file system found it: each folder with
// its sub-folders and the files to pack, in the order the folder search
// returns them. The packing step makes the file list, the folder entries and
// the file entries of the archive from one such walk, so the three agree even
// when the site changes while it is built.
#pragma once

#include <functional>
#include <vector>
#include <wx/string.h>

struct SiteFolder
{
    wxString path;       // on disk
    wxString entryName;  // "data", a separator and the path relative to the site folder
    int searchError = 0; // the errno of a folder search that failed; no items then

    struct Item
    {
        wxString name;
        int folder = -1; // index into folders for a sub-folder, else a file to pack
    };
    std::vector<Item> items;
    std::vector<SiteFolder> folders;
    // Entries that are neither folders nor regular files (links to folders,
    // named pipes, devices, dangling links) and not excluded: never packed.
    std::vector<wxString> others;
};

// Walks the folder whose path and entry name are set, below it all. isPacked
// says for a folder's path and a file's name whether the file is packed.
void ReadSiteFolder(SiteFolder& folder,
                    const std::function<bool(const wxString& strFolder, const wxString& strName)>& isPacked);
