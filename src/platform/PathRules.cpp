/*
 * Splits, joins, normalises and compares paths as plain strings, never touching the file system.
 * Every function takes a style that decides whether a backslash separates and whether a drive
 * letter is recognised. DrivePart and IsSeparator are the building blocks the others call,
 * FolderPart and BaseFolder build on DrivePart, and JoinPath relies on FoldSeparators.
 */
#include "platform/PathRules.h"

namespace platform {

namespace {
// A backslash separates only in the Windows style; here it is a character
// that any file name may hold.
bool IsSeparator(wxUniChar c, PathStyle style)
{
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}
} // namespace

wxChar PathSeparator(PathStyle style)
{
    return style == PathStyle::Windows ? wxT('\\') : wxT('/');
}

wxString DrivePart(const wxString& path, PathStyle style)
{
    // Only the second character is checked, so "C:" and "C:foo" both give "C:"; the POSIX style
    // never has a drive part.
    if (style == PathStyle::Windows && path.length() >= 2 && path[1] == ':')
        return path.Left(2);
    return wxString();
}

bool HasDrivePart(const wxString& path, PathStyle style)
{
    if (style == PathStyle::Windows)
        return path.length() >= 2 && path[1] == ':';
    return !path.empty() && path[0] == '/';
}

wxString FolderPart(const wxString& path, PathStyle style)
{
    // The search runs on the text after the drive, so "C:a\b.txt" gives "a\", and "C:x", which has
    // no separator, gives an empty result.
    const wxString rest = path.Mid(DrivePart(path, style).length());
    for (size_t i = rest.length(); i > 0; --i) {
        if (IsSeparator(rest[i - 1], style))
            return rest.Left(i);
    }
    return wxString();
}

wxString BaseFolder(const wxString& path, PathStyle style)
{
    return DrivePart(path, style) + FolderPart(path, style);
}

wxString FileNamePart(const wxString& path, PathStyle style)
{
    // The drive is not removed first here, so in the Windows style "C:name" comes back whole.
    for (size_t i = path.length(); i > 0; --i) {
        if (IsSeparator(path[i - 1], style))
            return path.Mid(i);
    }
    return path;
}

wxString FoldSeparators(const wxString& path, PathStyle style)
{
    const wxString sep(PathSeparator(style));
    wxString folded(path);
    if (style == PathStyle::Windows)
        folded.Replace(wxT("/"), sep);
    folded.Replace(sep + sep, sep);
    return folded;
}

wxString NormalFolderPath(const wxString& path, PathStyle style)
{
    const wxChar sep = PathSeparator(style);
    wxString text(path);
    if (style == PathStyle::Windows)
        text.Replace(wxT("/"), wxString(sep));
    const wxString drive = DrivePart(text, style);
    const wxString rest = text.Mid(drive.length());
    // A repeated separator or a "." step names the same folder; only a
    // leading separator counts.
    wxString normal = rest.StartsWith(wxString(sep)) ? wxString(sep) : wxString();
    // start may equal rest.length(), so a trailing separator yields one last empty step that is
    // then dropped. For "/srv//site/" the steps are "", "srv", "", "site", "", and only srv and
    // site are kept.
    size_t start = 0;
    while (start <= rest.length()) {
        size_t end = rest.find(sep, start);
        if (end == wxString::npos)
            end = rest.length();
        const wxString step = rest.Mid(start, end - start);
        if (!step.empty() && step != ".") {
            // A separator goes in before each kept step except right after the leading one, which
            // already ends in a separator.
            if (!normal.empty() && normal.Last() != sep)
                normal += sep;
            normal += step;
        }
        start = end + 1;
    }
    return drive + normal;
}

wxString WithTrailingSeparator(const wxString& folder, PathStyle style)
{
    if (folder.empty() || IsSeparator(folder.Last(), style))
        return folder;
    return folder + PathSeparator(style);
}

wxString EntryPath(const wxString& folder, const wxString& name)
{
    const wxChar sep = PathSeparator();
    // A folder that already ends in "/" gets none added; an empty folder gives "/name".
    return !folder.empty() && folder.Last() == sep ? folder + name : folder + sep + name;
}

wxString JoinPath(const wxString& folder, const wxString& name)
{
    // The folding covers the whole joined string, so doubled separators inside folder or name are
    // folded as well as the one at the joint: "a/" and "b" give "a/b".
    return FoldSeparators(folder + PathSeparator() + name);
}

bool SameFileName(const wxString& a, const wxString& b, PathStyle style)
{
    return style == PathStyle::Windows ? a.CmpNoCase(b) == 0 : a == b;
}

bool StartsWithFileName(const wxString& path, const wxString& prefix, PathStyle style)
{
    // In the Windows style "C:\Web\x" starts with "c:\web", because SameFileName ignores case
    // there.
    return path.length() >= prefix.length() && SameFileName(path.Left(prefix.length()), prefix, style);
}

} // namespace platform
