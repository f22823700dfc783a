/*
 * Converts between the resource section appended to a program file and a ResourceSection of
 * entries. To read, ReadProgramResources stats the file, LocateSection finds the footer, and Parse
 * decodes the .res bytes at the section's offset. To write, WriteProgramResources copies the
 * executable part into a temporary file beside the target, appends Serialize's bytes and a footer,
 * copies the mode, and renames the temporary file over the target. Find, Put and Remove match an
 * entry on type and name by ResId equality, and on the exact language.
 */
#include "platform/ResourceSection.h"

#include "platform/FileDescriptor.h"
#include "platform/LittleEndian.h"
#include "platform/Text.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The footer holds the section's 8-byte length followed by these 8 bytes.
constexpr char kFooterMagic[8] = {'K', 'o', 'r', 'v', 'R', 'e', 's', '1'};
constexpr size_t kFooterSize = 16;
// Data version, memory flags, language, version, characteristics.
constexpr size_t kHeaderTailSize = 16;
// This is the size of the empty opening entry: 8 size bytes, two 4-byte ordinals and the 16-byte
// tail. No valid section is shorter.
constexpr size_t kEmptyEntrySize = 32;

// For example, 13 becomes 16 and 16 stays 16.
size_t Align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

void PadTo4(std::vector<std::uint8_t>& out)
{
    while (out.size() % 4)
        out.push_back(0);
}

