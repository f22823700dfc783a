#include "shell/WebBrowser.h"

#include "shell/DlgSplash.h"
#include "shell/LumbrexApp.h"
#include "shell/MainFrame.h"

#include "platform/Process.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <wx/sizer.h>
#include <wx/tokenzr.h>
#include <wx/webview.h>

namespace {

// The class library's first-pane id, which the browser window carries.
constexpr int kBrowserWindowId = 59648;

constexpr const char* kHandlerName = "lumbrex";

// Runs in every page before its own scripts: the window calls that a page
// makes on its browser window, and the link under the mouse as status text,
// reach the shell through one message handler. The values are sent as whole
// numbers, as a browser's window calls take them.
constexpr const char* kPageScript = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumbrex;
  if (!handler) return;
  var post = function (text) { handler.postMessage(text); };
  var num = function (v) { v = Math.trunc(Number(v)); return isFinite(v) ? v : 0; };
  window.close = function () { post('close'); };
  // WebKitGTK drops the new view that wx hands back for window.open; the
  // address goes to the shell instead, resolved as the page would resolve it.
  window.open = function (url) {
    if (url === undefined || url === null || String(url) === '') return null;
    post('open ' + new URL(String(url), document.baseURI).href);
    return null;
  };
  window.moveTo = function (x, y) { post('moveTo ' + num(x) + ' ' + num(y)); };
  window.moveBy = function (x, y) { post('moveBy ' + num(x) + ' ' + num(y)); };
  window.resizeTo = function (x, y) { post('resizeTo ' + num(x) + ' ' + num(y)); };
  window.resizeBy = function (x, y) { post('resizeBy ' + num(x) + ' ' + num(y)); };
  var shown = '';
  var status = function (text) { if (text !== shown) { shown = text; post('status ' + text); } };
  document.addEventListener('mouseover', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    status(a ? a.href : '');
  }, true);
  document.addEventListener('mouseout', function (e) { if (!e.relatedTarget) status(''); }, true);
})();)JS";

} // namespace

CWebBrowser::CWebBrowser() : m_pFrame(nullptr), m_wndBrowser(nullptr)
{
}

bool CWebBrowser::Create(wxWindow* parent, const wxRect& rect)
{
    if (!wxPanel::Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE))
        return false;
    m_wndBrowser = wxWebView::New();
    if (!m_wndBrowser || !m_wndBrowser->Create(this, kBrowserWindowId, wxWebViewDefaultURLStr,
                                               wxDefaultPosition, rect.GetSize(), wxBORDER_NONE)) {
        delete m_wndBrowser;
        m_wndBrowser = nullptr;
        Destroy();
        return false;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_wndBrowser, 1, wxEXPAND);
    SetSizer(sizer);

    m_pFrame = wxGetTopLevelParent(parent);
    m_wndBrowser->AddScriptMessageHandler(kHandlerName);
    m_wndBrowser->AddUserScript(kPageScript);
    m_wndBrowser->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, &CWebBrowser::OnTitleChange, this);
    m_wndBrowser->Bind(wxEVT_WEBVIEW_LOADED, &CWebBrowser::OnDocumentComplete, this);
    m_wndBrowser->Bind(wxEVT_WEBVIEW_NEWWINDOW, &CWebBrowser::OnNewWindow, this);
    m_wndBrowser->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CWebBrowser::OnScriptMessage, this);
    return true;
}

void CWebBrowser::Navigate(const wxString& url)
{
    if (m_wndBrowser)
        m_wndBrowser->LoadURL(url);
}

void CWebBrowser::OnWindowClosing()
{
    // Closed as the user would close it, after the script has returned.
    if (wxWindow* frame = m_pFrame)
        frame->CallAfter([frame] { frame->Close(); });
}

void CWebBrowser::OnStatusTextChange(const wxString& text)
{
    if (auto* frame = wxDynamicCast(wxTheApp->GetTopWindow(), CMainFrame))
        frame->SetMessageText(text);
}

void CWebBrowser::OnTitleChange(wxWebViewEvent& event)
{
    if (auto* frame = wxDynamicCast(m_pFrame, CMainFrame))
        frame->ShowPageTitle(event.GetString());
    else if (m_pFrame)
        m_pFrame->SetLabel(event.GetString());
}

void CWebBrowser::OnDocumentComplete(wxWebViewEvent&)
{
    wxGetApp().DestroySplash();
}

void CWebBrowser::OnNewWindow(wxWebViewEvent& event)
{
    OpenNewWindow(event.GetURL());
}

void CWebBrowser::OpenNewWindow(const wxString& url)
{
    // A page that wants a new browser window (a link with a target of its
    // own, window.open) gets one of the user's browser, found as browser
    // mode finds it. The shell's own window keeps its page.
    if (url.empty() || url == "about:blank")
        return;
    platform::ProcessHandle browser = platform::StartUserBrowser(url);
    if (!browser.IsValid())
        return;
    // Reaped whenever it ends, so that it leaves no zombie; the shell does
    // not wait for it otherwise.
    try {
        std::thread([process = std::move(browser)]() mutable { process.Wait(-1); }).detach();
    } catch (const std::system_error&) {
        // No thread: the browser runs on and is reaped with the shell.
    }
}

void CWebBrowser::OnScriptMessage(wxWebViewEvent& event)
{
    const wxString message = event.GetString();
    const wxString verb = message.BeforeFirst(' ');
    const wxString rest = message.AfterFirst(' ');
    if (verb == "close") {
        OnWindowClosing();
        return;
    }
    if (verb == "status") {
        OnStatusTextChange(rest);
        return;
    }
    if (verb == "open") {
        OpenNewWindow(rest);
        return;
    }
    long a = 0;
    long b = 0;
    if (!rest.BeforeFirst(' ').ToLong(&a) || !rest.AfterFirst(' ').ToLong(&b) || !m_pFrame)
        return;
    const auto clamp = [](long v) { return static_cast<int>(std::max(-1000000L, std::min(1000000L, v))); };
    if (verb == "moveTo")
        MoveTo(m_pFrame, clamp(a), clamp(b));
    else if (verb == "moveBy")
        MoveBy(m_pFrame, clamp(a), clamp(b));
    else if (verb == "resizeTo")
        ResizeTo(m_pFrame, clamp(a), clamp(b));
    else if (verb == "resizeBy")
        ResizeBy(m_pFrame, clamp(a), clamp(b));
}

void CWebBrowser::MoveTo(wxWindow* frame, int x, int y)
{
    frame->Move(x, y, wxSIZE_ALLOW_MINUS_ONE);
}

void CWebBrowser::MoveBy(wxWindow* frame, int dx, int dy)
{
    const wxPoint pos = frame->GetPosition();
    frame->Move(pos.x + dx, pos.y + dy, wxSIZE_ALLOW_MINUS_ONE);
}

void CWebBrowser::ResizeTo(wxWindow* frame, int cx, int cy)
{
    // A window of no width or height cannot be mapped; one pixel is as small
    // as the page gets.
    frame->SetSize(std::max(1, cx), std::max(1, cy));
}

void CWebBrowser::ResizeBy(wxWindow* frame, int dx, int dy)
{
    const wxSize size = frame->GetSize();
    ResizeTo(frame, size.x + dx, size.y + dy);
}
