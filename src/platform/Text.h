// Text conversions and comparisons shared by every library.
//
// Wide strings are wxString. The "ANSI code page" of the original design is
// UTF-8 here: every character converts, none becomes a default character.
#pragma once

#include <string>
#include <wx/string.h>

namespace platform {

// Wide text to the ANSI code page (UTF-8).
std::string ToAnsi(const wxString& text);

// ANSI bytes (UTF-8) to wide text. Bytes that are not valid UTF-8 are taken
// as Latin-1, so that no input is dropped.
wxString FromAnsi(const char* bytes, size_t length);
inline wxString FromAnsi(const std::string& bytes)
{
    return FromAnsi(bytes.data(), bytes.size());
}

// The runtime's case-insensitive comparison of wide strings.
bool EqualsNoCase(const wxString& a, const wxString& b);

// True when the first prefix.length() characters of text equal prefix,
// ignoring case. A plain character test: no separator is required after it.
bool StartsWithNoCase(const wxString& text, const wxString& prefix);

} // namespace platform
