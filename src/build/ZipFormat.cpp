#include "build/ZipFormat.h"

#include <cstring>

namespace zipwriter {

namespace {

// Extensions of data that is already compressed; such entries are stored.
const char* const kStoredSuffixes[] = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};

// The fields that the local header and the central record share, from
// "version needed" to the extra field's length.
void SharedHeaderFields(ByteSink& s, const ZipEntryRecord& r, std::uint16_t flags, std::uint16_t extraLength)
{
    s.U16(kVersionNeeded);
    s.U16(flags);
    s.U16(r.method);
    s.U16(r.dosTime);
    s.U16(r.dosDate);
    s.U32(r.crc);
    s.U32(r.compressedSize);
    s.U32(r.uncompressedSize);
    s.U16(static_cast<std::uint32_t>(r.name.size()));
    s.U16(extraLength);
}

} // namespace

DosStamp ToDosStamp(const wxDateTime::Tm& tm)
{
    DosStamp stamp;
    // DOS time keeps only even seconds. For example, 14:30:59 gives 14<<11 | 30<<5 | 29 = 29661.
    stamp.time = static_cast<std::uint16_t>(tm.hour << 11 | tm.min << 5 | tm.sec / 2);
    stamp.date =
        static_cast<std::uint16_t>((tm.year - 1980) << 9 | (static_cast<int>(tm.mon) + 1) << 5 | tm.mday);
    return stamp;
}

std::uint32_t ReadLe32(const std::uint8_t* p)
{
    // p[3] is widened before the 24-bit shift so that a high byte of 0x80 or more does not shift
    // into the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool HasStoredSuffix(const std::string& name)
{
    // Only the text from the last dot counts. "a.tar.gz" yields ".gz" and matches, while
    // "x.zip/readme" yields ".zip/readme", whose length matches no suffix.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = name.substr(dot);
    for (const char* suffix : kStoredSuffixes) {
        if (extension.size() != std::strlen(suffix))
            continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size() && same; ++i) {
            char c = extension[i];
            // The comparison folds only ASCII upper case, so "DATA.ZIP" matches.
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == suffix[i];
        }
        if (same)
            return true;
    }
    return false;
}

std::string LocalHeader(const ZipEntryRecord& r)
{
    std::string out;
    ByteSink s(out);
    s.U32(0x04034B50u);
    // The name's length and the extra length are announced here, but only the name follows; the
    // caller appends ExtraField's 17 bytes.
    SharedHeaderFields(s, r, r.localFlags, kLocalExtraLength);
    s.Bytes(r.name);
    return out;
}

std::string CentralRecord(const ZipEntryRecord& r)
{
    std::string out;
    ByteSink s(out);
    s.U32(0x02014B50u);
    s.U16(kVersionMadeBy);
    SharedHeaderFields(s, r, r.centralFlags, kCentralExtraLength);
    s.U16(0); // comment length
    s.U16(0); // disk number start
    s.U16(0); // internal attributes
    s.U32(r.externalAttributes);
    s.U32(r.localHeaderOffset);
    s.Bytes(r.name);
    // Extended timestamp: modification time only.
    s.Bytes("UT");
    // The data size 5 is the flags byte plus one 4-byte time; with the 4-byte tag and size this
    // makes kCentralExtraLength's 9.
    s.U16(5);
    s.U8(1);
    s.U32(static_cast<std::uint32_t>(r.modificationTime));
    return out;
}

std::string ExtraField(const SourceFacts& facts)
{
    std::string out;
    ByteSink extra(out);
    extra.Bytes("UT");
    // The data size 13 is the flags byte plus three 4-byte times; with the tag and size the field
    // totals kLocalExtraLength's 17.
    extra.U16(13);
    extra.U8(7);
    extra.U32(static_cast<std::uint32_t>(facts.modificationTime));
    extra.U32(static_cast<std::uint32_t>(facts.accessTime));
    extra.U32(static_cast<std::uint32_t>(facts.creationTime));
    return out;
}

std::string DataDescriptor(const ZipEntryRecord& r)
{
    std::string out;
    ByteSink s(out);
    s.U32(0x08074B50u);
    s.U32(r.crc);
    s.U32(r.compressedSize);
    s.U32(r.uncompressedSize);
    return out;
}

void AppendEndRecord(std::string& out, std::size_t entries, std::uint32_t directorySize,
                     std::uint32_t directoryOffset)
{
    ByteSink s(out);
    s.U32(0x06054B50u);
    s.U16(0); // this disk
    s.U16(0); // the disk where the directory starts
    // The entry count is written twice: once as the entries on this disk and once as the total.
    s.U16(static_cast<std::uint32_t>(entries));
    s.U16(static_cast<std::uint32_t>(entries));
    s.U32(directorySize);
    s.U32(directoryOffset);
    s.U16(0); // comment length
}

} // namespace zipwriter
