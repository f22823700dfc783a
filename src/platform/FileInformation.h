// What the original code learned from GetFileInformationByHandle: the Windows
// attribute bits and the three file times, here derived from an open POSIX
// descriptor. Used by the archive writer for each file it packs.
//
// Attribute mapping on Linux: read-only when the owner may not write; hidden
// when the name starts with "."; directory for folders; archive for every
// entry that is not a folder (a file here is always "not yet backed up");
// system never.
#pragma once

#include <cstdint>
#include <wx/string.h>

namespace platform {

constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeHidden = 0x02;
constexpr std::uint32_t kFileAttributeSystem = 0x04;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeArchive = 0x20;

struct FileInformation
{
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    // Seconds since 1970-01-01 00:00:00 UTC. The creation time is the birth
    // time where the file system keeps one, else the last-write time.
    std::int64_t lastWriteTime = 0;
    std::int64_t lastAccessTime = 0;
    std::int64_t creationTime = 0;
    // Neither a folder nor a device, pipe or socket: reading it gives its
    // stored bytes and ends.
    bool regularFile = false;
};

// Reads the information of the file open on descriptor fd; path supplies the
// name for the hidden attribute. False when the descriptor cannot be queried.
bool GetFileInformation(int fd, const wxString& path, FileInformation& info);

} // namespace platform
