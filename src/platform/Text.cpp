#include "platform/Text.h"

#include <wx/strconv.h>

namespace platform {

std::string ToAnsi(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString FromAnsi(const char* bytes, size_t length)
{
    if (length == 0)
        return wxString();
    wxString text = wxString::FromUTF8(bytes, length);
    if (text.empty())
        text = wxString(bytes, wxConvISO8859_1, length);
    return text;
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
