#include "platform/UserBrowser.h"

#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsBlank(wxUniChar c)
{
    return c == ' ' || c == '\t';
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string folders(path);
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty())
            folder = ".";
        if (IsExecutableFile(folder + "/" + name))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// Space and the C0 controls: a browser drops them from either end of an
// address.
bool IsSpaceOrControl(wxUniChar c)
{
    return c.GetValue() <= 0x20;
}

// What a host part (with user name, password and port) may hold.
bool IsHostCharacter(wxUniChar c)
{
    const wxUint32 v = c.GetValue();
    // strchr finds the terminator too: a NUL would cut the address short
    // where it becomes a C string.
    return (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9') ||
           (v != 0 && v < 0x80 && std::strchr("-._~:@[]!$&'()*+,;=%", int(v)) != nullptr);
}

// The host and port after any user name and password: a host name or an
// address in brackets, then nothing or a colon and digits. A browser takes
// no address without a host.
bool HasHostAndPort(const wxString& authority)
{
    const size_t at = authority.rfind('@');
    const wxString hostPort = at == wxString::npos ? authority : authority.substr(at + 1);
    size_t hostEnd = 0;
    if (hostPort.StartsWith("[")) {
        hostEnd = hostPort.find(']');
        if (hostEnd == wxString::npos || hostEnd == 1)
            return false;
        for (size_t i = 1; i < hostEnd; ++i)
            if (!std::isxdigit(int(hostPort[i].GetValue() < 0x80 ? hostPort[i].GetValue() : 0)) &&
                hostPort[i] != ':' && hostPort[i] != '.')
                return false;
        ++hostEnd;
    } else {
        hostEnd = std::min(hostPort.find(':'), hostPort.length());
        if (hostEnd == 0 || hostPort.find_first_of("[]") < hostEnd)
            return false;
    }
    if (hostEnd == hostPort.length())
        return true;
    if (hostPort[hostEnd] != ':')
        return false;
    for (size_t i = hostEnd + 1; i < hostPort.length(); ++i)
        if (hostPort[i] < '0' || hostPort[i] > '9')
            return false;
    return true;
}

// What no URL holds unescaped after its host.
bool NeedsEscape(wxUniChar c)
{
    const wxUint32 v = c.GetValue();
    return v <= 0x20 || v >= 0x7f || std::strchr("\"<>\\^`{|}", int(v)) != nullptr;
}

} // namespace

bool NormaliseWebAddress(const wxString& text, wxString& address)
{
    size_t begin = 0;
    size_t end = text.length();
    while (begin < end && IsSpaceOrControl(text[begin]))
        ++begin;
    while (end > begin && IsSpaceOrControl(text[end - 1]))
        --end;
    wxString url;
    for (size_t i = begin; i < end; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            url += text[i];

    const size_t colon = url.find(':');
    if (colon == wxString::npos)
        return false;
    const wxString scheme = url.substr(0, colon).Lower();
    if ((scheme != "http" && scheme != "https") || url.compare(colon + 1, 2, "//") != 0)
        return false;
    const size_t hostStart = colon + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == wxString::npos)
        hostEnd = url.length();
    if (hostEnd == hostStart)
        return false;
    for (size_t i = hostStart; i < hostEnd; ++i)
        if (!IsHostCharacter(url[i]))
            return false;
    if (!HasHostAndPort(url.substr(hostStart, hostEnd - hostStart)))
        return false;

    wxString result = scheme + "://" + url.substr(hostStart, hostEnd - hostStart);
    const size_t queryStart = std::min(url.find_first_of("?#", hostEnd), url.length());
    for (size_t i = hostEnd; i < url.length(); ++i) {
        const wxUniChar c = url[i];
        if (c == '\\' && i < queryStart) {
            // A browser reads a backslash in the path as a slash.
            result += '/';
        } else if (!NeedsEscape(c)) {
            result += c;
        } else {
            const std::string bytes = wxString(c).ToStdString(wxConvUTF8);
            if (bytes.length() == 0)
                return false;
            for (size_t b = 0; b < bytes.length(); ++b)
                result += wxString::Format("%%%02X", unsigned(static_cast<unsigned char>(bytes[b])));
        }
    }
    address = result;
    return true;
}

wxString EscapeAddressBytes(const wxString& name)
{
    wxString escaped;
    for (const char byte : ToPathBytes(name)) {
        const unsigned char b = static_cast<unsigned char>(byte);
        if (b >= 0x80)
            escaped += wxString::Format("%%%02X", unsigned(b));
        else
            escaped += wxUniChar(b);
    }
    return escaped;
}

std::vector<std::vector<wxString>> UserBrowserCommands(const wxString& url)
{
    std::vector<std::vector<wxString>> commands;
    const char* browser = std::getenv("BROWSER");
    const wxString list = browser ? FromPathBytes(browser, std::strlen(browser)) : wxString();
    size_t start = 0;
    while (start <= list.length()) {
        size_t end = list.find(':', start);
        if (end == wxString::npos)
            end = list.length();
        const wxString entry = list.substr(start, end - start);
        start = end + 1;

        std::vector<wxString> command;
        bool named = false;
        wxString word;
        // One past the end closes the last word.
        for (size_t i = 0; i <= entry.length(); ++i) {
            const wxUniChar c = i < entry.length() ? entry[i] : wxUniChar(' ');
            if (IsBlank(c)) {
                if (!word.empty())
                    command.push_back(word);
                word.clear();
            } else if (c == '%' && i + 1 < entry.length() && entry[i + 1] == 's') {
                // The URL goes in as part of one argument: it never passes a
                // shell, so nothing in it can add a command or an argument.
                word += url;
                named = true;
                ++i;
            } else if (c == '%' && i + 1 < entry.length() && entry[i + 1] == '%') {
                word += '%';
                ++i;
            } else {
                word += c;
            }
        }
        if (command.empty())
            continue;
        if (!named)
            command.push_back(url);
        commands.push_back(command);
    }
    if (IsOnPath("x-www-browser"))
        commands.push_back({"x-www-browser", url});
    commands.push_back({"xdg-open", url});
    return commands;
}

ProcessHandle StartUserBrowser(const wxString& url)
{
    // No "--" before the address: xdg-open takes it for an unknown option.
    // An address that starts with "http" is an option to no browser.
    wxString address;
    if (!NormaliseWebAddress(url, address))
        return ProcessHandle();
    for (const std::vector<wxString>& command : UserBrowserCommands(address)) {
        ProcessHandle browser = SpawnProcess(command);
        if (browser.IsValid())
            return browser;
    }
    return ProcessHandle();
}

} // namespace platform
