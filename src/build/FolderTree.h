// Whole-folder helpers of the build: delete a tree, copy a tree, copy a file.
//
// Both tree helpers work as far as they can: an entry that cannot be deleted
// or copied is passed over (the copy tells the caller of the first one). Symbolic links to folders are never
// followed (a link is deleted or skipped as an entry of its own), so neither
// helper can reach outside the tree it was given.
#pragma once

#include <wx/string.h>

// Deletes the folder with everything in it. What cannot be deleted stays,
// and so does every folder above it. A path that is a symbolic link loses
// the link only.
void DeleteFolderTree(const wxString& strFolder);

// Copies the source tree into the target, creating the target folders as
// needed and never replacing a file that is already there. False when a
// folder could not be read or created or a file could not be copied, with
// the first such failure described in pFailure when given. Links to folders
// and special files are passed over and are no failure.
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
