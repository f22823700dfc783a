#include "build/MyExeFileCRC.h"

#include <cerrno>
#include <unistd.h>
#include <vector>
#include <wx/file.h>
#include <wx/log.h>

#include "build/ArchiveTrailerKey.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderSearch.h"

std::uint32_t CMyExeFileCRC::AppendFileCrc(const wxString& path)
{
    // Failures are the result (with LastError), not log messages.
    wxLogNull quiet;
    m_nLastError = 0;
    auto fail = [this](int error) {
        m_nLastError = error != 0 ? error : EIO;
        return 0u;
    };
    if (platform::GetEntryKind(path) != platform::EntryKind::File)
        return fail(ENOENT);
    wxFile file(platform::OpenPath(path, O_RDWR));
    if (!file.IsOpened())
        return fail(errno);

    // Read in blocks rather than the whole archive at once: the checksum is the
    // same and memory stays flat however large the site is.
    std::vector<std::uint8_t> block(1 << 16);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        ssize_t got = file.Read(block.data(), block.size());
        if (got == wxInvalidOffset)
            return fail(errno);
        if (got == 0)
            break;
        UpdateCrc(static_cast<std::size_t>(got), block.data(), GetCrcTable(), crc);
    }
    crc = ~crc; // 0 for an empty file, the CRC-32 of no bytes

    if (!WriteTrailer(file, crc))
        return 0;
    if (!file.Close())
        return fail(errno);
    return crc;
}

bool CMyExeFileCRC::AppendTrailer(const wxString& path, std::uint32_t crc)
{
    wxLogNull quiet;
    m_nLastError = 0;
    if (platform::GetEntryKind(path) != platform::EntryKind::File) {
        m_nLastError = ENOENT;
        return false;
    }
    wxFile file(platform::OpenPath(path, O_RDWR));
    if (!file.IsOpened() || !WriteTrailer(file, crc) || !file.Close()) {
        if (m_nLastError == 0)
            m_nLastError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool CMyExeFileCRC::WriteTrailer(wxFile& file, std::uint32_t crc)
{
    const std::uint32_t mixed = crc ^ korv::kArchiveTrailerMix;
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(mixed), static_cast<std::uint8_t>(mixed >> 8),
                                     static_cast<std::uint8_t>(mixed >> 16),
                                     static_cast<std::uint8_t>(mixed >> 24)};
    const wxFileOffset length = file.SeekEnd();
    if (length == wxInvalidOffset) {
        m_nLastError = errno != 0 ? errno : EIO;
        return false;
    }
    errno = 0;
    if (file.Write(trailer, sizeof trailer) != sizeof trailer) {
        // Part of a trailer would pass for a damaged archive rather than an
        // unstamped one; take it back.
        m_nLastError = errno != 0 ? errno : ENOSPC;
        const bool trimmed = ftruncate(file.fd(), length) == 0;
        (void)trimmed;
        return false;
    }
    return true;
}
