// The lower pane of the project property document: every file that the
// current project excludes from the build, with its folder, under a caption
// strip that says what the list is.
//
// The property frame creates it beside the form; the document owns it as one
// of its views. It only shows the project's excluded-files list: the Project
// Files pane refills it after each change, and its one command takes the
// selected files out of the list again.
#pragma once

#include <utility>
#include <vector>
#include <wx/docview.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

class CFileListView : public wxView
{
public:
    CFileListView();
    ~CFileListView() override;

    // Creates the view's window (caption strip and list) in parent.
    bool CreateViewWindow(wxWindow* parent);
    wxWindow* GetViewWindow() const { return m_pWindow; }

    // Rebuilds the rows from the current project.
    void RefillExcludedFiles();

    void OnDraw(wxDC* dc) override;
    bool OnClose(bool deleteWindow) override;

    // Command 32793: takes the selected files out of the excluded list.
    void OnIncludeInBuild(wxCommandEvent& event);

    wxListCtrl* m_pList;
    wxString m_strCaption;
    wxString m_strDescription;

private:
    void BindWindowEvents(bool bind);
    void OnPaint(wxPaintEvent& event);
    void OnListFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnColumnDrag(wxListEvent& event);
    void OnHeaderIdle(wxIdleEvent& event);
    // The list's column header window; null when it has none.
    wxWindow* HeaderWindow() const;

    wxPanel* m_pWindow;
    // The (file name, folder path) of each row, in row order; the rows show
    // them only as far as names that are not UTF-8 can be shown.
    std::vector<std::pair<wxString, wxString>> m_rows;
    // The column whose divider is being dragged, or was released since the
    // header last idled; -1 when none is.
    int m_nDragColumn = -1;
    // The drag of m_nDragColumn has ended; the header's next idle is the
    // last that may change its width.
    bool m_bDragReleased = false;

    wxDECLARE_DYNAMIC_CLASS(CFileListView);
};

// Refills the excluded-files view of the open project property document;
// nothing when there is none.
void RefreshExcludedFilesView();
