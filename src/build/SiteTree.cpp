/*
 * Walks a site folder depth-first into a SiteFolder tree. ReadFolder lists one folder's entries
 * and sorts them into sub-folders, files to pack and other packed entries. It records any links it
 * refuses, then descends into each sub-folder. SiteWalk carries what every folder of one walk
 * shares. Each level's WalkedFolder points to the one above, so a link can be tested against the
 * chain of folders being walked.
 */
#include "build/SiteTree.h"

#include <cerrno>

#include "platform/FolderSearch.h"
#include "platform/PathRules.h"
#include "platform/WalkedFolder.h"

namespace {

using IsPacked = std::function<bool(const wxString& strFolder, const wxString& strName)>;

// What stays the same for every folder of one walk.
struct SiteWalk
{
    const IsPacked& isPacked;
    const wxString& destination;
    // Resolved lazily, so a walk that meets no link to a folder never resolves the destination;
    // mutable because HoldsDestination is const.
    mutable wxString canonicalDestination; // resolved at the first link

    bool HoldsDestination(const wxString& leadsTo) const
    {
        // An empty destination means there is no output to keep out, so no link is refused for it.
        if (destination.empty())
            return false;
        if (canonicalDestination.empty())
            canonicalDestination = platform::CanonicalPath(destination);
        return platform::HoldsPath(leadsTo, canonicalDestination);
    }
};

void ReadFolder(SiteFolder& folder, const SiteWalk& walk, const platform::WalkedFolder* pAbove)
{
    // here lives on this call's stack and is passed to every sub-walk, so each sub-walk sees the
    // chain of folders above it.
    const platform::WalkedFolder here{folder.path, pAbove, wxString()};
    std::vector<platform::FolderEntry> entries;
    if (!platform::SearchFolder(folder.path, entries)) {
        // EIO stands in when the search left errno at 0, so a failed search never records 0.
        folder.searchError = errno != 0 ? errno : EIO;
        return;
    }
    for (platform::FolderEntry& entry : entries) {
        const wxString path = platform::EntryPath(folder.path, entry.name);
        bool isFolder = entry.kind == platform::EntryKind::Folder;
        if (entry.kind == platform::EntryKind::Other) {
            // A link that leads to a folder and is not refused is walked as a folder under its own
            // path.
            const wxString leadsTo = platform::LinkedFolderTarget(path);
            if (!leadsTo.empty()) {
                const bool loop = platform::LeadsBackIntoWalk(here, leadsTo);
                if (loop || walk.HoldsDestination(leadsTo)) {
                    // holdsDestination is set only when the link is no loop, so a link that is
                    // both is reported as a loop.
                    folder.refusedLinks.push_back({entry.name, leadsTo, !loop});
                    continue;
                }
                isFolder = true;
            }
        }
        if (isFolder) {
            SiteFolder sub;
            sub.path = path;
            sub.entryName = folder.entryName + platform::PathSeparator() + entry.name;
            // items keeps the search order of files and folders alike, with each folder's index
            // into folders.
            folder.items.push_back({entry.name, static_cast<int>(folder.folders.size())});
            folder.folders.push_back(std::move(sub));
        } else if (walk.isPacked(folder.path, entry.name)) {
            if (entry.kind == platform::EntryKind::File)
                folder.items.push_back({entry.name, -1});
            else
                folder.others.push_back(entry.name);
        }
    }
    // Sub-folders are walked only after the loop, once folders stops growing, since a push_back
    // can move the SiteFolder a deeper walk would be filling.
    for (SiteFolder& sub : folder.folders)
        ReadFolder(sub, walk, &here);
}

} // namespace

void ReadSiteFolder(SiteFolder& folder, const IsPacked& isPacked, const wxString& strDestination)
{
    ReadFolder(folder, SiteWalk{isPacked, strDestination, wxString()}, nullptr);
}
