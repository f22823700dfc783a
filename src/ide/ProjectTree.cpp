#include "ide/ProjectTree.h"

#include "korvane_ids.h"

#include "ide/KorvaneApp.h"
#include "ide/ProjectList.h"
#include "ide/ResImages.h"
#include "platform/FolderSearch.h"
#include "platform/Text.h"
#include "platform/WalkedFolder.h"
#include "project/PhpProject.h"

namespace {

// A folder item's own name, which its text shows as far as it can.
class CFolderName : public wxTreeItemData
{
public:
    explicit CFolderName(const wxString& name) : m_strName(name) {}
    wxString m_strName;
};

} // namespace

namespace {

enum TreeImage { kImageRoot = 0, kImageFolderClosed = 1, kImageFolderOpen = 2 };

} // namespace

CProjectTree::CProjectTree() : m_pProjectList(nullptr)
{
}

bool CProjectTree::Create(wxWindow* parent)
{
    if (!wxTreeCtrl::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_FULL_ROW_HIGHLIGHT | wxTR_SINGLE |
                                wxBORDER_SIMPLE | wxCLIP_CHILDREN))
        return false;
    m_imlTree.Create(16, 16, true, 0);
    for (int id : {IDI_PROJECT_ROOT, IDI_FOLDER_CLOSED, IDI_FOLDER_OPEN})
        m_imlTree.Add(LoadResIcons(id).GetIcon(wxSize(16, 16)));
    SetImageList(&m_imlTree);
    Bind(wxEVT_TREE_ITEM_EXPANDED, &CProjectTree::OnItemExpanded, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &CProjectTree::OnItemExpanded, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CProjectTree::OnSelChanged, this);
    return true;
}

void CProjectTree::FillProjectTree()
{
    const CPhpProject& project = *theApp.m_pProject;
    if (!project.m_strFolder.empty())
        FillTree(project.m_strFolder, project.m_strTitle);
}

void CProjectTree::FillTree(const wxString& folder, const wxString& title)
{
    m_strRootFolder = folder;
    DeleteAllItems();
    m_hRootItem = AddRoot(title, kImageRoot);
    AddSubFolders(m_hRootItem, folder);
    Expand(m_hRootItem);
    // Selecting an already selected root raises no change, yet the list must
    // still show the new root folder's files.
    if (GetSelection() == m_hRootItem) {
        if (m_pProjectList)
            m_pProjectList->ShowFolder(GetItemPath(m_hRootItem));
    } else {
        SelectItem(m_hRootItem);
    }
}

void CProjectTree::AddSubFolders(const wxTreeItemId& parent, const wxString& folder)
{
    AddSubFolders(parent, folder, nullptr);
}

void CProjectTree::AddSubFolders(const wxTreeItemId& parent, const wxString& folder,
                                 const platform::WalkedFolder* pAbove)
{
    const platform::WalkedFolder here{folder, pAbove, wxString()};
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(folder, entries);
    for (const platform::FolderEntry& entry : entries) {
        const wxString path = folder + "/" + entry.name;
        bool enter = entry.kind == platform::EntryKind::Folder;
        if (entry.kind == platform::EntryKind::Other) {
            // A link to a folder is the folder the build packs in its place.
            // One that leads back to a folder above it is shown, for the
            // build names it when it fails, but never entered: the tree
            // would have no end.
            const wxString leadsTo = platform::LinkedFolderTarget(path);
            if (leadsTo.empty())
                continue;
            enter = !platform::LeadsBackIntoWalk(here, leadsTo);
        } else if (!enter) {
            continue;
        }
        // The item shows the name as far as it can (it need not be UTF-8);
        // its data keeps the name itself.
        const wxTreeItemId child = AppendItem(parent, platform::DisplayText(entry.name), kImageFolderClosed,
                                              kImageFolderClosed, new CFolderName(entry.name));
        if (enter)
            AddSubFolders(child, path, &here);
    }
}

wxString CProjectTree::GetItemPath(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return wxString();
    if (item == m_hRootItem)
        return m_strRootFolder;
    const auto* name = dynamic_cast<CFolderName*>(GetItemData(item));
    return GetItemPath(GetItemParent(item)) + "/" + (name ? name->m_strName : GetItemText(item));
}

void CProjectTree::OnItemExpanded(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    const int image = GetItemImage(item);
    if (image != kImageFolderClosed && image != kImageFolderOpen)
        return;
    const int now = IsExpanded(item) ? kImageFolderOpen : kImageFolderClosed;
    SetItemImage(item, now, wxTreeItemIcon_Normal);
    SetItemImage(item, now, wxTreeItemIcon_Selected);
}

void CProjectTree::OnSelChanged(wxTreeEvent& event)
{
    const wxString path = GetItemPath(event.GetItem());
    if (m_pProjectList)
        m_pProjectList->ShowFolder(path);
}
