#include "shell/LumbrexView.h"

#include "shell/LumbrexApp.h"
#include "shell/MainFrame.h"
#include "shell/WebBrowser.h"

wxIMPLEMENT_DYNAMIC_CLASS(CLumbrexView, wxView);

CLumbrexView::CLumbrexView() : m_pBrowser(nullptr)
{
}

CLumbrexView::~CLumbrexView()
{
    // The browser window goes with the frame that holds it.
}

bool CLumbrexView::OnCreate(wxDocument* doc, long)
{
    // The template makes the frame together with the view: the shell has one
    // document in one frame, which becomes the application's main window.
    auto* frame = new CMainFrame();
    if (!frame->Create(doc->GetDocumentManager())) {
        frame->Destroy();
        return false;
    }
    SetFrame(frame);
    wxTheApp->SetTopWindow(frame);
    OnInitialUpdate();
    return true;
}

void CLumbrexView::OnInitialUpdate()
{
    wxWindow* frame = GetFrame();
    frame->SetLabel(wxGetApp().LoadOwnString(AFX_IDS_APP_TITLE));
    m_pBrowser = new CWebBrowser();
    if (!m_pBrowser->Create(frame, wxRect(wxPoint(0, 0), frame->GetClientSize()))) {
        m_pBrowser = nullptr;
        return;
    }
    m_pBrowser->Show();
    const wxString& url = wxGetApp().m_strStartUrl;
    if (!url.empty())
        m_pBrowser->Navigate(url);
}

void CLumbrexView::OnDraw(wxDC*)
{
    // The browser covers the view.
}

bool CLumbrexView::OnClose(bool)
{
    // The frame is the main window and closes by itself; the view only lets
    // the document go.
    return true;
}
