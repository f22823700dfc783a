#include "shell/WebBrowser.h"

#include "shell/DlgSplash.h"
#include "shell/LumbrexApp.h"
#include "shell/MainFrame.h"
#include "shell/WindowPlacement.h"

#include "platform/UserBrowser.h"
#include "platform/gui/WebKitView.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <thread>
#include <wx/sizer.h>
#include <wx/webview.h>

namespace {

// The class library's first-pane id, which the browser window carries.
constexpr int kBrowserWindowId = 59648;

constexpr const char* kHandlerName = "lumbrex";

// Runs in every page and frame before its own scripts: the window calls that
// a page makes on its browser window, and the link under the mouse as status
// text, reach the shell through one message handler. The values are sent as
// whole numbers, as a browser's window calls take them.
//
// Any frame can post to the handler itself, so the calls that act on the
// shell's window (close, move, size) carry the browser's key, which only
// this script knows: it is installed before any page script runs, and only
// in the top-level page, as browsers take these calls from it alone. A
// frame's own window.close() stays the engine's, which ignores it. New
// windows do not pass the handler: a page can post whatever it likes, but
// only the engine knows whether the user asked for one.
constexpr const char* kPageScript = R"JS((function (key) {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumbrex;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var num = function (v) { v = Math.trunc(Number(v)); return isFinite(v) ? v : 0; };
  // The engine here aborts when a page opens a window itself, so
  // window.open follows a link to the address in a new window instead; the
  // engine resolves it as the page would and says whether the user asked.
  window.open = function (url) {
    if (url === undefined || url === null || String(url) === '') return null;
    var link = document.createElement('a');
    link.href = String(url);
    link.target = '_blank';
    link.style.display = 'none';
    (document.body || document.documentElement).appendChild(link);
    link.click();
    link.remove();
    return null;
  };
  var shown = '';
  var status = function (text) { if (text !== shown) { shown = text; post('status ' + text); } };
  document.addEventListener('mouseover', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    status(a ? a.href : '');
  }, true);
  document.addEventListener('mouseout', function (e) { if (!e.relatedTarget) status(''); }, true);
  if (window !== window.top) return;
  var call = function (verb, x, y) { post(verb + ' ' + key + ' ' + num(x) + ' ' + num(y)); };
  window.close = function () { call('close', 0, 0); };
  window.moveTo = function (x, y) { call('moveTo', x, y); };
  window.moveBy = function (x, y) { call('moveBy', x, y); };
  window.resizeTo = function (x, y) { call('resizeTo', x, y); };
  window.resizeBy = function (x, y) { call('resizeBy', x, y); };
}))JS";

// A key that no page can guess: 128 bits from the system's random source.
wxString NewWindowCallKey()
{
    std::random_device random;
    wxString key;
    for (int i = 0; i < 4; ++i)
        key += wxString::Format("%08x", unsigned(random()));
    return key;
}

} // namespace

CWebBrowser::CWebBrowser() : m_pFrame(nullptr), m_wndBrowser(nullptr), m_strWindowCallKey(NewWindowCallKey())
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
    m_wndBrowser->AddUserScript(wxString(kPageScript) + "('" + m_strWindowCallKey + "');");
    m_wndBrowser->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, &CWebBrowser::OnTitleChange, this);
    m_wndBrowser->Bind(wxEVT_WEBVIEW_LOADED, &CWebBrowser::OnDocumentComplete, this);
    m_wndBrowser->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CWebBrowser::OnScriptMessage, this);
    platform::OnNewWindowsStartedByUser(m_wndBrowser, [this](const wxString& url) { OpenNewWindow(url); });
    platform::AskWhereToSaveDownloads(m_wndBrowser);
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

void CWebBrowser::OpenNewWindow(const wxString& url)
{
    // A page that wants a new browser window (a link with a target of its
    // own, window.open) on the user's click or key gets one of the user's
    // browser, found as browser mode finds it. The shell's own window keeps
    // its page. Only a web address goes there: the browser refuses anything
    // else.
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
    if (verb == "status") {
        OnStatusTextChange(rest);
        return;
    }
    // The window calls: "verb key x y", from the top-level page only.
    if (rest.BeforeFirst(' ') != m_strWindowCallKey || !m_pFrame)
        return;
    const wxString values = rest.AfterFirst(' ');
    long a = 0;
    long b = 0;
    if (!values.BeforeFirst(' ').ToLong(&a) || !values.AfterFirst(' ').ToLong(&b))
        return;
    const auto clamp = [](long v) { return static_cast<int>(std::max(-1000000L, std::min(1000000L, v))); };
    if (verb == "close")
        OnWindowClosing();
    else if (verb == "moveTo")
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
    frame->Move(PagePlace(wxPoint(x, y), frame->GetSize(), WorkAreaOf(frame)), wxSIZE_ALLOW_MINUS_ONE);
}

void CWebBrowser::MoveBy(wxWindow* frame, int dx, int dy)
{
    const wxPoint pos = frame->GetPosition();
    MoveTo(frame, pos.x + dx, pos.y + dy);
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
