// The loop check of the folder walks that follow links to folders: the
// build's packing of the site and its copy of the IDE's PHP runtime, and the
// IDE's project panes, which show the site as the build packs it. A link that
// leads to a folder the walk is in, or to one above it, would bring the walk
// back into itself without end.
#pragma once

#include <wx/string.h>

namespace platform {

// One folder of such a walk, with the folders above it up to where the walk
// began. Lives on the stack of the walk while the walk is below it.
struct WalkedFolder
{
    const wxString& path;
    const WalkedFolder* parent;

    // The folder's canonical path, resolved only when a link is met below
    // it, not for every folder the walk enters.
    const wxString& Canonical() const;

    mutable wxString canonical;
};

// The canonical path of the folder that the link at strPath leads to; empty
// when it leads to no folder (a dangling link, a link to a file).
wxString LinkedFolderTarget(const wxString& strPath);

// True when the folder at the canonical path strLeadsTo is one of the walk's
// folders down to here, or lies above one (the root lies above them all).
bool LeadsBackIntoWalk(const WalkedFolder& here, const wxString& strLeadsTo);

// True when the folder at the canonical path strFolder is strPath or lies
// above it; both canonical.
bool HoldsPath(const wxString& strFolder, const wxString& strPath);

} // namespace platform
