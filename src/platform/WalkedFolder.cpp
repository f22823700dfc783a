/*
 * Detects walk loops: a followed link whose target folder holds the current folder or any folder
 * above it in the walk would lead back into it.
 */
#include "platform/WalkedFolder.h"

#include <sys/stat.h>

#include "platform/FolderSearch.h"
#include "platform/Text.h"

namespace platform {

const wxString& WalkedFolder::Canonical() const
{
    // Computed on first use and kept; an empty value means not yet computed.
    if (canonical.empty())
        canonical = CanonicalPath(path);
    return canonical;
}

wxString LinkedFolderTarget(const wxString& strPath)
{
    struct stat target;
    if (stat(ToPathBytes(strPath).c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
        return wxString();
    return CanonicalPath(strPath);
}

bool LeadsBackIntoWalk(const WalkedFolder& here, const wxString& strLeadsTo)
{
    for (const WalkedFolder* inside = &here; inside; inside = inside->parent)
        if (HoldsPath(strLeadsTo, inside->Canonical()))
            return true;
    return false;
}

bool HoldsPath(const wxString& strFolder, const wxString& strPath)
{
    if (strFolder == "/")
        return true;
    // The added slash keeps /a from holding /ab.
    return strPath == strFolder || strPath.StartsWith(strFolder + "/");
}

} // namespace platform
