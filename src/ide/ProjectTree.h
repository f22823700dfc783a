// The Project Folder pane's tree: the current project's site folder and all
// its sub-folders, with the project title as the root item. A link to a
// folder is shown as the folder it leads to, as the build packs it.
//
// The main frame owns it and creates its window the first time the pane is
// shown; it links the tree to the Project Files list, which shows the files
// of the folder selected here. The tree keeps no state beyond what it shows:
// every fill reads the folders from the file system again.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

class CProjectList;

namespace platform {
struct WalkedFolder;
}

class CProjectTree : public wxTreeCtrl
{
public:
    CProjectTree();

    // Creates the window with its folder images; false when it fails.
    bool Create(wxWindow* parent);

    // FillTree with the current project's site folder and title, when it has
    // a site folder; else nothing.
    void FillProjectTree();
    // Rebuilds the whole tree, then selects the root so that the list shows
    // the site folder's own files.
    void FillTree(const wxString& folder, const wxString& title);
    // Inserts the sub-folders of folder below parent, all levels at once.
    void AddSubFolders(const wxTreeItemId& parent, const wxString& folder);
    // The folder an item stands for, rebuilt from the item texts; empty for
    // no item.
    wxString GetItemPath(const wxTreeItemId& item) const;

    CProjectList* m_pProjectList;
    wxTreeItemId m_hRootItem;
    wxString m_strRootFolder;
    wxImageList m_imlTree;

private:
    // AddSubFolders below the folders of the walk above folder; a link that
    // leads back into them gets its item but is not entered.
    void AddSubFolders(const wxTreeItemId& parent, const wxString& folder,
                       const platform::WalkedFolder* pAbove);

    void OnItemExpanded(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
};
