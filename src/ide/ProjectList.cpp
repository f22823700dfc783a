#include "ide/ProjectList.h"

#include "build/BuildTexts.h"
#include "ide/CommandIds.h"
#include "ide/FileListView.h"
#include "ide/KorvaneApp.h"
#include "ide/ProjectFileIcons.h"
#include "ide/ResString.h"
#include "platform/Dialogs.h"
#include "platform/FolderSearch.h"
#include "platform/PathRules.h"
#include "platform/Text.h"
#include "platform/WalkedFolder.h"
#include "project/PhpProject.h"

#include <array>
#include <wx/menu.h>
#include <wx/renderer.h>

using namespace ide;

namespace {

constexpr int kCheckBoxMargin = 5;

// The events after which the list records a row's check state.
const std::array<wxEventTypeTag<wxListEvent>, 5>& ItemChanges()
{
    static const std::array<wxEventTypeTag<wxListEvent>, 5> types{
        wxEVT_LIST_ITEM_CHECKED, wxEVT_LIST_ITEM_UNCHECKED, wxEVT_LIST_ITEM_SELECTED,
        wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_ITEM_FOCUSED};
    return types;
}

} // namespace

CProjectList::CProjectList() : m_bFilling(false)
{
}

// The base class destroys the rows' window after this destructor has run,
// and that window still reports focus and selection changes; by then this
// object is gone, so its handlers must be too.
CProjectList::~CProjectList()
{
    for (const auto& type : ItemChanges())
        Unbind(type, &CProjectList::OnItemChanged, this);
    Unbind(wxEVT_LIST_ITEM_ACTIVATED, &CProjectList::OnDblClk, this);
}

bool CProjectList::Create(wxWindow* parent)
{
    if (!wxListCtrl::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_ALIGN_LEFT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SIMPLE))
        return false;
    EnableCheckBoxes();
    // The cache owns the images; the list only shows them.
    SetImageList(ProjectFileImages(), wxIMAGE_LIST_SMALL);
    InsertColumn(0, "FileName", wxLIST_FORMAT_LEFT, 250);

    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CProjectList::OnDblClk, this);
    for (const auto& type : ItemChanges())
        Bind(type, &CProjectList::OnItemChanged, this);
    Bind(wxEVT_CONTEXT_MENU, &CProjectList::OnContextMenu, this);
    Bind(wxEVT_MENU, &CProjectList::OnExcludeFromBuild, this, ID_EXCLUDED_FROM_BUILD);
    Bind(wxEVT_MENU, &CProjectList::OnIncludeInBuild, this, ID_DONT_EXCLUDED_FROM_BUILD);
    return true;
}

void CProjectList::ShowFolder(const wxString& folder)
{
    m_bFilling = true;
    DeleteAllItems();
    m_names.clear();
    m_strShownFolder = folder;

    const CPhpProject& project = *theApp.m_pProject;
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(folder, entries);
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind == platform::EntryKind::Folder)
            continue;
        // A link to a folder is a folder of the tree, as the build packs it.
        if (entry.kind == platform::EntryKind::Other &&
            !platform::LinkedFolderTarget(platform::EntryPath(folder, entry.name)).empty())
            continue;
        // A row shows the name as far as it can (it need not be UTF-8); the
        // commands act on the name itself.
        const long row =
            InsertItem(GetItemCount(), platform::DisplayText(entry.name), ProjectFileImage(entry.name));
        m_names.push_back(entry.name);
        if (project.IsExcludedFile(folder, entry.name))
            CheckItem(row, true);
    }
    RefreshExcludedFilesView();
    m_bFilling = false;
}

// A change of selection or focus re-applies the row's present check state,
// which leaves the project's list as it was. The view is refilled only when
// the list did change: selecting thousands of rows is thousands of these.
void CProjectList::OnItemChanged(wxListEvent& event)
{
    if (m_bFilling || event.GetIndex() < 0)
        return;
    if (RecordCheckState(event.GetIndex()))
        RefreshExcludedFilesView();
}

wxString CProjectList::ExclusionRefusal(long row) const
{
    const wxString path = platform::WithTrailingSeparator(m_strShownFolder) + FileNameOf(row);
    const platform::FileNature nature = platform::GetFileNature(path);
    // A file that went away meanwhile is the build's to pass over.
    if (nature.kind == platform::FileNature::Regular ||
        (nature.kind == platform::FileNature::Missing && !nature.link))
        return wxString();
    return NotExcludableText(platform::DisplayText(path), nature);
}

