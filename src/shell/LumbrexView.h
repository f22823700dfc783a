// The view of the shell's document: makes the main frame and the hosted
// browser that fills it, and opens the start URL. The document template
// makes it; the document owns it.
#pragma once

#include <wx/docview.h>

class CWebBrowser;
class CMainFrame;

class CLumbrexView : public wxView
{
public:
    CLumbrexView();
    ~CLumbrexView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override;
    bool OnClose(bool deleteWindow) override;
    // The caption never names a document.
    void OnChangeFilename() override {}

    CWebBrowser* m_pBrowser; // a child window of the frame

private:
    void OnInitialUpdate();

    wxDECLARE_DYNAMIC_CLASS(CLumbrexView);
};
