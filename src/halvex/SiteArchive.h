// A built program's site archive (Resource/Velloc.dll): mapped read-only,
// checked against its 4-byte trailer before anything else reads it, then read
// with libzip to unpack the site (the entries under "data/") into a folder.
// CHalvexApp owns one for the time of start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <zip.h>

namespace halvex {

class CSiteArchive
{
public:
    // Maps the file and checks its trailer; throws CHalvexError when the file
    // cannot be read or the trailer is missing or does not match.
    explicit CSiteArchive(const std::string& path);
    ~CSiteArchive();
    CSiteArchive(const CSiteArchive&) = delete;
    CSiteArchive& operator=(const CSiteArchive&) = delete;

    // What unpacking needs: the bytes of the files under "data/", and how
    // many entries (files and folders) lie there.
    void UnpackedSize(std::uint64_t& bytes, std::uint64_t& entries) const;

    // Unpacks every entry under "data/" into targetFolder, which must exist
    // and be empty. Every entry name is checked before anything is written:
    // an absolute name, a ".." part or a symbolic link refuses the whole
    // archive. The files are unpacked by a few worker threads; stopRequested
    // is asked on the calling thread while they run, and when it says yes
    // the unpacking stops with CHalvexError. Throws CHalvexError on a wrong
    // password or damaged data.
    void Unpack(const std::string& password, const std::string& targetFolder,
                const std::function<bool()>& stopRequested) const;

private:
    // One file to unpack: its archive index and its path below the site folder.
    struct SiteEntry
    {
        zip_uint64_t m_nIndex;
        std::string m_strRelative;
    };

    zip_t* OpenReader() const;
    static void UnpackFile(zip_t* archive, const SiteEntry& entry, const std::string& targetFolder,
                           std::vector<char>& buffer);

    std::string m_strPath;
    const unsigned char* m_pData = nullptr;
    size_t m_nSize = 0;
};

} // namespace halvex