bool CProjectList::RecordCheckState(long row)
{
    CPhpProject& project = *theApp.m_pProject;
    const wxString name = FileNameOf(row);
    const bool wasExcluded = project.IsExcludedFile(m_strShownFolder, name);
    // The project says so already. One that it lists (from its file) is left
    // for the build to name; it is not refused again at every change of focus.
    if (IsItemChecked(row) == wasExcluded)
        return false;
    if (!wasExcluded) {
        const wxString refusal = ExclusionRefusal(row);
        if (!refusal.empty()) {
            CheckItem(row, false);
            platform::MessageBox(refusal);
            return false;
        }
        // A name the project cannot keep (it has said why) stays in the build.
        if (!project.AddExcludedFile(m_strShownFolder, name)) {
            CheckItem(row, false);
            return false;
        }
    } else
        project.RemoveExcludedFile(m_strShownFolder, name);
    return true;
}

void CProjectList::SetSelectionExcluded(bool exclude)
{
    CPhpProject& project = *theApp.m_pProject;
    // Each row is recorded here; the view is refilled once, after the last,
    // not by the change handling of every box.
    m_bFilling = true;
    wxString refusals;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        const wxString name = FileNameOf(row);
        if (exclude) {
            const wxString refusal =
                project.IsExcludedFile(m_strShownFolder, name) ? wxString() : ExclusionRefusal(row);
            refusals += refusals.empty() || refusal.empty() ? refusal : "\n\n" + refusal;
            CheckItem(row, refusal.empty() && project.AddExcludedFile(m_strShownFolder, name));
        } else {
            CheckItem(row, false);
            project.RemoveExcludedFile(m_strShownFolder, name);
        }
    }
    m_bFilling = false;
    RefreshExcludedFilesView();
    if (!refusals.empty())
        platform::MessageBox(refusals);
}

long CProjectList::FindFileRow(const wxString& fileName) const
{
    for (long row = 0; row < GetItemCount(); ++row)
        if (platform::SameFileName(FileNameOf(row), fileName))
            return row;
    return -1;
}

wxString CProjectList::FileNameOf(long row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_names.size() ? m_names[row] : GetItemText(row);
}

void CProjectList::OnContextMenu(wxContextMenuEvent& event)
{
    wxMenu menu;
    menu.Append(ID_EXCLUDED_FROM_BUILD, "Excluded from build", CommandPrompt(ID_EXCLUDED_FROM_BUILD));
    menu.Append(ID_DONT_EXCLUDED_FROM_BUILD, "Don't excluded from build",
                CommandPrompt(ID_DONT_EXCLUDED_FROM_BUILD));
    wxPoint point = event.GetPosition();
    point = point == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(point);
    PopupMenu(&menu, point);
}

void CProjectList::OnExcludeFromBuild(wxCommandEvent&)
{
    SetSelectionExcluded(true);
}

void CProjectList::OnIncludeInBuild(wxCommandEvent&)
{
    SetSelectionExcluded(false);
}

bool CProjectList::IsOpeningHit(long row, const wxPoint& point) const
{
    wxRect rect;
    if (!const_cast<CProjectList*>(this)->GetItemRect(row, rect) || !rect.Contains(point))
        return false;
    // The check box is the row's leftmost part, with a margin on either side.
    const int checkBoxEnd = rect.x +
                            wxRendererNative::Get().GetCheckBoxSize(const_cast<CProjectList*>(this)).x +
                            2 * kCheckBoxMargin;
    return point.x >= checkBoxEnd;
}

// A double-click opens the file only on the row's icon or name; one on its
// check box only toggles the box. Rows activated from the keyboard open.
void CProjectList::OnDblClk(wxListEvent& event)
{
    wxRect rect;
    const wxPoint mouse = ScreenToClient(wxGetMousePosition());
    if (GetItemRect(event.GetIndex(), rect) && rect.Contains(mouse) && !IsOpeningHit(event.GetIndex(), mouse))
        return;
    wxString path = m_strShownFolder + "/" + FileNameOf(event.GetIndex());
    path.Replace("//", "/");
    theApp.OpenDocumentFile(path);
}
