#include "ide/core/CommandRules.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "platform/FolderSearch.h"
#include "platform/PathRules.h"
#include "platform/Process.h"
#include "platform/Text.h"

void SplitString(const wxString& text, const wxString& separator, bool keepEmpty, wxArrayString& pieces)
{
    const wxString sep = separator.empty() ? wxString(",") : separator;
    wxString rest = text;
    for (;;) {
        const int at = rest.Find(sep);
        if (at == wxNOT_FOUND)
            break;
        const wxString piece = rest.Left(at);
        if (!piece.empty() || keepEmpty)
            pieces.Add(piece);
        rest = rest.Mid(at + sep.length());
    }
    if (!rest.empty())
        pieces.Add(rest);
}

bool ParseVersionText(const wxString& text, std::uint16_t version[4])
{
    wxArrayString pieces;
    SplitString(text, ",", true, pieces);
    if (pieces.size() != 4)
        return false;
    std::uint16_t values[4];
    for (size_t i = 0; i < 4; ++i) {
        wxString piece = pieces[i];
        // Only the space character is trimmed: a tab stays and fails below.
        while (piece.StartsWith(" "))
            piece.erase(0, 1);
        while (piece.EndsWith(" "))
            piece.RemoveLast();
        // As "%d" writes a number of 0 to 65535: one to five digits, no sign,
        // no leading zero.
        if (piece.empty() || piece.length() > 5 || (piece[0] == '0' && piece.length() > 1))
            return false;
        unsigned long value = 0;
        for (wxUniChar c : piece) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 65535)
            return false;
        values[i] = static_cast<std::uint16_t>(value);
    }
    std::copy(values, values + 4, version);
    return true;
}

bool FitsVersionMask(const wxString& text)
{
    const wxArrayString groups = wxSplit(text, ',', '\0');
    if (groups.size() > 4)
        return false;
    for (const wxString& group : groups) {
        if (group.length() > 2)
            return false;
        for (size_t i = 0; i < group.length(); ++i) {
            const wxUniChar c = group[i];
            const bool digit = c >= '0' && c <= '9';
            const bool blankFirst = c == ' ' && i == 0;
            if (!digit && !blankFirst)
                return false;
        }
    }
    return true;
}

wxString FindStartPage(const wxString& folder)
{
    static const char* const kNames[] = {"index.php", "Default.php", "index.htm", "index.html"};
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(folder, entries);
    wxString page;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::EntryKind::File)
            continue;
        for (const char* name : kNames) {
            if (platform::EqualsNoCase(entry.name, name)) {
                page = entry.name;
                break;
            }
        }
    }
    return page;
}

bool FolderTextNamesEntry(const wxString& text, platform::PathStyle style)
{
    if (text.empty())
        return false;
    // The limits of the Windows file search: no entry name ends in a
    // separator, and no path is 260 characters long.
    if (style == platform::PathStyle::Windows &&
        (text.length() >= 260 || text.EndsWith("/") || text.EndsWith("\\")))
        return false;
    if (wxIsWild(text))
        return !wxFindFirstFile(text).empty();
    // The name's own bytes: a conversion through the locale would lose every
    // character outside ASCII.
    struct stat st;
    return stat(platform::ToPathBytes(text).c_str(), &st) == 0;
}

wxString TrimBothEnds(const wxString& text)
{
    wxString trimmed = text;
    trimmed.Trim(true);
    trimmed.Trim(false);
    return trimmed;
}

bool CreateFolderTree(const wxString& folder, int& errorCode, wxString& errorText)
{
    // An entry of that name, folder or not, counts as made: the build finds
    // out what it is.
    std::error_code error;
    const std::string bytes = platform::ToPathBytes(folder);
    struct stat st;
    if (lstat(bytes.c_str(), &st) != 0)
        std::filesystem::create_directories(bytes, error);
    if (!error || error.value() == EEXIST) {
        errorCode = 0;
        errorText.clear();
        return true;
    }
    errorCode = error.value();
    errorText = platform::FromAnsi(error.message());
    return false;
}

wxString FormatTestRunArguments(const wxString& strProjectFile)
{
    // Quoted as the launcher's splitter reads it back, so that a quote or a
    // backslash in the path arrives as it stands.
    return "/cfg:" + platform::QuoteArgument(strProjectFile) + " /Start";
}

std::vector<wxString> PhpIniCheckCommand(const wxString& strRuntimeFolder)
{
    const wxString folder = platform::WithTrailingSeparator(strRuntimeFolder);
    return {folder + "php", "-c", folder + "php.ini", "--ini"};
}
