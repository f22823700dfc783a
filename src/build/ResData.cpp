/*
 * Edits the resources of one program file through a platform update handle. BeginUpdate opens the
 * handle and stores the path. Each editing call loads a fresh ResourceModule from that path to
 * read what lies on disk, then queues its change on the handle. EndUpdate, or the destructor,
 * commits the changes and drops the handle. Icon files and string blocks are checked against their
 * own counts before any byte past a header is read, so a short buffer is refused instead of being
 * read beyond its end.
 */
#include "build/ResData.h"

#include "platform/Dialogs.h"
#include "platform/LittleEndian.h"
#include "platform/Text.h"
#include "platform/Utf16.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using platform::kLanguageEnglishUS;
using platform::ReadLE16;
using platform::ReadLE32;

namespace {

// The name of the icon group that is replaced; the images it names are renumbered from 1 when it
// is rewritten.
constexpr int IDR_MAINFRAME = 128;
// An icon file starts with a 6-byte header holding the image count at byte 4, followed by one
// 16-byte entry per image with the size at byte 8 and the file offset at byte 12.
constexpr size_t kIconDirHeaderSize = 6;
constexpr size_t kIconDirEntrySize = 16;
// A group resource record uses 14-byte entries: the first 12 bytes of a file entry followed by the
// image's 16-bit resource id, read at byte 12.
constexpr size_t kGroupEntrySize = 14;
// String id nID lives in block nID / 16 + 1 at index nID % 16.
constexpr size_t kStringEntriesPerBlock = 16;

// Whether the buffer is an icon file: a directory that fits, and images that
// lie inside the buffer after the directory, none empty and no two sharing a
// byte. Images that overlapped or repeated would let a small file claim any
// amount of memory once they are copied out one by one.
bool IconFileFits(const unsigned char* pIconFile, size_t nSize)
{
    if (pIconFile == nullptr || nSize < kIconDirHeaderSize)
        return false;
    const size_t count = ReadLE16(pIconFile + 4);
    // Divides rather than multiplies so the check cannot overflow. With nSize 38 there is room for
    // (38 - 6) / 16 = 2 entries, so a count of 3 is refused.
    if ((nSize - kIconDirHeaderSize) / kIconDirEntrySize < count)
        return false;
    // Kept in 64 bits, so offset + size below, built from two 32-bit fields, cannot wrap.
    const std::uint64_t directoryEnd = kIconDirHeaderSize + count * kIconDirEntrySize;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> images; // offset, size
    images.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = pIconFile + kIconDirHeaderSize + i * kIconDirEntrySize;
        const std::uint64_t size = ReadLE32(entry + 8);
        const std::uint64_t offset = ReadLE32(entry + 12);
        // An image must start past the directory and end inside the buffer. With one entry,
        // directoryEnd is 22, so offset 22 with size 100 needs nSize of at least 122.
        if (size == 0 || offset < directoryEnd || offset + size > nSize)
            return false;
        images.emplace_back(offset, size);
    }
    // Once sorted by offset, comparing neighbours finds every overlap. Two images at one offset
    // also fail, because no size is 0.
    std::sort(images.begin(), images.end());
    for (size_t i = 1; i < images.size(); ++i)
        if (images[i - 1].first + images[i - 1].second > images[i].first)
            return false;
    return true;
}

// The 16 entries of a string block as UTF-16 units; false when the block
// ends inside an entry.
bool ReadStringBlock(const std::vector<std::uint8_t>& block, std::vector<std::u16string>& entries)
{
    entries.assign(kStringEntriesPerBlock, std::u16string());
    size_t offset = 0;
    for (std::u16string& entry : entries) {
        // Each entry is a 16-bit unit count followed by that many units. The subtraction cannot
        // wrap, because offset never passes block.size().
        if (block.size() - offset < 2)
            return false;
        const size_t count = ReadLE16(block.data() + offset);
        offset += 2;
        // Comparing whole units left with count avoids overflow; an odd trailing byte is never
        // counted.
        if ((block.size() - offset) / 2 < count)
            return false;
        for (size_t i = 0; i < count; ++i)
            entry.push_back(char16_t(ReadLE16(block.data() + offset + 2 * i)));
        offset += 2 * count;
    }
    return true;
}

} // namespace

CResData::CResData() = default;

CResData::~CResData()
{
    // No pFailure is passed, so if an open update fails to commit here, the failure appears in a
    // message box.
    EndUpdate();
}

bool CResData::BeginUpdate(const wxString& strFileName)
{
    auto update = std::make_unique<platform::ResourceUpdate>();
    // The handle and path are stored only after Begin succeeded, so a failed call leaves the
    // earlier ones as they were.
    if (!update->Begin(strFileName))
        return false;
    m_hUpdate = std::move(update);
    m_strFileName = strFileName;
    return true;
}

bool CResData::EndUpdate(wxString* pFailure)
{
    if (!m_hUpdate)
        return false;
    const bool committed = m_hUpdate->Commit();
    if (!committed) {
        const platform::ResourceError& error = m_hUpdate->LastError();
        const wxString text = wxString::Format("%s failed with error %d: %s", "aa", error.code, error.text);
        if (pFailure)
            *pFailure = text;
        else
            platform::MessageBox(text, "Error", wxOK);
    }
    // The handle is dropped whether or not the commit worked, so a second EndUpdate returns false.
    m_hUpdate.reset();
    return committed;
}

