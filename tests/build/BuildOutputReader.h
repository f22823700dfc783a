// Independent readers of what a build writes: the site archive through
// libzip and zlib, the output program's resource section through windres.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace buildtest {

struct ArchiveEntry
{
    std::string name;
    bool encrypted = false;
    std::string data; // decrypted content (empty for folders)
};

// Opens the archive (its 4-byte trailer cut off unless told it has none) with libzip and the
// password; every entry in directory order with its content. Adds a test
// failure and returns what it could when an entry cannot be read.
std::vector<ArchiveEntry> ReadArchive(const std::string& archivePath, const std::string& password,
                                      bool hasTrailer = true);

// True when the archive's last 4 bytes, little-endian and XOR the trailer
// constant, equal zlib's CRC-32 of everything before them.
bool TrailerMatches(const std::string& archivePath);

// The resource section appended to a program file, as the bytes of a .res
// file (empty when there is none).
std::string ExtractResFile(const std::string& programPath);

// windres's .rc rendering of a program's resource section.
std::string DecompileResources(const std::string& programPath, const std::string& workFolder);

} // namespace buildtest
