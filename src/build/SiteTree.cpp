#include "build/SiteTree.h"

#include <cerrno>

#include "platform/FolderSearch.h"
#include "platform/PathRules.h"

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
            sub.path = platform::EntryPath(folder.path, entry.name);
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
