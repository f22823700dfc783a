/*
 * Converts wxString to and from bytes: UTF-8 for ANSI text and, for paths, UTF-8 where it is
 * valid, with every other byte kept as a character in U+DC80..U+DCFF so that names round-trip.
 * Both readers rely on DecodeUtf8, which accepts only shortest-form UTF-8 outside the surrogates,
 * and every kept-byte test uses the same range.
 */
#include "platform/Text.h"

#include <wx/strconv.h>

namespace platform {

std::string ToAnsi(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The length is passed so that a NUL inside the text is kept rather than ending the string.
    return std::string(utf8.data(), utf8.length());
}

namespace {

// A byte b is kept as U+DC00 + b. DecodeUtf8 always accepts a single byte below 0x80, so only
// 0x80..0xFF are ever kept; for example, byte 0xE9 becomes U+DCE9.
constexpr wxUint32 kRawByteBase = 0xDC00;

void AppendUtf8(std::string& out, wxUint32 code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at bytes (with its code point), or
// 0 when the bytes there are not one.
size_t DecodeUtf8(const unsigned char* bytes, size_t left, wxUint32& code)
{
    const unsigned char lead = bytes[0];
    size_t length;
    wxUint32 minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past U+10FFFF such as F4 90
    // 80 80 (0x110000), and encoded surrogates such as ED A0 80 (0xD800).
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

wxString FromAnsi(const char* bytes, size_t length)
{
    // wx's own UTF-8 reader takes encoded surrogates and values above
    // U+10FFFF as characters, which no UTF-8 writer can give back; such text
    // is as invalid as any other and falls back as a whole.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::wstring text;
    text.reserve(length);
    for (size_t i = 0; i < length;) {
        wxUint32 code = 0;
        const size_t n = DecodeUtf8(data + i, length - i, code);
        // One bad sequence sends the whole input to Latin-1, each byte one character: "caf"
        // followed by byte E9 fails at E9, a three-byte lead with one byte left, and becomes café.
        if (n == 0)
            return wxString(bytes, wxConvISO8859_1, length);
        text += wchar_t(code);
        i += n;
    }
    return wxString(text);
}

wxString FromPathBytes(const char* bytes, size_t length)
{
    std::wstring text;
    text.reserve(length);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length;) {
        wxUint32 code = 0;
        const size_t n = DecodeUtf8(data + i, length - i, code);
        if (n == 0) {
            // Unlike FromAnsi, only the failing byte is kept, and decoding resumes at the byte
            // after it.
            text += wchar_t(kRawByteBase + data[i]);
            ++i;
        } else {
            text += wchar_t(code);
            i += n;
        }
    }
    return wxString(text);
}

std::string ToPathBytes(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    for (wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        // Only U+DC80..U+DCFF go back as single bytes, the range FromPathBytes can produce.
        if (code >= kRawByteBase + 0x80 && code <= kRawByteBase + 0xFF)
            bytes += char(code - kRawByteBase);
        else
            AppendUtf8(bytes, code);
    }
    return bytes;
}

wxString DisplayText(const wxString& text)
{
    if (!HoldsRawBytes(text))
        return text;
    wxString shown;
    shown.reserve(text.length());
    for (wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        shown += code >= kRawByteBase + 0x80 && code <= kRawByteBase + 0xFF ? wxUniChar(0xFFFD) : c;
    }
    return shown;
}

bool HoldsRawBytes(const wxString& text)
{
    for (wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        if (code >= kRawByteBase + 0x80 && code <= kRawByteBase + 0xFF)
            return true;
    }
    return false;
}

bool EqualsNoCase(const wxString& a, const wxString& b)
{
    return a.CmpNoCase(b) == 0;
}

bool StartsWithNoCase(const wxString& text, const wxString& prefix)
{
    if (text.length() < prefix.length())
        return false;
    return text.Left(prefix.length()).CmpNoCase(prefix) == 0;
}

} // namespace platform
