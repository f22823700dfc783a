// The rules of korvane's project, build and test-run commands that need no
// window: how a version text is read, which file becomes a new project's start
// page, which folder text the New Project dialog accepts, and the command
// lines formed for a test run and for the php.ini check. The command handlers
// of the main frame and the dialogs call them.
#pragma once

#include <cstdint>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "platform/PathRules.h"

// Appends the pieces of text between the separators to the array. An empty
// separator is ",". Empty pieces are kept when keepEmpty is set, except the
// one after the last separator, which is never kept.
void SplitString(const wxString& text, const wxString& separator, bool keepEmpty, wxArrayString& pieces);

// Reads "a, b, c, d": four comma-separated numbers of 0 to 65535, each
// written as "%d" writes it (no sign, no leading zero), spaces around it
// allowed. False, version untouched, for any other text.
bool ParseVersionText(const wxString& text, std::uint16_t version[4]);

// Whether the version edit takes the text as typed, by its mask
// "90,90,90,90": at most four groups separated by commas, each of at most
// two positions, a digit or a blank in the first and a digit in the second
// (" 1", "12", "1", and, while it is typed, " " or nothing).
bool FitsVersionMask(const wxString& text);

// The start page of a site folder: among the folder's own files (not its
// sub-folders' files, and no folder), the last in listing order whose name
// equals "index.php", "Default.php", "index.htm" or "index.html" ignoring
// case, spelled as listed. Empty when there is none.
wxString FindStartPage(const wxString& folder);

// Whether the New Project dialog takes the folder text: a file-system entry
// is at that text (wildcards match any entry). In the Windows path style the
// search of the system the projects come from decides: a text that ends in a
// separator, or of 260 characters or more, names none. In the POSIX style the
// file system decides, so an existing folder typed with a trailing "/" (as
// shell completion writes it) passes.
bool FolderTextNamesEntry(const wxString& text, platform::PathStyle style = platform::kNativePathStyle);

// The text with white space removed at its end and then at its start.
wxString TrimBothEnds(const wxString& text);

// Creates the folder with every missing folder above it. True when it was
// made or something of that name exists already; else false with the
// system's error code and its text.
bool CreateFolderTree(const wxString& folder, int& errorCode, wxString& errorText);

// lumbrex's arguments for a test run of the project file:
// /cfg:"<path>" /Start, the path quoted so that the launcher splits it
// back unchanged (platform::QuoteArgument).
wxString FormatTestRunArguments(const wxString& strProjectFile);

// The php.ini check: the interpreter of the runtime folder on that folder's
// php.ini, asked only where it found its configuration files.
std::vector<wxString> PhpIniCheckCommand(const wxString& strRuntimeFolder);
