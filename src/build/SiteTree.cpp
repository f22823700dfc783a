#include "build/SiteTree.h"

#include <cerrno>

#include "platform/FolderSearch.h"
#include "platform/PathRules.h"

namespace {

// A folder's entry by its name as it stands: a backslash is part of a name
// here, not a separator, so the name is never folded.
wxString EntryPath(const wxString& folder, const wxString& name)
{
    const wxString sep(platform::PathSeparator());
    return folder.EndsWith(sep) ? folder + name : folder + sep + name;
}

} // namespace

void ReadSiteFolder(SiteFolder& folder,
                    const std::function<bool(const wxString& strFolder, const wxString& strName)>& isPacked)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::SearchFolder(folder.path, entries)) {
        folder.searchError = errno != 0 ? errno : EIO;
        return;
    }
    for (platform::FolderEntry& entry : entries) {
        if (entry.kind == platform::EntryKind::Folder) {
            SiteFolder sub;
            sub.path = EntryPath(folder.path, entry.name);
            sub.entryName = folder.entryName + platform::PathSeparator() + entry.name;
            folder.items.push_back({entry.name, static_cast<int>(folder.folders.size())});
            folder.folders.push_back(std::move(sub));
        } else if (isPacked(folder.path, entry.name)) {
            if (entry.kind == platform::EntryKind::File)
                folder.items.push_back({entry.name, -1});
            else
                folder.others.push_back(entry.name);
        }
    }
    for (SiteFolder& sub : folder.folders)
        ReadSiteFolder(sub, isPacked);
}
