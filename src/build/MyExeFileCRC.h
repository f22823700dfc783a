// CMyExeFileCRC stamps a finished site archive with its 4-byte trailer: the
// CRC-32 of the whole file XOR korv::kArchiveTrailerMix, appended little-endian.
// The build worker makes one on its stack after packing; the web server program
// checks the trailer with the same constant before it opens the archive.
#pragma once

#include <cstdint>
#include <wx/string.h>

#include "build/Crc32.h"

class wxFile;

class CMyExeFileCRC : public CRC_32
{
public:
    virtual ~CMyExeFileCRC() = default;

    // Returns the CRC-32 of the file as it was before the trailer (not mixed),
    // or 0 when nothing was appended (missing or locked file, read failure).
    std::uint32_t AppendFileCrc(const wxString& path);

    // Appends the trailer for a CRC-32 already known for the whole file, as the
    // archive writer computes it while writing, without reading the file; false
    // (with LastError) when nothing was appended.
    bool AppendTrailer(const wxString& path, std::uint32_t crc);

    // 0 after a successful AppendFileCrc, else the errno value of the step
    // that failed (a CRC of 0 is a valid result, so it cannot tell).
    int LastError() const { return m_nLastError; }

private:
    bool WriteTrailer(wxFile& file, std::uint32_t crc);

    int m_nLastError = 0;
};
