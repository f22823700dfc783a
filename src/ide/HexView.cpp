#include "ide/HexView.h"

#include <wx/sizer.h>

#include "ide/HexDocument.h"
#include "ide/HexFrame.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHexView, wxView);

bool CHexView::OnCreate(wxDocument* doc, long flags)
{
    wxAuiMDIParentFrame* mainFrame = CChildFrame::MainFrame();
    if (!mainFrame || !wxView::OnCreate(doc, flags))
        return false;
    auto* frame = new CHexFrame(doc, this, mainFrame);
    SetFrame(frame);
    m_pHexEdit = new CHexEditCtrl(frame, 0);
    m_pHexEdit->SetBytesPerRow(16);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pHexEdit, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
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
    if (m_pHexEdit)
        m_pHexEdit->SetData(doc ? &doc->m_data : nullptr);
}