bool CResData::ReplaceIconGroup(const unsigned char* pIconFile, size_t nSize)
{
    platform::ResourceModule module;
    // The module is loaded anew from the stored path, so the old group read below is the one on
    // disk, not one queued earlier.
    if (!m_hUpdate || !module.Load(m_strFileName))
        return false;
    if (!IconFileFits(pIconFile, nSize))
        return false;
    // If the program has no group 128 in language 1033, or its record is too short for a header,
    // nothing is queued and the call still returns true.
    const std::vector<std::uint8_t>* oldGroup = module.Find(platform::kResTypeGroupIcon, IDR_MAINFRAME);
    if (!oldGroup || oldGroup->size() < kIconDirHeaderSize ||
        !HasLanguage1033(module, platform::kResTypeGroupIcon, IDR_MAINFRAME))
        return true;
    // If the old group cannot be deleted, neither its images nor the new group are queued.
    if (!m_hUpdate->Delete(platform::kResTypeGroupIcon, IDR_MAINFRAME, kLanguageEnglishUS))
        return true;

    // The old group's images; a record shorter than its count says lists
    // only the entries it holds.
    const size_t oldCount = std::min<size_t>(ReadLE16(oldGroup->data() + 4),
                                             (oldGroup->size() - kIconDirHeaderSize) / kGroupEntrySize);
    // Each id from the old record is deleted only if the module holds an icon with that id in
    // language 1033.
    for (size_t i = 0; i < oldCount; ++i) {
        const int id = ReadLE16(oldGroup->data() + kIconDirHeaderSize + i * kGroupEntrySize + 12);
        if (module.Find(platform::kResTypeIcon, id, kLanguageEnglishUS))
            m_hUpdate->Delete(platform::kResTypeIcon, id, kLanguageEnglishUS);
    }

    // The count was already checked by IconFileFits, so every entry read below lies inside the
    // buffer.
    const size_t count = ReadLE16(pIconFile + 4);
    // The new record keeps the old one's first four bytes, then the new count, then each file
    // entry with its offset field replaced by id i + 1. Three images give 6 + 3 * 14 = 48 bytes.
    std::vector<std::uint8_t> group(oldGroup->begin(), oldGroup->begin() + 4);
    platform::AppendLE16(group, std::uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = pIconFile + kIconDirHeaderSize + i * kIconDirEntrySize;
        group.insert(group.end(), entry, entry + 12);
        platform::AppendLE16(group, std::uint16_t(i + 1));
    }
    // Image i is queued as icon i + 1 from the bytes at its file offset, matching the ids written
    // into the group.
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = pIconFile + kIconDirHeaderSize + i * kIconDirEntrySize;
        m_hUpdate->Update(platform::kResTypeIcon, int(i + 1), kLanguageEnglishUS,
                          pIconFile + ReadLE32(entry + 12), ReadLE32(entry + 8));
    }
    // The group record is queued after the images it names.
    m_hUpdate->Update(platform::kResTypeGroupIcon, IDR_MAINFRAME, kLanguageEnglishUS, group.data(),
                      group.size());
    return true;
}

bool CResData::SetStringEntry(unsigned nID, const wxString& strText, size_t nLength)
{
    // For nID 35: index 35 % 16 = 3 in block 35 / 16 + 1 = 3.
    const size_t index = nID % 16;
    const int blockId = int(nID / 16 + 1);
    std::u16string text = platform::ToUtf16(strText);
    // nLength only shortens the text, and the limit is checked after cutting, so a long text cut
    // to nLength still fits.
    if (nLength < text.size())
        text.resize(nLength);
    if (text.size() > kMaxStringEntryLength)
        return false;

    platform::ResourceModule module;
    if (!m_hUpdate || !module.Load(m_strFileName))
        return false;
    const std::vector<std::uint8_t>* block =
        module.Find(platform::kResTypeString, blockId, kLanguageEnglishUS);
    std::vector<std::u16string> entries;
    // If the block is missing in language 1033, or ends inside an entry, nothing is queued and the
    // call still returns true.
    if (!block || !ReadStringBlock(*block, entries))
        return true;
    // The other 15 entries are written back as they were read from disk.
    entries[index] = text;

    // Rebuilt in the layout ReadStringBlock reads: per entry a 16-bit count, then the units. The
    // casts are exact, since every length is at most 0xFFFF.
    std::vector<std::uint8_t> bytes;
    for (const std::u16string& entry : entries) {
        platform::AppendLE16(bytes, std::uint16_t(entry.size()));
        for (char16_t unit : entry)
            platform::AppendLE16(bytes, unit);
    }
    m_hUpdate->Update(platform::kResTypeString, blockId, kLanguageEnglishUS, bytes.data(), bytes.size());
    return true;
}

bool CResData::AddSplashImage(const wxString& strFileName)
{
    // Only a regular file is read: a named pipe or a device would block the
    // build, or never end.
    std::string bytes;
    // An empty file is refused like an unreadable one, so no empty resource is queued.
    if (!platform::ReadWholeFile(strFileName, bytes) || bytes.empty() || !m_hUpdate)
        return false;
    return m_hUpdate->Update("DATA", "splash.jpg", kLanguageEnglishUS, bytes.data(), bytes.size());
}

bool HasLanguage1033(const platform::ResourceModule& module, const platform::ResId& type,
                     const platform::ResId& name)
{
    // A resource the module does not hold lists no language and gives false.
    for (std::uint16_t language : module.EnumLanguages(type, name))
        if (language == kLanguageEnglishUS)
            return true;
    return false;
}
