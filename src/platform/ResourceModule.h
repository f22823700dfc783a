// A program file's resources loaded for reading: the stand-in for Win32's
// LoadLibraryEx as a data file with EnumResourceNames,
// EnumResourceLanguages, FindResource and LoadString. No code of the file
// runs and the file is not held open after Load.
//
// OwnResources() is the running program's own module (/proc/self/exe), read
// once and shared read-only: lumbrex reads its settings, icon and splash
// picture from it.
#pragma once

#include "platform/ResourceSection.h"

#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace platform {

class ResourceModule
{
public:
    // False with LastError() when the file cannot be read or its resource
    // section is damaged. A file without resources loads, empty.
    bool Load(const wxString& path);

    const ResourceError& LastError() const { return m_error; }
    const ResourceSection& Section() const { return m_section; }

    std::vector<ResId> EnumNames(const ResId& type) const { return m_section.Names(type); }
    std::vector<std::uint16_t> EnumLanguages(const ResId& type, const ResId& name) const
    {
        return m_section.Languages(type, name);
    }

    // The data of one resource in one language; null when there is none.
    const std::vector<std::uint8_t>* Find(const ResId& type, const ResId& name, std::uint16_t language) const;

    // The data of a resource in whichever language the system would choose:
    // neutral, then English (United States), then the first the file holds.
    const std::vector<std::uint8_t>* Find(const ResId& type, const ResId& name) const;

    // String id's text from its string-table block (id / 16 + 1, entry
    // id % 16). Returns its length in characters; 0 when the entry is missing
    // or empty, and then text is left as it was.
    size_t LoadString(unsigned id, wxString& text) const;

    // An icon group and its images put together as the bytes of an .ico
    // file, which image loaders read. False when the group is missing or
    // names an image the file does not hold.
    bool LoadIconFile(const ResId& group, std::vector<std::uint8_t>& icoFile) const;

private:
    ResourceSection m_section;
    ResourceError m_error;
};

// The running program's own resources, loaded at the first call.
const ResourceModule& OwnResources();

} // namespace platform
