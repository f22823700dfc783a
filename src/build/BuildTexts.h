// The texts a build forms: the archive password and its scrambled form, the
// names of FileList.xml, the failure texts of the archive writer's codes and
// the IDE's own build messages.
#pragma once

#include <cstdint>
#include <string>
#include <wx/string.h>

#include "platform/FolderSearch.h"

// IDE string-table ids of the progress texts the build itself sends.
enum : unsigned {
    IDS_COMPILE_START = 62011,
    IDS_COMPILE_DONE = 62012,
};

// The text of a string id from the running program's own string table
// (korvane's: the build's refusals are there, see korvane_ids.h). For the
// two progress ids above, a program without that table (a benchmark) gets
// the IDE's text; any other id missing from the table gives an empty text.
wxString LoadBuildString(unsigned id);

// "%s_%d": the title in the ANSI code page, an underscore and the tick count
// as a signed 32-bit number, so it turns negative after about 24.8 days.
std::string FormatArchivePassword(const wxString& strTitle, std::uint32_t tickCount);

// Every byte XORed with the scrambling key (byte i with key byte i mod 13),
// then base64 in lines of 76 characters, each full line followed by CR LF;
// a final padded group follows at the very end without a line break.
std::string ScrambleArchivePassword(const std::string& strPassword);

// "&" → "&amp;" first, then ">", "<" and "\"" → "&gt;", "&lt;", "&quot;";
// the apostrophe stays.
wxString EscapeXmlName(const wxString& strName);

// Why a value of the project cannot be built into the output program: the
// field as the project property form names it, its length and the most it
// may have, in the string table or (the other values as they are) in the
// version resource.
wxString ValueTooLongText(const wxString& strField, size_t nLength, size_t nLimit, bool bVersionResource);

// A path that is not a regular file, as it is named to the user: "a named
// pipe", "a link to a folder", "a link to nothing" and so on.
wxString FileNatureText(const platform::FileNature& nature);

// The build's list line for an entry of the site that is not a regular file
// and so is not packed: "\"…\" is a link to a folder and was not packed."
wxString NotPackedLineText(const wxString& strPath, const platform::FileNature& nature);

// Why the build stops at a file that it was to copy (an excluded file) or
// pack, and that is not a regular file.
wxString NotRegularFileText(const wxString& strPath, const platform::FileNature& nature, bool bExcluded);

// Why the build stops at the project's icon file (or splash image) when it
// is not a regular file.
wxString NotRegularPictureText(bool bIcon, const wxString& strPath, const platform::FileNature& nature);

// Why the Files pane does not exclude an entry that is not a regular file.
wxString NotExcludableText(const wxString& strPath, const platform::FileNature& nature);

// The system's text for an errno value; 0 reads as EIO, so that a failure
// whose cause was lost still says something.
wxString SystemText(int error);

// m_strBuildError's text for an error code of the archive writer; path names
// the file that the failing call worked on (may be empty).
wxString ZipErrorText(int code, const wxString& strPath);
