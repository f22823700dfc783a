// The hosted browser: a child window holding the web view (WebKitGTK) that
// fills it. It reports the page's title, status texts, completed loads and
// close requests to the main frame and the application, lets the top-level
// page's window.moveTo/moveBy/resizeTo/resizeBy move and size that frame,
// opens the addresses that the user asks to open in new windows in the
// user's browser, and asks where to save each download.
// The view (CLumbrexView) owns it.
#pragma once

#include <wx/panel.h>

class wxWebView;
class wxWebViewEvent;

class CWebBrowser : public wxPanel
{
public:
    CWebBrowser();

    // Creates this window and the web view in it. False, with nothing left
    // behind, when either cannot be made.
    virtual bool Create(wxWindow* parent, const wxRect& rect);

    void Navigate(const wxString& url);

    // The frame that the page's window calls act on and whose caption and
    // status bar show the page's title and status texts.
    wxWindow* m_pFrame;
    wxWebView* m_wndBrowser;

    // What the page's window calls do to the frame. A move keeps the
    // frame's caption inside the work area (PagePlace).
    static void MoveTo(wxWindow* frame, int x, int y);
    static void MoveBy(wxWindow* frame, int dx, int dy);
    static void ResizeTo(wxWindow* frame, int cx, int cy);
    static void ResizeBy(wxWindow* frame, int dx, int dy);

private:
    void OnWindowClosing();
    void OnStatusTextChange(const wxString& text);
    void OnTitleChange(wxWebViewEvent& event);
    void OnDocumentComplete(wxWebViewEvent& event);
    void OpenNewWindow(const wxString& url);
    void OnScriptMessage(wxWebViewEvent& event);

    // Sent with the window calls of the top-level page (see the page script).
    const wxString m_strWindowCallKey;
};
