/*
 * Converts between wxString's code points and UTF-16 units. Code points above the basic plane
 * become surrogate pairs and pairs become one code point again, while the units U+DC80..U+DCFF
 * that stand for raw path bytes pass through both ways unchanged.
 */
#include "platform/Utf16.h"

#include <algorithm>

namespace platform {

std::u16string ToUtf16(const wxString& text)
{
    std::u16string units;
    units.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUint32 code = static_cast<wxUint32>((*it).GetValue());
        // Example: U+1F600 gives v = 0xF600, so the units are 0xD83D then 0xDE00.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            const wxUint32 v = code - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else if (code > 0x10FFFF) {
            units.push_back(u'\xFFFD');
        } else {
            // Anything else fits one unit and is written as it is, lone surrogates included.
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

wxString FromUtf16(const char16_t* units, size_t count)
{
    wxString text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        // A high surrogate counts as a pair only when the next unit, still inside count, is a low
        // one; the low unit is then skipped.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            const wxUint32 code =
                0x10000 + ((wxUint32(u) - 0xD800) << 10) + (wxUint32(units[i + 1]) - 0xDC00);
            text += wxUniChar(code);
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // The stand-in for a byte of a name that is not UTF-8
            // (FromPathBytes), which ToUtf16 wrote as it stands: the name
            // keeps its bytes through a resource.
            text += wxUniChar(static_cast<wxUint32>(u));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            text += wxUniChar(0xFFFD);
        } else {
            text += wxUniChar(static_cast<wxUint32>(u));
        }
    }
    return text;
}

size_t CountCharacters(const std::u16string& units, size_t limit)
{
    const size_t end = std::min(limit, units.size());
    size_t characters = 0;
    for (size_t i = 0; i < end; ++i, ++characters) {
        const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
                          units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (pair) {
            // A pair whose low unit lies past the limit is not counted: units D83D DE00 with limit
            // 1 give 0.
            if (i + 1 >= end)
                break;
            ++i;
        }
    }
    return characters;
}

} // namespace platform
