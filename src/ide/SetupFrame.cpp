#include "ide/SetupFrame.h"

#include "korvane_ids.h"

#include "ide/FileListView.h"
#include "ide/ResImages.h"
#include "ide/ResString.h"
#include "ide/SetupView.h"

namespace {

constexpr int kFormHeight = 320;

} // namespace

CSplitterWndEx::CSplitterWndEx(wxWindow* parent)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH | wxSP_NO_XP_THEME)
{
    // Dragging moves an outline; the panes follow when the bar is released.
    // The bar keeps the width the toolkit draws.
    SetWindowStyleFlag(GetWindowStyleFlag() & ~wxSP_LIVE_UPDATE);
    SetMinimumPaneSize(0);
}

CSetupFrame::CSetupFrame(wxDocument* doc, CSetupView* view, wxAuiMDIParentFrame* parent)
    : CChildFrame(doc, view, parent, LoadResString(IDS_PROJECT_PROPERTY)), m_wndSplitter(nullptr),
      m_pFileListView(nullptr), m_pSetupView(view)
{
    m_hFrameIcon = LoadResIcons(IDI_PROJECT_PROPERTY).GetIcon(wxSize(16, 16));
    // The base composed its caption before this class existed.
    UpdateTitleText(false);
}

bool CSetupFrame::OnCreateClient()
{
    m_wndSplitter = new CSplitterWndEx(this);
    if (!m_pSetupView->CreateViewWindow(m_wndSplitter))
        return false;
    m_pFileListView = new CFileListView;
    m_pFileListView->SetDocument(m_pSetupView->GetDocument());
    if (!m_pFileListView->CreateViewWindow(m_wndSplitter))
        return false;
    m_wndSplitter->SplitHorizontally(m_pSetupView->GetViewWindow(), m_pFileListView->GetViewWindow(),
                                     kFormHeight);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_wndSplitter, 1, wxEXPAND);
    SetSizer(sizer);
    // A tabbed child frame is made as a frame, which GTK lets take the focus
    // itself: Tab in the form then stopped at the frame instead of going on
    // to the form's next control. The frame's controls take the focus.
    SetCanFocus(false);
    return true;
}

void CSetupFrame::UpdateTitleText(bool)
{
    m_strTabText = LoadResString(IDS_PROJECT_PROPERTY);
    if (m_hFrameIcon.IsOk())
        ShowFrameIcon(m_hFrameIcon);
    if (GetTitle() != m_strTabText)
        CChildFrameBase::SetTitle(m_strTabText);
}

wxIcon CSetupFrame::GetFrameIcon()
{
    return m_hFrameIcon;
}
