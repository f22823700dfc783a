/*
 * Loads a program file's resources once into a ResourceSection and answers every later lookup from
 * memory. The two-argument Find picks a language and underlies LoadString and LoadIconFile, which
 * decode raw resource bytes: string-table blocks of 16 length-prefixed UTF-16 strings, and icon
 * groups rebuilt as .ico files. OwnResources builds one shared instance on its first call.
 */
#include "platform/ResourceModule.h"

#include "platform/LittleEndian.h"
#include "platform/Utf16.h"

#include <algorithm>

namespace platform {

namespace {

// An icon group record begins with 6 bytes; the image count is in bytes 4-5.
constexpr size_t kGroupHeaderSize = 6;
// Each group entry is 14 bytes, with the icon's ordinal in bytes 12-13.
constexpr size_t kGroupEntrySize = 14;
// Each .ico directory entry is 16 bytes: the group entry's first 8 bytes, then a 4-byte image size
// and a 4-byte file offset.
constexpr size_t kIconEntrySize = 16;

} // namespace

bool ResourceModule::Load(const wxString& path)
{
    // Cleared first, so a successful load reports no earlier failure.
    m_error = ResourceError();
    return ReadProgramResources(path, m_section, m_error);
}

const std::vector<std::uint8_t>* ResourceModule::Find(const ResId& type, const ResId& name,
                                                      std::uint16_t language) const
{
    const ResourceEntry* entry = m_section.Find(type, name, language);
    return entry ? &entry->data : nullptr;
}

const std::vector<std::uint8_t>* ResourceModule::Find(const ResId& type, const ResId& name) const
{
    // Language 0 (neutral) is tried first, then 1033.
    for (std::uint16_t language : {std::uint16_t(0), kLanguageEnglishUS})
        if (const auto* data = Find(type, name, language))
            return data;
    // Otherwise the first entry in file order is used, whatever its language.
    for (const ResourceEntry& entry : m_section.Entries())
        if (entry.type == type && entry.name == name)
            return &entry.data;
    return nullptr;
}

size_t ResourceModule::LoadString(unsigned id, wxString& text) const
{
    // For example, id 37 lives in block 37 / 16 + 1 = 3, at entry 37 % 16 = 5.
    const std::vector<std::uint8_t>* block = Find(kResTypeString, int(id / 16 + 1));
    if (!block)
        return 0;
    const std::uint8_t* p = block->data();
    const std::uint8_t* end = p + block->size();
    // Each entry is a 16-bit unit count followed by that many UTF-16 units. The loop skips earlier
    // entries and returns 0 if the block ends early.
    for (unsigned index = 0;; ++index) {
        if (end - p < 2)
            return 0;
        const size_t count = ReadLE16(p);
        p += 2;
        // Dividing avoids computing 2 * count, which could overflow.
        if (size_t(end - p) / 2 < count)
            return 0;
        if (index == id % 16) {
            if (count == 0)
                return 0;
            std::u16string units(count, u'\0');
            for (size_t i = 0; i < count; ++i)
                units[i] = char16_t(ReadLE16(p + 2 * i));
            text = FromUtf16(units);
            return text.length();
        }
        p += 2 * count;
    }
}

bool ResourceModule::LoadIconFile(const ResId& group, std::vector<std::uint8_t>& icoFile) const
{
    const std::vector<std::uint8_t>* record = Find(kResTypeGroupIcon, group);
    if (!record || record->size() < kGroupHeaderSize)
        return false;
    const size_t count = ReadLE16(record->data() + 4);
    // Division again keeps count * 14 from overflowing.
    if ((record->size() - kGroupHeaderSize) / kGroupEntrySize < count)
        return false;
    std::vector<const std::vector<std::uint8_t>*> images;
    for (size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = record->data() + kGroupHeaderSize + i * kGroupEntrySize;
        const std::vector<std::uint8_t>* image = Find(kResTypeIcon, int(ReadLE16(entry + 12)));
        if (!image)
            return false;
        images.push_back(image);
    }
    // Every image is resolved before icoFile is touched, so a false return leaves it unchanged.
    icoFile.clear();
    icoFile.insert(icoFile.end(), record->data(), record->data() + kGroupHeaderSize);
    // Image data follows the header and directory. With 2 images, the first starts at 6 + 2 * 16 =
    // 38.
    std::uint32_t offset = std::uint32_t(kGroupHeaderSize + count * kIconEntrySize);
    for (size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = record->data() + kGroupHeaderSize + i * kGroupEntrySize;
        icoFile.insert(icoFile.end(), entry, entry + 8);
        AppendLE32(icoFile, std::uint32_t(images[i]->size()));
        AppendLE32(icoFile, offset);
        offset += std::uint32_t(images[i]->size());
    }
    for (const auto* image : images)
        icoFile.insert(icoFile.end(), image->begin(), image->end());
    return true;
}

const ResourceModule& OwnResources()
{
    // The function-local static is initialised once, even across threads. If the load fails, the
    // module stays empty and its lookups return null.
    static const ResourceModule own = [] {
        ResourceModule module;
        module.Load("/proc/self/exe");
        return module;
    }();
    return own;
}

} // namespace platform
