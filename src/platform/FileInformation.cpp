/*
 * Fills a FileInformation from one statx call on the descriptor itself, with an empty path and
 * AT_EMPTY_PATH.
 */
#include "platform/FileInformation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/PathRules.h"

namespace platform {

bool GetFileInformation(int fd, const wxString& path, FileInformation& info)
{
    struct statx st
    {
    };
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;

    // Resets every field, so nothing from a reused struct survives.
    info = FileInformation();
    const bool folder = S_ISDIR(st.stx_mode);
    if (folder)
        info.attributes |= kFileAttributeDirectory;
    else
        info.attributes |= kFileAttributeArchive;
    // Only the owner's write bit counts: a file that only its group may write is still read-only.
    if ((st.stx_mode & S_IWUSR) == 0)
        info.attributes |= kFileAttributeReadOnly;
    if (FileNamePart(path).StartsWith("."))
        info.attributes |= kFileAttributeHidden;

    info.regularFile = S_ISREG(st.stx_mode);
    info.size = folder ? 0 : st.stx_size;
    info.lastWriteTime = st.stx_mtime.tv_sec;
    info.lastAccessTime = st.stx_atime.tv_sec;
    // stx_mask shows whether the file system filled in the birth time.
    info.creationTime = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
    return true;
}

} // namespace platform
