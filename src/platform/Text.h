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

// File names and paths are bytes here, not always UTF-8. FromPathBytes reads
// valid UTF-8 as text and keeps each byte that is not part of it as the lone
// surrogate U+DC80 + (byte - 0x80) (U+DC00 + byte); ToPathBytes writes those
// back as the bytes they stand for and everything else as UTF-8. So a name
// read from the file system and written back names the same file, byte for
// byte, whatever it holds.
wxString FromPathBytes(const char* bytes, size_t length);
inline wxString FromPathBytes(const std::string& bytes)
{
    return FromPathBytes(bytes.data(), bytes.size());
}
std::string ToPathBytes(const wxString& text);

// True when the text holds a byte kept by FromPathBytes (a name that is not
// valid UTF-8).
bool HoldsRawBytes(const wxString& text);

// The text as a window can show it: each byte kept by FromPathBytes as
// U+FFFD, the replacement character. Only for showing: the original names
// the file.
wxString DisplayText(const wxString& text);

// The runtime's case-insensitive comparison of wide strings.
bool EqualsNoCase(const wxString& a, const wxString& b);

// True when the first prefix.length() characters of text equal prefix,
// ignoring case. A plain character test: no separator is required after it.
bool StartsWithNoCase(const wxString& text, const wxString& prefix);

} // namespace platform
