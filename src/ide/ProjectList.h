// The Project Files pane's list: the files of the folder selected in the
// project tree, one row each, checked when the current project excludes the
// file from the build. A link to a folder is no row: the tree shows it.
//
// The main frame owns it and creates its window the first time the pane is
// shown. Every check-box change and the two commands of its context menu go
// straight into the project's excluded-files list, and the excluded-files view
// of the project property document is refilled after each. The check states
// are read from the project every time a folder is shown.
#pragma once

#include <vector>
#include <wx/listctrl.h>

class CProjectList : public wxListCtrl
{
public:
    CProjectList();
    ~CProjectList() override;

    // Creates the window with its column and the shared file-type images;
    // false when it fails.
    bool Create(wxWindow* parent);

    // Lists the files of a folder, in folder-search order, with their check
    // states from the project.
    void ShowFolder(const wxString& folder);
    // Checks or clears every selected row and records it in the project.
    void SetSelectionExcluded(bool exclude);

    // Whether a double-click at point (client coordinates) opens the row's
    // file: on its icon or name, not on its check box or beside the row.
    bool IsOpeningHit(long row, const wxPoint& point) const;

    // The first row of that file name, or -1.
    long FindFileRow(const wxString& fileName) const;
    // The file name of a row; its text shows the name only as far as it can.
    wxString FileNameOf(long row) const;

    bool m_bFilling;
    wxString m_strShownFolder;

private:
    // The rows' file names, in row order.
    std::vector<wxString> m_names;

    void OnDblClk(wxListEvent& event);
    void OnItemChanged(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnExcludeFromBuild(wxCommandEvent& event);
    void OnIncludeInBuild(wxCommandEvent& event);
    // Records the row's check state in the project; true when that changed
    // the project's list.
    bool RecordCheckState(long row);
    // Empty when the row's entry may be excluded; else why not. Only a
    // regular file can be copied into the output, so a named pipe, a device
    // or a dangling link is said for what it is and stays in the list
    // unchecked.
    wxString ExclusionRefusal(long row) const;
};
