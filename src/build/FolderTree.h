// Whole-folder helpers of the build: delete a tree, copy a tree.
//
// Both work as far as they can and report nothing: an entry that cannot be
// deleted or copied is passed over. Symbolic links to folders are never
// followed (a link is deleted or skipped as an entry of its own), so neither
// helper can reach outside the tree it was given.
#pragma once

#include <wx/string.h>

// Deletes the folder with everything in it. What cannot be deleted stays,
// and so does every folder above it. A path that is a symbolic link loses
// the link only.
void DeleteFolderTree(const wxString& strFolder);

// Copies the source tree into the target, creating the target folders as
// needed and never replacing a file that is already there.
void CopyFolderTree(const wxString& strSource, const wxString& strTarget);

// Creates the folder together with every missing folder above it; true when
// the folder exists afterwards.
bool CreateFolderPath(const wxString& strFolder);
