// The child frame of the project property document: split into the form
// above and the excluded-files list below. Its caption, tab text and icon
// are fixed ("Project property" and icon 140), whatever path the document
// is given. The view that the template makes (the form) creates the frame;
// the main frame's tab client owns it.
#pragma once

#include "ide/ChildFrame.h"

#include <wx/splitter.h>

class CFileListView;
class CSetupView;

// The splitter of the property frame: thin bar, outline drag.
class CSplitterWndEx : public wxSplitterWindow
{
public:
    explicit CSplitterWndEx(wxWindow* parent);
};

class CSetupFrame : public CChildFrame
{
public:
    CSetupFrame(wxDocument* doc, CSetupView* view, wxAuiMDIParentFrame* parent);

    // Builds the splitter, the form's window and the excluded-files view;
    // false when one of them cannot be made.
    bool OnCreateClient();

    void UpdateTitleText(bool bModified = false) override;
    wxIcon GetFrameIcon() override;

    CSplitterWndEx* m_wndSplitter;
    wxIcon m_hFrameIcon;
    CFileListView* m_pFileListView;

private:
    CSetupView* m_pSetupView;
};
