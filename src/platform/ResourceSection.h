// The resources of a program file, in the layout of a Win32 .res file.
//
// A program file here is an ELF executable followed by a resource section:
// the bytes of a standard .res file (the empty first entry, then one header
// and one data block per resource, each DWORD-aligned), and after it a footer
// of 16 bytes: the section's length as a 64-bit little-endian number and the
// magic "KorvRes1". windres writes such a section from an .rc script and reads
// one back for inspection. The executable part before the section is never
// changed by anything in this file.
//
// ResourceSection is a plain value: the resource entries in file order. The
// reader (ResourceModule), the updater (ResourceUpdate) and the build tool
// that attaches windres's output to a program all work through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace platform {

// Standard resource type ordinals.
inline constexpr int kResTypeIcon = 3;
inline constexpr int kResTypeString = 6;
inline constexpr int kResTypeRcData = 10;
inline constexpr int kResTypeGroupIcon = 14;
inline constexpr int kResTypeVersion = 16;

// English (United States): the language of every resource the programs write.
inline constexpr std::uint16_t kLanguageEnglishUS = 1033;

// A resource type or name: a 16-bit ordinal or a text. Texts compare without
// regard to case, as Win32 resource names do.
class ResId
{
public:
    ResId() = default;
    ResId(int ordinal) : m_nOrdinal(static_cast<std::uint16_t>(ordinal)) {}
    ResId(const wxString& text) : m_bOrdinal(false), m_strText(text) {}
    ResId(const char* text) : ResId(wxString(text)) {}
    ResId(const wchar_t* text) : ResId(wxString(text)) {}

    bool IsOrdinal() const { return m_bOrdinal; }
    std::uint16_t Ordinal() const { return m_nOrdinal; }
    const wxString& Text() const { return m_strText; }

    bool operator==(const ResId& other) const;
    bool operator!=(const ResId& other) const { return !(*this == other); }

private:
    bool m_bOrdinal = true;
    std::uint16_t m_nOrdinal = 0;
    wxString m_strText;
};

struct ResourceEntry
{
    ResId type;
    ResId name;
    std::uint16_t language = 0;
    std::uint16_t memoryFlags = 0;
    std::uint32_t dataVersion = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    std::vector<std::uint8_t> data;
};

// A failure as the system reports it: an errno value and its text.
struct ResourceError
{
    int code = 0;
    wxString text;

    void Set(int errorCode);
};

class ResourceSection
{
public:
    // Reads the bytes of a .res file. False, and the section left empty, when
    // any header or data block would reach beyond the bytes given or the first
    // entry is not the empty one.
    bool Parse(const std::uint8_t* bytes, size_t size);

    // The bytes of a .res file holding these entries.
    std::vector<std::uint8_t> Serialize() const;

    const std::vector<ResourceEntry>& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }
    void Clear() { m_entries.clear(); }

    const ResourceEntry* Find(const ResId& type, const ResId& name, std::uint16_t language) const;

    // Names of one type in the order Win32 enumerates them: texts first,
    // sorted without regard to case, then ordinals ascending.
    std::vector<ResId> Names(const ResId& type) const;

    // Languages of one resource, ascending.
    std::vector<std::uint16_t> Languages(const ResId& type, const ResId& name) const;

    // Replaces the entry with the same type, name and language (keeping its
    // header words) or appends a new one.
    void Put(ResourceEntry entry);

    // False when there was no such entry.
    bool Remove(const ResId& type, const ResId& name, std::uint16_t language);

private:
    std::vector<ResourceEntry> m_entries;
};

// Reads the resource section of a program file. A file without a footer has
// no resources (true, empty section). False with the error for a file that
// cannot be read or whose section is damaged (ENOEXEC).
bool ReadProgramResources(const wxString& path, ResourceSection& section, ResourceError& error);

// Rewrites a program file with the given resources after its executable part.
// The new file is written beside the old one under a temporary name, takes
// its permission bits and then replaces it, so a failure leaves the program as
// it was. An empty section writes no section at all.
bool WriteProgramResources(const wxString& path, const ResourceSection& section, ResourceError& error);

} // namespace platform
