// Deleting a folder tree that others may write into, and the questions asked
// before it: the stand-in for the recursive delete that the build runs on
// its output folders.
//
// Everything here works through descriptors: each folder is opened relative
// to the descriptor of its parent with O_NOFOLLOW | O_DIRECTORY, and each
// entry is examined and deleted relative to its own folder's descriptor. A
// symbolic link is never followed at any level, also when a folder is
// swapped for a link between the moment it is listed and the moment it is
// opened: the link is then deleted as the entry it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <wx/string.h>

namespace platform {

// openat(folderFd, name) of a real folder, never a link to one, for reading
// its entries: a descriptor, or -1 with errno set (ELOOP or ENOTDIR when the
// entry is a link or no folder).
int OpenFolderAt(int folderFd, const std::string& name);

// True when the open folder holds no entry; false when it holds one, or
// with the errno value in error when it cannot be listed.
bool IsFolderEmpty(int folderFd, int& error);

// The first entry that a removal could not delete, and why.
struct RemovalFailure
{
    std::string path; // relative to the folder the removal began in, "/" between names
    int error = 0;
    // Set when another user's folder stood in the way (the entry lies in it,
    // or is it): that folder, relative as path is ("" for the folder the
    // removal began in), and its owner.
    bool otherUser = false;
    std::string folder;
    uid_t owner = 0;
};

// Deletes every entry of the open folder at every depth, except the entry
// named by keep (a relative path "a/b", or empty) and the folders that lead
// to it. Goes on past what it cannot delete: true when nothing but the kept
// entry is left, else false with the first entry that stayed, and why, in
// failure. onEntry is told after each entry deleted. A folder of the user
// who runs this that lacks its owner's write or search permission gets them
// back before its entries are deleted.
bool RemoveFolderEntries(int folderFd, const std::string& keep, RemovalFailure& failure,
                         const std::function<void()>& onEntry = std::function<void()>());

// The bytes of disk the open folder's entries take, at every depth, links
// counted as themselves.
std::uint64_t FolderDiskUsage(int folderFd);

// The bytes the user may still write on the file system of the open entry;
// 0 when it cannot be asked.
std::uint64_t FreeDiskSpace(int fd);

// The login name of the user with that id, or the id as a number when the
// system knows no name for it.
wxString UserName(uid_t uid);

} // namespace platform
