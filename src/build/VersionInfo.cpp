/*
 * Reads and rewrites a program's version resource. ReadVersionResource takes the first version
 * resource listed, in its first language. It copies the fixed file info and every StringFileInfo
 * table and string into m_stringFileInfo, and notes whether StringFileInfo came first. The
 * Set...VersionString calls change string values. BuildBlock lays the whole block out again
 * through BlockWriter for both FitsItsFormat and WriteVersionResource, and a block whose lengths
 * overflow 16 bits is not written. Each read stays within its parent node, so a damaged block
 * yields fewer strings, not reads past the buffer.
 */
#include "build/VersionInfo.h"

#include "build/VersionInfoBuffer.h"
#include "platform/LittleEndian.h"
#include "platform/ResourceModule.h"
#include "platform/ResourceUpdate.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using platform::ReadLE16;
using platform::ReadLE32;

namespace {

// Marks that no language was read; the write then uses language 0.
constexpr std::uint16_t kNoLanguage = 0xFFFF;
// The fixed file info: 13 32-bit words.
constexpr size_t kFixedInfoSize = 52;
// wLength, wValueLength and wType, two bytes each.
constexpr size_t kNodeHeaderSize = 6;
constexpr std::uint16_t kBinaryValue = 0;
constexpr std::uint16_t kTextValue = 1;

size_t Align4(size_t n)
{
    // Rounds up to a multiple of 4: 13 becomes 16, 16 stays 16.
    return (n + 3) & ~size_t(3);
}

// One structure of a version block (wLength, wValueLength, wType, key),
// with its end kept inside the bytes that hold it.
struct Node
{
    size_t start = 0;
    size_t length = 0; // wLength as the block says
    size_t end = 0;    // start + wLength, but never beyond the parent
    std::uint16_t valueLength = 0;
    std::u16string key;
    size_t keyEnd = 0; // just after the key's terminator
};

bool ReadNode(const std::vector<std::uint8_t>& block, size_t offset, size_t limit, Node& node)
{
    // offset >= limit is tested first so that limit - offset cannot wrap.
    if (offset >= limit || limit - offset < kNodeHeaderSize)
        return false;
    node.start = offset;
    node.length = ReadLE16(block.data() + offset);
    // A length below the header size would leave ForEachChild's next offset at or before this node
    // and never end the loop, so the node is refused.
    if (node.length < kNodeHeaderSize)
        return false;
    // The end is clamped to the parent's limit, so every later read stays inside the parent even
    // when wLength claims more.
    node.end = std::min(offset + node.length, limit);
    node.valueLength = ReadLE16(block.data() + offset + 2);
    node.key.clear();
    // The key is read up to its NUL terminator; a key with no terminator inside the node makes the
    // node unreadable.
    for (size_t p = offset + kNodeHeaderSize; p + 2 <= node.end; p += 2) {
        const char16_t unit = ReadLE16(block.data() + p);
        if (unit == 0) {
            node.keyEnd = p + 2;
            return true;
        }
        node.key.push_back(unit);
    }
    return false;
}

// The children of a node that begin at offset, in order, each read only
// inside [offset, limit).
template <typename Visit>
void ForEachChild(const std::vector<std::uint8_t>& block, size_t offset, size_t limit, Visit visit)
{
    Node child;
    while (ReadNode(block, offset, limit, child)) {
        visit(child);
        // The next sibling starts at the 4-byte boundary after the stated length: a child at 40
        // with wLength 22 puts the next at Align4(62) = 64. A length past limit makes the next
        // read fail and ends the loop.
        offset = Align4(child.start + child.length);
    }
}

// A NUL-terminated text inside [offset, limit); without a terminator, what
// lies there.
wxString ReadText(const std::vector<std::uint8_t>& block, size_t offset, size_t limit)
{
    std::u16string text;
    for (size_t p = offset; p + 2 <= limit; p += 2) {
        const char16_t unit = ReadLE16(block.data() + p);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return platform::FromUtf16(text);
}

// Lays out structures in the buffer and notes when a length does not fit
// its 16 bits.
class BlockWriter
{
public:
    explicit BlockWriter(CVersionInfoBuffer& buffer) : m_buffer(buffer) {}

    // Each structure starts on a 4-byte boundary with wLength written as 0. End fills it once the
    // size is known, using the start offset returned here.
    size_t Begin(const wxString& key, size_t valueLength, std::uint16_t type)
    {
        m_buffer.AlignToDword();
        const size_t start = m_buffer.m_nLength;
        m_buffer.AppendWord(0);
        m_buffer.AppendWord(Word(valueLength));
        m_buffer.AppendWord(type);
        AppendText(key);
        return start;
    }

    void Value(const void* data, size_t size)
    {
        // The value is aligned to 4 bytes after the key, even when no data follows.
        m_buffer.AlignToDword();
        m_buffer.Append(data, size);
    }

    void AppendText(const wxString& text)
    {
        for (char16_t unit : platform::ToUtf16(text))
            m_buffer.AppendWord(unit);
        m_buffer.AppendWord(0);
    }

    // wLength covers everything appended since Begin, children included, so End must run after the
    // last child.
    void End(size_t start) { m_buffer.SetWordAt(start, Word(m_buffer.m_nLength - start)); }

    bool Overflowed() const { return m_bOverflow; }

private:
    // A value above 0xFFFF is truncated, and the whole block is marked as overflowed.
    std::uint16_t Word(size_t value)
    {
        if (value > 0xFFFF)
            m_bOverflow = true;
        return std::uint16_t(value);
    }

    CVersionInfoBuffer& m_buffer;
    bool m_bOverflow = false;
};

void WriteStringFileInfo(BlockWriter& writer, const CStringFileInfo& info)
{
    const size_t start = writer.Begin("StringFileInfo", 0, kTextValue);
    for (const auto& table : info.m_lstStringTables) {
        const size_t tableStart = writer.Begin(table->m_strKey, 0, kTextValue);
        for (const auto& string : table->m_lstStrings) {
            const size_t units = platform::ToUtf16(string->m_strValue).size();
            // A text value's wValueLength counts UTF-16 units with the terminator: "1.0" gives 4,
            // while an empty value gives 0 and no text.
            const size_t stringStart = writer.Begin(string->m_strKey, units ? units + 1 : 0, kTextValue);
            // An empty value gets only the padding after the name.
            writer.Value(nullptr, 0);
            if (units)
                writer.AppendText(string->m_strValue);
            writer.End(stringStart);
        }
        writer.End(tableStart);
    }
    writer.End(start);
}

void WriteVarFileInfo(BlockWriter& writer, const CStringFileInfo& info)
{
    std::vector<std::uint8_t> translations;
    for (const auto& table : info.m_lstStringTables) {
        // The hex key 040904e4 becomes 0x040904e4, and swapping its halves gives 0x04e40409,
        // stored little-endian as 09 04 e4 04: language word first, then code page.
        const std::uint32_t key = std::uint32_t(std::strtoul(table->m_strKey.utf8_str(), nullptr, 16));
        platform::AppendLE32(translations, (key >> 16) | (key << 16));
    }
    const size_t start = writer.Begin("VarFileInfo", 0, kTextValue);
    // Translation is a binary value whose wValueLength counts bytes, 4 per table.
    const size_t varStart = writer.Begin("Translation", translations.size(), kBinaryValue);
    writer.Value(translations.data(), translations.size());
    writer.End(varStart);
    writer.End(start);
}

} // namespace

CVersionInfo::CVersionInfo(const wxString& strFileName)
    : m_vsFixedFileInfo(), m_strFileName(strFileName), m_wLanguage(kNoLanguage), m_bStringFileInfoFirst(true)
{
    // A file that cannot be read leaves the fixed info zeroed and no tables.
    ReadVersionResource(strFileName);
}

CVersionInfo::~CVersionInfo() = default;

bool CVersionInfo::ReadVersionResource(const wxString& strFileName)
{
    // Name and language are reset, so after a read that finds no version resource, a write goes to
    // resource 1 in language 0.
    m_lpszResourceName.reset();
    m_wLanguage = kNoLanguage;
    // A second read starts afresh instead of adding to the first one's tables.
    m_stringFileInfo.RemoveAll();
    m_bStringFileInfoFirst = true;

    std::vector<std::uint8_t> block;
    {
        platform::ResourceModule module;
        if (!module.Load(strFileName))
            return false;
        const std::vector<platform::ResId> names = module.EnumNames(platform::kResTypeVersion);
        if (names.empty())
            return false;
        if (names.front().IsOrdinal()) {
            // A text name is copied into m_strResourceName, and the ResId is made from that copy
            // rather than from the module's data.
            m_lpszResourceName = names.front();
        } else {
            m_strResourceName = names.front().Text();
            m_lpszResourceName = platform::ResId(m_strResourceName);
        }
        const std::vector<std::uint16_t> languages =
            module.EnumLanguages(platform::kResTypeVersion, names.front());
        // Only the first language is read; it is also the language that WriteVersionResource
        // replaces.
        if (!languages.empty())
            m_wLanguage = languages.front();
        const std::vector<std::uint8_t>* data =
            module.Find(platform::kResTypeVersion, names.front(), m_wLanguage);
        if (!data || data->empty())
            return false;
        // The block is copied out before the module goes out of scope, so parsing does not use the
        // loaded module.
        block = *data;
    }
    // The path is stored only once a block was found; from here on the read returns true even if
    // the block cannot be parsed.
    m_strFileName = strFileName;

    Node root;
    if (!ReadNode(block, 0, block.size(), root))
        return true;
    // The fixed info starts at the next 4-byte boundary after the root key; a block cut short
    // inside it is zero-filled past its end.
    const size_t fixedOffset = Align4(root.keyEnd);
    if (fixedOffset < root.end) {
        std::uint8_t fixed[kFixedInfoSize] = {};
        std::copy_n(block.begin() + fixedOffset, std::min(kFixedInfoSize, root.end - fixedOffset), fixed);
        std::uint32_t* words[] = {
            &m_vsFixedFileInfo.dwSignature,        &m_vsFixedFileInfo.dwStrucVersion,
            &m_vsFixedFileInfo.dwFileVersionMS,    &m_vsFixedFileInfo.dwFileVersionLS,
            &m_vsFixedFileInfo.dwProductVersionMS, &m_vsFixedFileInfo.dwProductVersionLS,
            &m_vsFixedFileInfo.dwFileFlagsMask,    &m_vsFixedFileInfo.dwFileFlags,
            &m_vsFixedFileInfo.dwFileOS,           &m_vsFixedFileInfo.dwFileType,
            &m_vsFixedFileInfo.dwFileSubtype,      &m_vsFixedFileInfo.dwFileDateMS,
            &m_vsFixedFileInfo.dwFileDateLS};
        for (size_t i = 0; i < 13; ++i)
            *words[i] = ReadLE32(fixed + 4 * i);
    }

    bool first = true;
    // Children begin after the fixed info's stated wValueLength, not after 52 bytes, so a root
    // with no value has them straight after its key.
    ForEachChild(block, Align4(fixedOffset + root.valueLength), root.end, [&](const Node& child) {
        const bool isStringFileInfo = child.key == u"StringFileInfo";
        // Only the first child's kind is remembered, so BuildBlock can keep the two blocks in
        // their read order. Other children are not read; VarFileInfo is rebuilt from the table
        // keys.
        if (first) {
            m_bStringFileInfoFirst = isStringFileInfo;
            first = false;
        }
        if (!isStringFileInfo)
            return;
        ForEachChild(block, Align4(child.keyEnd), child.end, [&](const Node& tableNode) {
            CStringTable& table = m_stringFileInfo.AddStringTable(platform::FromUtf16(tableNode.key));
            ForEachChild(block, Align4(tableNode.keyEnd), tableNode.end, [&](const Node& string) {
                // A string with wValueLength 0 reads as empty even when bytes follow its key.
                const wxString value =
                    string.valueLength != 0 ? ReadText(block, Align4(string.keyEnd), string.end) : wxString();
                table.AddString(platform::FromUtf16(string.key), value);
            });
        });
    });
    return true;
}

bool CVersionInfo::BuildBlock(CVersionInfoBuffer& buffer) const
{
    BlockWriter writer(buffer);
    // The root's wValueLength is always 52, since all 13 words are written whatever was read.
    const size_t root = writer.Begin("VS_VERSION_INFO", kFixedInfoSize, kBinaryValue);
    std::vector<std::uint8_t> fixed;
    for (std::uint32_t word :
         {m_vsFixedFileInfo.dwSignature, m_vsFixedFileInfo.dwStrucVersion, m_vsFixedFileInfo.dwFileVersionMS,
          m_vsFixedFileInfo.dwFileVersionLS, m_vsFixedFileInfo.dwProductVersionMS,
          m_vsFixedFileInfo.dwProductVersionLS, m_vsFixedFileInfo.dwFileFlagsMask,
          m_vsFixedFileInfo.dwFileFlags, m_vsFixedFileInfo.dwFileOS, m_vsFixedFileInfo.dwFileType,
          m_vsFixedFileInfo.dwFileSubtype, m_vsFixedFileInfo.dwFileDateMS, m_vsFixedFileInfo.dwFileDateLS})
        platform::AppendLE32(fixed, word);
    writer.Value(fixed.data(), fixed.size());
    // With no tables, neither StringFileInfo nor VarFileInfo is written, and the block holds only
    // the fixed info.
    if (!m_stringFileInfo.m_lstStringTables.empty()) {
        if (m_bStringFileInfoFirst) {
            WriteStringFileInfo(writer, m_stringFileInfo);
            WriteVarFileInfo(writer, m_stringFileInfo);
        } else {
            WriteVarFileInfo(writer, m_stringFileInfo);
            WriteStringFileInfo(writer, m_stringFileInfo);
        }
    }
    writer.End(root);
    // Overflow is reported only after the whole block is laid out; the buffer then holds lengths
    // cut to 16 bits.
    return !writer.Overflowed();
}

bool CVersionInfo::FitsItsFormat() const
{
    CVersionInfoBuffer buffer;
    // The block is laid out into a scratch buffer only to learn whether every length fits.
    return BuildBlock(buffer);
}

bool CVersionInfo::WriteVersionResource(const wxString& strFileName)
{
    // An empty name writes back to the file last read.
    const wxString path = strFileName.empty() ? m_strFileName : strFileName;
    const platform::ResId name = m_lpszResourceName ? *m_lpszResourceName : platform::ResId(1);
    const std::uint16_t language = m_wLanguage == kNoLanguage ? 0 : m_wLanguage;

    CVersionInfoBuffer buffer;
    // Cleared first, so after an overflow it stays empty, which tells the caller the block failed
    // rather than the platform.
    m_writeError = platform::ResourceError();
    if (!BuildBlock(buffer))
        return false;

    platform::ResourceUpdate update;
    if (!update.Begin(path)) {
        m_writeError = update.LastError();
        return false;
    }
    const bool queued =
        update.Update(platform::kResTypeVersion, name, language, buffer.m_pData.get(), buffer.m_nLength);
    // Commit runs even when queuing failed. A commit error is returned as false; otherwise the
    // queuing result decides.
    if (!update.Commit()) {
        m_writeError = update.LastError();
        return false;
    }
    return queued;
}

void CVersionInfo::SetFileVersionString(std::uint32_t dwMostSignificant, std::uint32_t dwLeastSignificant)
{
    SetVersionString("FileVersion", dwMostSignificant, dwLeastSignificant);
}

void CVersionInfo::SetProductVersionString(std::uint32_t dwMostSignificant, std::uint32_t dwLeastSignificant)
{
    SetVersionString("ProductVersion", dwMostSignificant, dwLeastSignificant);
}

void CVersionInfo::SetVersionString(const wxString& strName, std::uint32_t dwMostSignificant,
                                    std::uint32_t dwLeastSignificant)
{
    // Each 16-bit half becomes one number: MS 0x00010002 and LS 0x00030004 give "1, 2, 3, 4".
    const wxString text = wxString::Format(
        "%d%s%d%s%d%s%d", int(dwMostSignificant >> 16), ", ", int(dwMostSignificant & 0xFFFF), ", ",
        int(dwLeastSignificant >> 16), ", ", int(dwLeastSignificant & 0xFFFF));
    // Every table gets the string, appended at its end when it has none of that name; with no
    // tables, nothing changes.
    for (const auto& table : m_stringFileInfo.m_lstStringTables)
        table->StringValueRef(strName) = text;
}
