// UTF-16 text, as resource files store it.
//
// wxString holds UTF-32 here, so texts that live in resources (string tables,
// resource names, version strings) are converted at the edge: characters
// outside the basic plane become surrogate pairs and back.
#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

namespace platform {

std::u16string ToUtf16(const wxString& text);

// A lone surrogate becomes U+FFFD, so any sequence of units converts;
// except U+DC80 to U+DCFF, which stand for the bytes of a name that is not
// UTF-8 (FromPathBytes) and stay as they are.
wxString FromUtf16(const char16_t* units, size_t count);
inline wxString FromUtf16(const std::u16string& units)
{
    return FromUtf16(units.data(), units.size());
}

// The characters (code points) among the first `limit` units, a surrogate
// pair counting once and never split at the limit.
size_t CountCharacters(const std::u16string& units, size_t limit = std::u16string::npos);

} // namespace platform
