// CVersionInfo: the version resource (VS_VERSION_INFO block) of one program
// file as objects. The build worker keeps one on its stack: it reads the
// block of the output program, sets its strings and version numbers and
// writes the whole block back under the same name and language. The file is
// not held open between the read and the write.
#pragma once

#include "build/StringFileInfo.h"
#include "platform/ResourceSection.h"

#include <cstdint>
#include <optional>
#include <wx/string.h>

// The fixed part of a version block: 13 little-endian 32-bit words.
struct VsFixedFileInfo
{
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
static_assert(sizeof(VsFixedFileInfo) == 52, "the fixed part is 52 bytes");

class CVersionInfoBuffer;

class CVersionInfo
{
public:
    // Reads the file's first version block (ReadVersionResource).
    explicit CVersionInfo(const wxString& strFileName);
    virtual ~CVersionInfo();

    CVersionInfo(const CVersionInfo&) = delete;
    CVersionInfo& operator=(const CVersionInfo&) = delete;

    // Fills the objects from the first version block of the file. False when
    // the file cannot be loaded or holds no readable block; the object then
    // holds no tables. A block whose lengths claim more than it holds is read
    // as far as it is valid.
    bool ReadVersionResource(const wxString& strFileName);

    // Rebuilds the block and writes it into the file (an empty path: the file
    // given to the constructor). False when the update cannot be opened or
    // committed, or when the block would outgrow the 16-bit lengths of its
    // format (nothing is written then).
    bool WriteVersionResource(const wxString& strFileName = wxString());

    // Whether the block as it stands now fits the 16-bit lengths of its
    // format, so that WriteVersionResource would write it.
    bool FitsItsFormat() const;

    // Why the last WriteVersionResource could not open or commit its update
    // (code 0 when it succeeded or refused an outgrown block).
    const platform::ResourceError& LastWriteError() const { return m_writeError; }

    // "FileVersion" / "ProductVersion" in every string table, as "a, b, c, d"
    // from the high and low halves of the two words.
    void SetFileVersionString(std::uint32_t dwMostSignificant, std::uint32_t dwLeastSignificant);
    void SetProductVersionString(std::uint32_t dwMostSignificant, std::uint32_t dwLeastSignificant);

    CStringFileInfo m_stringFileInfo;
    VsFixedFileInfo m_vsFixedFileInfo;
    wxString m_strFileName;
    wxString m_strResourceName;
    std::optional<platform::ResId> m_lpszResourceName;
    std::uint16_t m_wLanguage;
    bool m_bStringFileInfoFirst;

private:
    platform::ResourceError m_writeError;

    // The whole block in its file layout; false when it outgrew its format.
    bool BuildBlock(CVersionInfoBuffer& buffer) const;

    void SetVersionString(const wxString& strName, std::uint32_t dwMostSignificant,
                          std::uint32_t dwLeastSignificant);
};
