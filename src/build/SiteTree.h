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
    // Entries that are neither folders, links to folders nor regular files
    // (named pipes, devices, dangling links) and not excluded: never packed.
    std::vector<wxString> others;

    // Links to folders that are not walked: one that leads back to a folder
    // it lies in (or above one) would never let the walk end, and one that
    // leads to a folder holding the destination would pack the build's own
    // output. Either fails the packing.
    struct RefusedLink
    {
        wxString name;
        wxString leadsTo; // canonical
        bool holdsDestination = false;
    };
    std::vector<RefusedLink> refusedLinks;
};

// Walks the folder whose path and entry name are set, below it all. A link to
// a folder is walked as the folder it leads to, as the web server serves it,
// unless it is refused (see refusedLinks); strDestination is the folder that
// the build writes its output in, empty for none. isPacked says for a
// folder's path and a file's name whether the file is packed.
void ReadSiteFolder(SiteFolder& folder,
                    const std::function<bool(const wxString& strFolder, const wxString& strName)>& isPacked,
                    const wxString& strDestination);
