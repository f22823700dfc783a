// Path rules of the two programs as pure functions, in a Windows and a POSIX
// style. Production code uses the native style (POSIX here): "has a drive
// part" means "is absolute", and separators fold to "/". The Windows style is
// kept for the rules' own sake and stays tested with Windows paths.
#pragma once

#include <wx/string.h>

namespace platform {

enum class PathStyle { Windows, Posix };

inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;

// The separator that folding produces: "\" (Windows) or "/" (POSIX).
wxChar PathSeparator(PathStyle style = kNativePathStyle);

// Windows: the first two characters when the second is ":"; POSIX: empty.
wxString DrivePart(const wxString& path, PathStyle style = kNativePathStyle);

// Windows: the second character is ":"; POSIX: the path begins with "/".
bool HasDrivePart(const wxString& path, PathStyle style = kNativePathStyle);

// Everything after the drive part up to and including the last separator
// ("/", and in the Windows style "\" too); empty when there is none.
wxString FolderPart(const wxString& path, PathStyle style = kNativePathStyle);

// Drive part followed by folder part: the folder of a file path, ending in a
// separator (or empty).
wxString BaseFolder(const wxString& path, PathStyle style = kNativePathStyle);

// The name after the last separator ("/", and in the Windows style "\").
wxString FileNamePart(const wxString& path, PathStyle style = kNativePathStyle);

// In the Windows style every "/" becomes "\"; then each doubled separator
// becomes one (one pass, left to right, as a string replace does: three in a
// row become two). In the POSIX style a backslash is a character of a name,
// never a separator, and stays as it is.
wxString FoldSeparators(const wxString& path, PathStyle style = kNativePathStyle);

// One spelling for every way of writing the same folder, for comparing
// folders as text: separators folded as FoldSeparators does, repeated
// separators and "." steps dropped, no trailing separator (a path that is
// only a separator keeps it). ".." steps stay, since a link before them
// decides where they lead. "/srv//site/./" gives "/srv/site".
wxString NormalFolderPath(const wxString& path, PathStyle style = kNativePathStyle);

// The folder with a trailing separator added when it lacks one (empty stays
// empty).
wxString WithTrailingSeparator(const wxString& folder, PathStyle style = kNativePathStyle);

// A folder's entry by its name as it stands: "<folder>/<name>", the name
// never folded (a backslash is part of a name here, not a separator).
wxString EntryPath(const wxString& folder, const wxString& name);

// "<folder>/<name>" with doubled separators folded, as the build forms the
// paths it makes from its own parts.
wxString JoinPath(const wxString& folder, const wxString& name);

// Whether two names of files or folders (or two paths) name the same entry
// on disk: equal as they stand here, where names are case-sensitive; equal
// ignoring case in the Windows style, as NTFS compares them. Words such as
// extensions and file-type masks are not names and keep ignoring case.
bool SameFileName(const wxString& a, const wxString& b, PathStyle style = kNativePathStyle);

// Whether path begins with prefix, compared as SameFileName compares. A plain
// character test: no separator is required after the prefix.
bool StartsWithFileName(const wxString& path, const wxString& prefix, PathStyle style = kNativePathStyle);

} // namespace platform
