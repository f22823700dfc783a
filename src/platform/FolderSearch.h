// Folder searches and path resolution as the build needs them.
//
// A search lists one folder's entries in the order NTFS gives them, the
// order in which the build packs a site and the IDE lists it: by name
// ignoring case, names that differ only in case by their exact text. It says
// of each whether it is a folder to walk, a file, or something else.
// A symbolic link to a folder is reported as something else, never as a
// folder, so a link cannot lead a delete outside the tree it was given; a
// walk that follows such links (the build's, the project panes') checks for
// loops with WalkedFolder.h.
#pragma once

#include <vector>
#include <wx/string.h>

namespace platform {

enum class EntryKind {
    Folder, // a real folder (not a link to one)
    File,   // a regular file, or a link to one
    Other   // a link to a folder, a dangling link, a device, a pipe, a socket
};

struct FolderEntry
{
    wxString name;
    EntryKind kind;
};

// The entries of the folder, without "." and "..", in that order. False
// (and no entries) when the folder cannot be opened.
bool SearchFolder(const wxString& folder, std::vector<FolderEntry>& entries);

// What the path itself is, without following a final symbolic link to a
// folder; Other also when nothing is there.
EntryKind GetEntryKind(const wxString& path);

// True when something other than a regular file is at the path once
// symbolic links are followed: a folder, a named pipe, a device, a socket.
// False for a regular file and when nothing is there. Such a file can block
// whoever opens or reads it, without end.
bool IsNonRegularFile(const wxString& path);

// What a path names, said the way a user is told why it is not copied or
// packed: what is there once links are followed, and whether a link leads
// there.
struct FileNature
{
    enum Kind {
        Missing, // nothing (for a link: a dangling one)
        Regular,
        Folder,
        NamedPipe,
        Socket,
        CharacterDevice,
        BlockDevice,
    } kind = Missing;
    bool link = false; // the path is a symbolic link to what kind names
};

FileNature GetFileNature(const wxString& path);

// True when both paths lead (through links, "..", or hard links) to one
// file that exists: the same device and inode. False when either is missing.
bool IsSameExistingFile(const wxString& a, const wxString& b);

// An absolute path with ".", "..", repeated separators and the symbolic links
// of its existing part resolved; the part that does not exist yet is appended
// as it is written. A relative path is taken against the current folder.
wxString CanonicalPath(const wxString& path);

// The most bytes a name of an entry may take in the folder (or, while it
// does not exist yet, in the nearest folder above it that does).
size_t LongestFileName(const wxString& folder);

} // namespace platform
