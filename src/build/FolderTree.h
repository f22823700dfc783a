// Whole-folder helpers of the build: copy a tree, copy a file, make a folder
// path. (Deleting a tree is platform::RemoveFolderEntries, which never
// follows a link.)
#pragma once

#include <wx/string.h>

// Copies the source tree into the target, creating the target folders as
// needed and never replacing a file that is already there. False when a
// folder could not be read or created or a file could not be copied, with
// the first such failure described in pFailure when given. A link to a
// folder is copied as the folder it leads to (the IDE's runtime may link in
// an extension folder kept elsewhere), except one that leads back to a
// folder it lies in: that one fails the copy, named. Dangling links and
// special files are passed over and are no failure.
bool CopyFolderTree(const wxString& strSource, const wxString& strTarget, wxString* pFailure = nullptr);

// Copies one file's bytes and permission bits. With bReplace an existing
// target is replaced; without it an existing target is kept (and counts as
// done). Returns 0 or an errno value; a failed copy leaves no partial target.
// Only a regular file (or a link to one) is opened, without waiting for a
// named pipe's writer: EINVAL for anything else.
int CopyOneFile(const wxString& strSource, const wxString& strTarget, bool bReplace);

// The text for a failed copy: "Cannot copy \"from\" to \"to\": <reason>".
wxString CopyFailureText(const wxString& strSource, const wxString& strTarget, int error);

// Creates the folder together with every missing folder above it; true when
// the folder exists afterwards.
bool CreateFolderPath(const wxString& strFolder);
