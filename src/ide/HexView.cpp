/*
 * Builds the hex viewer's frame and control when the view is created. Whenever the document
 * updates, it points the control at the document's file window.
 */
#include "ide/HexView.h"

#include "ide/HexDocument.h"
#include "ide/HexFrame.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHexView, wxView);

bool CHexView::OnCreate(wxDocument* doc, long flags)
{
    wxAuiMDIParentFrame* mainFrame = CChildFrame::MainFrame();
    if (!mainFrame || !wxView::OnCreate(doc, flags))
        return false;
    auto* frame = new CHexFrame(doc, this, mainFrame);
    m_pHexEdit = new CHexEditCtrl(frame, 0);
    m_pHexEdit->SetBytesPerRow(16);
    frame->ShowViewWindow(m_pHexEdit);
    return true;
}

CHexView::~CHexView()
{
    // The control must not read through the document's window once the
    // document is gone.
    if (m_pHexEdit)
        m_pHexEdit->SetData(nullptr);
}

void CHexView::OnUpdate(wxView*, wxObject*)
{
    auto* doc = wxDynamicCast(GetDocument(), CHexDocument);
    // A document of any other class leaves the control with no data.
    if (m_pHexEdit)
        m_pHexEdit->SetData(doc ? &doc->m_data : nullptr);
}
