// The hex viewer's view: a read-only hex control of 16 bytes a row that
// covers the frame and reads the document's bytes through its file window.
// The document manager owns the view; the view's frame owns the control.
#pragma once

#include <wx/docview.h>
#include <wx/weakref.h>

#include "ide/HexEditCtrl.h"

class CHexView : public wxView
{
public:
    CHexView() = default;
    ~CHexView() override;

    // Makes the frame and the control.
    bool OnCreate(wxDocument* doc, long flags) override;
    // Once the document has opened its file: the control shows its bytes.
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // The control covers the view and paints itself.
    void OnDraw(wxDC*) override {}

    // Owned by the frame; cleared when the frame goes first.
    wxWeakRef<CHexEditCtrl> m_pHexEdit;

private:
    wxDECLARE_DYNAMIC_CLASS(CHexView);
};
