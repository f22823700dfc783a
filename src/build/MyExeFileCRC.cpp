#include "build/MyExeFileCRC.h"

#include <vector>
#include <wx/file.h>
#include <wx/log.h>

#include "build/ArchiveTrailerKey.h"

std::uint32_t CMyExeFileCRC::AppendFileCrc(const wxString& path)
{
    // Failures are the result, not log messages: the build ignores them.
    wxLogNull quiet;
    wxFile file;
    if (!wxFile::Exists(path) || !file.Open(path, wxFile::read_write))
        return 0;

    // Read in blocks rather than the whole archive at once: the checksum is the
    // same and memory stays flat however large the site is.
    std::vector<std::uint8_t> block(1 << 16);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        ssize_t got = file.Read(block.data(), block.size());
        if (got == wxInvalidOffset)
            return 0;
        if (got == 0)
            break;
        UpdateCrc(static_cast<std::size_t>(got), block.data(), GetCrcTable(), crc);
    }
    crc = ~crc; // 0 for an empty file, the CRC-32 of no bytes

    const std::uint32_t mixed = crc ^ korv::kArchiveTrailerMix;
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(mixed), static_cast<std::uint8_t>(mixed >> 8),
                                     static_cast<std::uint8_t>(mixed >> 16),
                                     static_cast<std::uint8_t>(mixed >> 24)};
    if (file.SeekEnd() == wxInvalidOffset || file.Write(trailer, sizeof trailer) != sizeof trailer)
        return 0;
    if (!file.Close())
        return 0;
    return crc;
}
