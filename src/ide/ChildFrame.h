// The common frame of every document window: an MDI child of the main
// frame, shown as a tab. It composes the caption that the tab shows (the
// document's title, the window number when the document has several frames,
// and a star while it is modified) and gives the frame and its tab the small
// icon of the document's file type. The document manager creates a frame for
// each view; the main frame's tab client owns it once created.
#pragma once

#include <wx/aui/aui.h>
#include <wx/docmdi.h>
#include <wx/docview.h>

using CChildFrameBase = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;

class CChildFrame : public CChildFrameBase
{
public:
    // The caption never grows beyond this many characters; a title that long
    // gets neither the window number nor the star.
    static constexpr size_t kMaxTitle = 515;

    CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent,
                const wxString& title = wxString());

    // The main frame that document frames open in; null before it exists.
    static wxAuiMDIParentFrame* MainFrame();

    // Document views set the frame's title through the document manager; the
    // caption is composed anew each time.
    void SetTitle(const wxString& title) override;

    // Lets the view's window fill the frame and shows the frame.
    void ShowViewWindow(wxWindow* window);

    // Composes the caption from the document and sets it; the flag is not used.
    virtual void UpdateTitleText(bool bModified = false);
    // The file type's small icon, which then becomes the frame's and its
    // tab's; an invalid icon when there is none.
    virtual wxIcon GetFrameIcon();

    // An AUI child frame is a frame class laid out as a child window, so its
    // widget is no GTK window: the top-level part of its realization (which
    // asks that window for its resize grip) is left out, as wx's own MDI
    // child frame leaves it out.
    void GTKHandleRealized() override { wxWindow::GTKHandleRealized(); }

    // The caption composed by the last UpdateTitleText: the tab's text.
    const wxString& OnGetTabText() const { return m_strTabText; }

    // The number of this frame among the document's frames, from 1; 0 when
    // it is the document's only frame.
    int GetWindowNumber() const;

    bool m_bModified = false;
    wxString m_strTabText;

protected:
    // Makes the icon the frame's and its tab's.
    void ShowFrameIcon(const wxIcon& icon);

private:
    wxString m_strOwnTitle; // the title given to a frame without a document
    bool m_bComposing = false;
};
