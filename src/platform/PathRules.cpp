#include "platform/PathRules.h"

namespace platform {

namespace {
bool IsSeparator(wxUniChar c)
{
    return c == '\\' || c == '/';
}
} // namespace

wxChar PathSeparator(PathStyle style)
{
    return style == PathStyle::Windows ? wxT('\\') : wxT('/');
}

wxString DrivePart(const wxString& path, PathStyle style)
{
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
    const wxString rest = path.Mid(DrivePart(path, style).length());
    for (size_t i = rest.length(); i > 0; --i) {
        if (IsSeparator(rest[i - 1]))
            return rest.Left(i);
    }
    return wxString();
}

wxString BaseFolder(const wxString& path, PathStyle style)
{
    return DrivePart(path, style) + FolderPart(path, style);
}

wxString FileNamePart(const wxString& path)
{
    for (size_t i = path.length(); i > 0; --i) {
        if (IsSeparator(path[i - 1]))
            return path.Mid(i);
    }
    return path;
}

wxString FoldSeparators(const wxString& path, PathStyle style)
{
    const wxString sep(PathSeparator(style));
    wxString folded(path);
    folded.Replace(style == PathStyle::Windows ? wxT("/") : wxT("\\"), sep);
    folded.Replace(sep + sep, sep);
    return folded;
}

wxString WithTrailingSeparator(const wxString& folder, PathStyle style)
{
    if (folder.empty() || IsSeparator(folder.Last()))
        return folder;
    return folder + PathSeparator(style);
}

bool SameFileName(const wxString& a, const wxString& b, PathStyle style)
{
    return style == PathStyle::Windows ? a.CmpNoCase(b) == 0 : a == b;
}

bool StartsWithFileName(const wxString& path, const wxString& prefix, PathStyle style)
{
    return path.length() >= prefix.length() && SameFileName(path.Left(prefix.length()), prefix, style);
}

} // namespace platform