// An ordinal (0xFFFF, id) or a NUL-terminated UTF-16 text, all inside
// [p, end). Advances p past it.
bool ReadId(const std::uint8_t*& p, const std::uint8_t* end, ResId& id)
{
    if (end - p < 2)
        return false;
    // The marker 0xFFFF means a 16-bit ordinal follows. Anything else starts a text.
    if (ReadLE16(p) == 0xFFFF) {
        if (end - p < 4)
            return false;
        id = ResId(ReadLE16(p + 2));
        p += 4;
        return true;
    }
    // The text runs up to a NUL unit. Reaching end without one fails.
    std::u16string text;
    for (;;) {
        if (end - p < 2)
            return false;
        const char16_t unit = ReadLE16(p);
        p += 2;
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    id = ResId(FromUtf16(text));
    return true;
}

void WriteId(std::vector<std::uint8_t>& out, const ResId& id)
{
    // Mirrors ReadId. No padding is added here; the caller aligns the header.
    if (id.IsOrdinal()) {
        AppendLE16(out, 0xFFFF);
        AppendLE16(out, id.Ordinal());
        return;
    }
    for (char16_t unit : ToUtf16(id.Text()))
        AppendLE16(out, unit);
    AppendLE16(out, 0);
}

bool ReadAll(int fd, void* buffer, size_t size, off_t offset)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        // pread reads at an explicit offset and leaves the descriptor's position alone.
        // Interrupted calls are retried.
        const ssize_t n = pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // An early end of file becomes EIO, so callers always find errno set.
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool WriteAll(int fd, const void* buffer, size_t size)
{
    auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        // Partial writes continue from where they stopped. EINTR is retried.
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Where the executable part of an open program file ends and how long its
// section is. False with errno set when the footer is damaged.
bool LocateSection(int fd, std::uint64_t fileSize, std::uint64_t& execLength, std::uint64_t& sectionLength)
{
    // Until a footer is found, the whole file counts as executable, with no section.
    execLength = fileSize;
    sectionLength = 0;
    // A file too short to hold a footer simply has no section.
    if (fileSize < kFooterSize)
        return true;
    std::uint8_t footer[kFooterSize];
    if (!ReadAll(fd, footer, kFooterSize, off_t(fileSize - kFooterSize)))
        return false;
    // Without the magic there is no section, which is not an error.
    if (std::memcmp(footer + 8, kFooterMagic, sizeof kFooterMagic) != 0)
        return true;
    // The length is stored low 32 bits first.
    const std::uint64_t length =
        std::uint64_t(ReadLE32(footer)) | (std::uint64_t(ReadLE32(footer + 4)) << 32);
    // Because fileSize >= 16 here, the subtraction cannot wrap. For example, fileSize 1000 and
    // length 200 give execLength 1000 - 16 - 200 = 784.
    if (length < kEmptyEntrySize || length > fileSize - kFooterSize) {
        errno = ENOEXEC;
        return false;
    }
    sectionLength = length;
    execLength = fileSize - kFooterSize - length;
    return true;
}

std::uint16_t DefaultMemoryFlags(const ResId& type)
{
    // What windres gives these types: moveable, pure, and discardable for the
    // ones Windows may reload from the file at will.
    if (type.IsOrdinal() && (type.Ordinal() == kResTypeIcon || type.Ordinal() == kResTypeGroupIcon ||
                             type.Ordinal() == kResTypeString))
        return 0x1030;
    // Put uses these defaults only for new entries whose memoryFlags are 0.
    return 0x0030;
}

bool Matches(const ResourceEntry& e, const ResId& type, const ResId& name)
{
    return e.type == type && e.name == name;
}

} // namespace

bool ResId::operator==(const ResId& other) const
{
    // An ordinal never equals a text, so ResId(5) != ResId("5").
    if (m_bOrdinal != other.m_bOrdinal)
        return false;
    if (m_bOrdinal)
        return m_nOrdinal == other.m_nOrdinal;
    return m_strText.CmpNoCase(other.m_strText) == 0;
}

void ResourceError::Set(int errorCode)
{
    code = errorCode;
    // The strerror text is converted from UTF-8.
    text = wxString::FromUTF8(std::strerror(errorCode));
}

bool ResourceSection::Parse(const std::uint8_t* bytes, size_t size)
{
    // Entries are gathered in a local vector and stored only on success, so any failure leaves the
    // section empty.
    m_entries.clear();
    std::vector<ResourceEntry> entries;
    size_t offset = 0;
    bool first = true;
    while (offset < size) {
        // Each entry needs at least its two 32-bit sizes.
        if (size - offset < 8)
            return false;
        const std::uint8_t* entry = bytes + offset;
        const std::uint32_t dataSize = ReadLE32(entry);
        const std::uint32_t headerSize = ReadLE32(entry + 4);
        // The checks run in this order so that size - offset - headerSize cannot underflow.
        if (headerSize < 8 || headerSize > size - offset || dataSize > size - offset - headerSize)
            return false;
        const std::uint8_t* headerEnd = entry + headerSize;
        const std::uint8_t* p = entry + 8;
        ResourceEntry e;
        if (!ReadId(p, headerEnd, e.type) || !ReadId(p, headerEnd, e.name))
            return false;
        // Alignment is measured from the entry's start, which is itself 4-aligned. For example, 8
        // + 4 (ordinal) + 6 (name "AB") = 18 is rounded up to 20.
        p = entry + Align4(size_t(p - entry));
        // Rounding up can pass headerEnd, so that is checked before the 16-byte tail is read.
        if (p > headerEnd || size_t(headerEnd - p) < kHeaderTailSize)
            return false;
        e.dataVersion = ReadLE32(p);
        e.memoryFlags = ReadLE16(p + 4);
        e.language = ReadLE16(p + 6);
        e.version = ReadLE32(p + 8);
        e.characteristics = ReadLE32(p + 12);
        // The first entry is checked and dropped; Serialize writes it again.
        if (first) {
            // The empty entry that opens every .res file.
            if (dataSize != 0 || !e.type.IsOrdinal() || e.type.Ordinal() != 0)
                return false;
            first = false;
        } else {
            e.data.assign(headerEnd, headerEnd + dataSize);
            entries.push_back(std::move(e));
        }
        // An aligned offset past size simply ends the loop.
        offset = Align4(offset + headerSize + dataSize);
    }
    // Empty input lacks the required opening entry.
    if (first)
        return false;
    m_entries = std::move(entries);
    return true;
}

std::vector<std::uint8_t> ResourceSection::Serialize() const
{
    std::vector<std::uint8_t> out;
    auto writeEntry = [&out](const ResourceEntry& e) {
        // The header is built on its own so its size is known before the two sizes are written.
        std::vector<std::uint8_t> header;
        WriteId(header, e.type);
        WriteId(header, e.name);
        // The header is measured from the entry's start, whose first 8 bytes
        // are the two sizes.
        while ((header.size() + 8) % 4)
            header.push_back(0);
        // For example, an ordinal type (4 bytes) plus the name "ICON" (10 bytes) gives 14. Since
        // 14 + 8 = 22, it is padded to 16, and the tail makes headerSize 8 + 16 + 16 = 40.
        AppendLE32(header, e.dataVersion);
        AppendLE16(header, e.memoryFlags);
        AppendLE16(header, e.language);
        AppendLE32(header, e.version);
        AppendLE32(header, e.characteristics);
        AppendLE32(out, std::uint32_t(e.data.size()));
        AppendLE32(out, std::uint32_t(header.size() + 8));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
        // Padding the data keeps the next entry 4-aligned, matching Parse's Align4.
        PadTo4(out);
    };
    // A default ResourceEntry has ordinal 0 for both type and name and no data: the empty opening
    // entry.
    writeEntry(ResourceEntry());
    for (const ResourceEntry& e : m_entries)
        writeEntry(e);
    return out;
}

const ResourceEntry* ResourceSection::Find(const ResId& type, const ResId& name, std::uint16_t language) const
{
    // The first match in file order wins.
    for (const ResourceEntry& e : m_entries)
        if (e.language == language && Matches(e, type, name))
            return &e;
    return nullptr;
}

std::vector<ResId> ResourceSection::Names(const ResId& type) const
{
    std::vector<ResId> names;
    // A name held in several languages is listed once.
    for (const ResourceEntry& e : m_entries)
        if (e.type == type && std::find(names.begin(), names.end(), e.name) == names.end())
            names.push_back(e.name);
    std::stable_sort(names.begin(), names.end(), [](const ResId& a, const ResId& b) {
        if (a.IsOrdinal() != b.IsOrdinal())
            return !a.IsOrdinal();
        if (a.IsOrdinal())
            return a.Ordinal() < b.Ordinal();
        // Texts are compared by their upper-cased form, so "abc" and "ABC" sort together.
        return a.Text().Upper() < b.Text().Upper();
    });
    return names;
}

std::vector<std::uint16_t> ResourceSection::Languages(const ResId& type, const ResId& name) const
{
    std::vector<std::uint16_t> languages;
    // Each language is listed once, even if an entry is duplicated.
    for (const ResourceEntry& e : m_entries)
        if (Matches(e, type, name) &&
            std::find(languages.begin(), languages.end(), e.language) == languages.end())
            languages.push_back(e.language);
    std::sort(languages.begin(), languages.end());
    return languages;
}

void ResourceSection::Put(ResourceEntry entry)
{
    // An existing entry keeps its header words and memory flags; only its data changes.
    for (ResourceEntry& e : m_entries) {
        if (e.language == entry.language && Matches(e, entry.type, entry.name)) {
            e.data = std::move(entry.data);
            return;
        }
    }
    if (entry.memoryFlags == 0)
        entry.memoryFlags = DefaultMemoryFlags(entry.type);
    m_entries.push_back(std::move(entry));
}

bool ResourceSection::Remove(const ResId& type, const ResId& name, std::uint16_t language)
{
    // Only the first matching entry is erased.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->language == language && Matches(*it, type, name)) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

bool ReadProgramResources(const wxString& path, ResourceSection& section, ResourceError& error)
{
    // Cleared first, so every failure path leaves the section empty.
    section.Clear();
    FileDescriptor fd(open(ToPathBytes(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) {
        error.Set(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        // A directory reports EISDIR; any other non-regular file reports EINVAL.
        error.Set(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    std::uint64_t execLength = 0, sectionLength = 0;
    if (!LocateSection(fd.Get(), std::uint64_t(st.st_size), execLength, sectionLength)) {
        error.Set(errno);
        return false;
    }
    if (sectionLength == 0)
        return true;
    // LocateSection has bounded sectionLength by the file size.
    std::vector<std::uint8_t> bytes(sectionLength);
    if (!ReadAll(fd.Get(), bytes.data(), bytes.size(), off_t(execLength))) {
        error.Set(errno);
        return false;
    }
    // A malformed section is reported as ENOEXEC, not as a read error.
    if (!section.Parse(bytes.data(), bytes.size())) {
        error.Set(ENOEXEC);
        return false;
    }
    return true;
}

bool WriteProgramResources(const wxString& path, const ResourceSection& section, ResourceError& error)
{
    auto fail = [&error](int code) {
        error.Set(code);
        return false;
    };
    // Replace the file a link points to, not the link.
    std::unique_ptr<char, decltype(&free)> real(realpath(ToPathBytes(path).c_str(), nullptr), &free);
    if (!real)
        return fail(errno);
    // The temporary file is made in the resolved target's directory, so rename replaces it within
    // one filesystem.
    const std::string target = real.get();

    FileDescriptor in(open(target.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (in.Get() < 0 || fstat(in.Get(), &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    // A file without write permission is read-only, even to root.
    if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
        return fail(EACCES);
    std::uint64_t execLength = 0, sectionLength = 0;
    if (!LocateSection(in.Get(), std::uint64_t(st.st_size), execLength, sectionLength))
        return fail(errno);

    // realpath returns an absolute path, so a slash is found. For example, /usr/bin/tool gives
    // /usr/bin/.tool.XXXXXX.
    const size_t slash = target.rfind('/');
    std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    // mkostemp fills in the XXXXXX and creates a new file that did not exist before.
    FileDescriptor out(mkostemp(&temp[0], O_CLOEXEC));
    if (out.Get() < 0)
        return fail(errno);

    auto failAndRemove = [&](int code) {
        unlink(temp.c_str());
        return fail(code);
    };
    // The executable part is copied in 64 KiB chunks, from offset 0 up to execLength.
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t copied = 0; copied < execLength;) {
        const size_t chunk = size_t(std::min<std::uint64_t>(buffer.size(), execLength - copied));
        if (!ReadAll(in.Get(), buffer.data(), chunk, off_t(copied)) ||
            !WriteAll(out.Get(), buffer.data(), chunk))
            return failAndRemove(errno);
        copied += chunk;
    }
    // An empty section leaves just the executable part, with no footer, which LocateSection reads
    // as having no resources.
    if (!section.IsEmpty()) {
        std::vector<std::uint8_t> bytes = section.Serialize();
        const std::uint64_t length = bytes.size();
        // The footer mirrors LocateSection: length low word, high word, then the magic.
        AppendLE32(bytes, std::uint32_t(length));
        AppendLE32(bytes, std::uint32_t(length >> 32));
        bytes.insert(bytes.end(), kFooterMagic, kFooterMagic + sizeof kFooterMagic);
        if (!WriteAll(out.Get(), bytes.data(), bytes.size()))
            return failAndRemove(errno);
    }
    // Ownership is kept where we may give it away; the mode always is.
    const bool ownerKept = fchown(out.Get(), st.st_uid, st.st_gid) == 0;
    (void)ownerKept;
    // The mask keeps the setuid, setgid and sticky bits. fsync puts the data on disk before the
    // name switches.
    if (fchmod(out.Get(), st.st_mode & 07777) != 0 || fsync(out.Get()) != 0)
        return failAndRemove(errno);
    // Release hands the descriptor to close so it is not closed twice, and a failing close is
    // reported.
    if (close(out.Release()) != 0)
        return failAndRemove(errno);
    // rename replaces the target in one step; until then the old file is untouched.
    if (rename(temp.c_str(), target.c_str()) != 0)
        return failAndRemove(errno);
    return true;
}

} // namespace platform
