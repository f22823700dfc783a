#include "build/FolderTree.h"

#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "platform/FolderSearch.h"
#include "platform/PathRules.h"

namespace {

wxString ChildPath(const wxString& folder, const wxString& name)
{
    return platform::FoldSeparators(folder + platform::PathSeparator() + name);
}

} // namespace

void DeleteFolderTree(const wxString& strFolder)
{
    // The build runs on a worker thread; wx's own error logging would pop up
    // dialogs later for failures that are meant to pass silently.
    wxLogNull quiet;
    if (platform::GetEntryKind(strFolder) != platform::EntryKind::Folder) {
        if (wxFileName::Exists(strFolder, wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW))
            wxRemoveFile(strFolder);
        return;
    }
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(strFolder, entries);
    for (const platform::FolderEntry& entry : entries) {
        const wxString path = ChildPath(strFolder, entry.name);
        if (entry.kind == platform::EntryKind::Folder)
            DeleteFolderTree(path);
        else
            wxRemoveFile(path);
    }
    wxRmdir(strFolder);
}

void CopyFolderTree(const wxString& strSource, const wxString& strTarget)
{
    wxLogNull quiet;
    CreateFolderPath(strTarget);
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(platform::FoldSeparators(strSource), entries);
    for (const platform::FolderEntry& entry : entries) {
        const wxString from = ChildPath(strSource, entry.name);
        const wxString to = ChildPath(strTarget, entry.name);
        if (entry.kind == platform::EntryKind::Folder)
            CopyFolderTree(from, to);
        else if (entry.kind == platform::EntryKind::File)
            wxCopyFile(from, to, false);
    }
}

bool CreateFolderPath(const wxString& strFolder)
{
    wxLogNull quiet;
    if (wxFileName::DirExists(strFolder))
        return true;
    return wxFileName::Mkdir(strFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}
