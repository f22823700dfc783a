// The archive's byte layout: the fixed fields of local headers, central
// records and the extended timestamp, the flags and attributes the writer
// sets, and the rule for which names are stored rather than deflated. The web
// server program reads these bytes, so they are an external interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <wx/datetime.h>

namespace zipwriter {

constexpr std::uint32_t kEncryptionHeaderLength = 12;
constexpr std::uint16_t kLocalExtraLength = 17;
constexpr std::uint16_t kCentralExtraLength = 9;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = 0x0B17;
constexpr std::uint64_t kMaxFieldValue = 0xFFFFFFFFu;
constexpr std::size_t kMaxEntries = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagMaximumCompression = 0x0002;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;

constexpr std::uint32_t kAttributesFolder = 0x41C00010u;
constexpr std::uint32_t kAttributesMemory = 0x81800000u;
constexpr std::uint32_t kUnixRegular = 0x80000000u;
constexpr std::uint32_t kUnixOwnerRead = 0x01000000u;
constexpr std::uint32_t kUnixOwnerWrite = 0x00800000u;
constexpr std::uint32_t kUnixOwnerExecute = 0x00400000u;

// One per successfully added entry, until the central directory is written.
struct ZipEntryRecord
{
    std::uint16_t centralFlags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t localFlags = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;
    std::int32_t modificationTime = 0;
    std::string name; // UTF-8, "/" separated
};

// Little-endian field writer for headers.
class ByteSink
{
public:
    explicit ByteSink(std::string& out) : m_out(out) {}
    void U16(std::uint32_t v)
    {
        m_out.push_back(static_cast<char>(v & 0xFF));
        m_out.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U8(std::uint32_t v) { m_out.push_back(static_cast<char>(v & 0xFF)); }
    void Bytes(const std::string& s) { m_out.append(s); }

private:
    std::string& m_out;
};

struct DosStamp
{
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// Everything the add needs to know about its source before the header.
struct SourceFacts
{
    std::uint32_t externalAttributes = 0;
    DosStamp dos;
    std::int32_t modificationTime = 0;
    std::int32_t accessTime = 0;
    std::int32_t creationTime = 0;
};

DosStamp ToDosStamp(const wxDateTime::Tm& tm);
std::uint32_t ReadLe32(const std::uint8_t* p);
// True for names whose extension marks data that is already compressed.
bool HasStoredSuffix(const std::string& name);
// The local header up to the name; the extra field follows it.
std::string LocalHeader(const ZipEntryRecord& r);
std::string CentralRecord(const ZipEntryRecord& r);
// The local extended timestamp: modification, access and creation time.
std::string ExtraField(const SourceFacts& facts);
// What follows an entry's data when its local header could not carry the
// CRC-32 and sizes (an encrypted entry): the record's values, signed.
std::string DataDescriptor(const ZipEntryRecord& r);
// Appends the end of central directory record (one disk, no comment).
void AppendEndRecord(std::string& out, std::size_t entries, std::uint32_t directorySize,
                     std::uint32_t directoryOffset);

} // namespace zipwriter
