// Saving a whole file so that a reader never sees it half written and a
// failed save (a full disk, a file size limit, a folder without room for one
// more name) leaves the old file as it was. Used for project files and by the
// IDE's editors.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Writes data to path through a temporary file in the same folder (the
// folder of the link's final target when path is a symbolic link), written,
// flushed, fsynced and renamed over the target, keeping the target's
// permission bits and, where they may be given, its owner and group (new
// files: 0666 & ~umask). The temporary file is readable by its owner alone
// until the data is written; only then does it take those. Returns 0 on
// success or an errno value; on failure the target is unchanged and no
// temporary file remains. An existing writable file in a folder that takes
// no new name (one its user may not write) is written in place instead, its
// room claimed first: only a failure while writing (an I/O error) can then
// leave it half written.
int WriteFileAtomically(const std::string& pathBytes, const void* data, size_t size);

inline int WriteFileAtomically(const std::string& pathBytes, const std::string& data)
{
    return WriteFileAtomically(pathBytes, data.data(), data.size());
}

} // namespace platform
