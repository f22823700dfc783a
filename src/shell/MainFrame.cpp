#include "shell/MainFrame.h"

#include "platform/Process.h"
#include "platform/ResourceModule.h"
#include "platform/gui/StyleSheet.h"
#include "platform/gui/TopLevelPlace.h"
#include "shell/DlgSiteRunning.h"
#include "shell/LumbrexApp.h"
#include "shell/SwitchObjectEx.h"
#include "shell/WindowPlacement.h"

#include <wx/display.h>
#include <wx/iconbndl.h>
#include <wx/mstream.h>
#include <wx/statusbr.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace {

// The class library's status-bar id.
constexpr int kStatusBarId = 59393;

// The folder of the program file followed by "Styles/"; empty folder part when
// the path names no folder (a program started through a bare name).
wxString StylesFolderOf(const wxString& programPath)
{
    const size_t last = programPath.find_last_of('/');
    wxString folder;
    if (last != wxString::npos && last > 0)
        folder = programPath.substr(0, last);
    return folder + "/Styles/";
}

// The program's own icon group with all its images; an empty bundle when the
// program holds none.
wxIconBundle ProgramIcons()
{
    std::vector<std::uint8_t> icoFile;
    if (!platform::OwnResources().LoadIconFile(platform::ResId(IDR_MAINFRAME), icoFile) || icoFile.empty())
        return wxIconBundle();
    wxLogNull quiet;
    wxMemoryInputStream stream(icoFile.data(), icoFile.size());
    return wxIconBundle(stream, wxBITMAP_TYPE_ICO);
}

// The width and height that a size text "cx,cy" names; no size when it
// names no positive pair.
wxSize SizeFromText(const wxString& text)
{
    if (text.empty())
        return wxSize();
    const size_t comma = text.find(',');
    if (comma == wxString::npos || comma == 0)
        return wxSize();
    const auto leadingNumber = [](const wxString& part) {
        size_t i = 0;
        while (i < part.size() && (part[i] == ' ' || part[i] == '\t'))
            ++i;
        long value = 0;
        for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
            value = value * 10 + (part[i] - '0');
            if (value > 100000)
                return 0L; // no window is that large; refuse instead of overflowing
        }
        return value;
    };
    const long width = leadingNumber(text.substr(0, comma));
    const long height = leadingNumber(text.substr(comma + 1));
    return wxSize(int(width), int(height));
}

} // namespace

CMainFrame::CMainFrame()
    : m_pSwitchObject(nullptr), m_bFullScreen(wxGetApp().m_bFullScreen), m_bCaption(true),
      m_wndStatusBar(nullptr), m_bPlacedFullScreen(false)
{
    m_strStylesFolder = StylesFolderOf(platform::OwnProgramPath());
    LoadSkin();
}

CMainFrame::~CMainFrame()
{
    // The launcher is left in place on purpose: the shell ends in browser
    // mode after the browser has ended, when its server has ended, or when
    // the user closed the address window; in none of these may its tear-down
    // end the user's browser, and wx destroys this frame only as the process
    // exits. It must not report to this frame any more.
    if (m_pSwitchObject) {
        m_pSwitchObject->m_bStopped = true;
        m_pSwitchObject->m_pFrame = nullptr;
    }
}

bool CMainFrame::LoadSkin()
{
    return platform::LoadStyleSheet(m_strStylesFolder + "Office2007.cjstyles");
}

long CMainFrame::PreCreateWindow(long style) const
{
    const CLumbrexApp& app = wxGetApp();
    if (!app.m_bResize)
        style &= ~wxRESIZE_BORDER;
    if (!app.m_bMaxBox)
        style &= ~wxMAXIMIZE_BOX;
    if (!app.m_bMinBox)
        style &= ~wxMINIMIZE_BOX;
    return style;
}

bool CMainFrame::Create(wxDocManager* manager)
{
    long style = PreCreateWindow(wxDEFAULT_FRAME_STYLE);
    // A window's decorations are fixed when GTK maps it, so the style changes
    // that the frame would make once it exists are made before it is created.
    if (m_bFullScreen) {
        style &= ~(wxCAPTION | wxRESIZE_BORDER);
        style |= wxBORDER_NONE;
    } else if (!wxGetApp().m_bCapture) {
        // Window managers keep the title bar of a window that has a sizing
        // border, so a frame without caption has no decorations at all; it
        // stays resizable through the window manager when the settings say so.
        m_bCaption = false;
        style &= ~wxCAPTION;
        style |= wxBORDER_NONE;
    }
    if (!wxDocParentFrame::Create(manager, nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  style))
        return false;
    return OnCreate();
}

bool CMainFrame::OnCreate()
{
    const CLumbrexApp& app = wxGetApp();
    if (m_bFullScreen) {
        // One pixel to spare on every side, so no edge of the page shows.
        const wxRect screen = wxDisplay(0u).GetGeometry();
        const wxPoint corner(screen.x - 1, screen.y - 1);
        SetSize(corner.x, corner.y, screen.width + 2, screen.height + 2, wxSIZE_ALLOW_MINUS_ONE);
        // Window managers place a new window inside the screen when they
        // first map it; put it back once, where the frame asked to be.
        Bind(wxEVT_MOVE, [this, corner](wxMoveEvent& event) {
            event.Skip();
            if (GetPosition() != corner && !m_bPlacedFullScreen) {
                m_bPlacedFullScreen = true;
                CallAfter([this, corner] { Move(corner, wxSIZE_ALLOW_MINUS_ONE); });
            }
        });
    } else if (app.m_bStatus) {
        m_wndStatusBar = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, kStatusBarId);
        if (!m_wndStatusBar)
            return false;
        m_strIdleText = app.LoadOwnString(AFX_IDS_IDLEMESSAGE);
        m_wndStatusBar->SetStatusText(m_strIdleText);
    }
    SetTitle(app.LoadOwnString(AFX_IDS_APP_TITLE));

    if (app.m_hBigIcon.IsOk() || app.m_hSmallIcon.IsOk()) {
        wxIconBundle icons;
        if (app.m_hBigIcon.IsOk())
            icons.AddIcon(app.m_hBigIcon);
        if (app.m_hSmallIcon.IsOk())
            icons.AddIcon(app.m_hSmallIcon);
        SetIcons(icons);
    } else {
        const wxIconBundle icons = ProgramIcons();
        if (!icons.IsEmpty())
            SetIcons(icons);
    }

    // The char hook sees a key before the focused window does, the browser
    // included, so Esc reaches the frame first.
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    // Bound handlers run before the document frame's own close handling.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    return true;
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // The start-up still holds this frame (its size step dispatches events
    // while it waits for the decorations), so it must not be destroyed now:
    // the program ends instead, through the exit steps, once start-up is
    // over, as when the server ends.
    if (wxGetApp().IsStartingUp() && event.CanVeto()) {
        event.Veto();
        wxGetApp().PostQuit();
        return;
    }
    event.Skip();
}

void CMainFrame::ShowPageTitle(const wxString& title)
{
    m_bPageTitled = true;
    m_strPageTitle = title;
    SetLabel(title);
}

void CMainFrame::ShowStartCaption(const wxString& productName)
{
    SetLabel(m_bPageTitled ? m_strPageTitle : productName);
}

void CMainFrame::OnCharHook(wxKeyEvent& event)
{
    if ((m_bFullScreen || !m_bCaption) && event.GetKeyCode() == WXK_ESCAPE)
        CallAfter([this] { Close(); });
    event.Skip();
}

void CMainFrame::SetMessageText(const wxString& text)
{
    if (m_wndStatusBar)
        m_wndStatusBar->SetStatusText(text.empty() ? m_strIdleText : text);
}

void CMainFrame::WaitForDecorations()
{
    // The size is the outer size, decorations included. The window manager
    // reports its decorations only after it has framed the shown window, and
    // a size set before that counts as the inner size; so wait for them,
    // briefly: a decorated frame is wider than its client area.
    if (!IsShown() || HasFlag(wxBORDER_NONE) || !HasFlag(wxCAPTION))
        return;
    const wxLongLong deadline = wxGetLocalTimeMillis() + 500;
    while (GetSize().x == GetClientSize().x && wxGetLocalTimeMillis() < deadline) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
}

void CMainFrame::StartBrowserMode(const wxString& url)
{
    CSwitchUi ui;
    // Called on the launcher's watch thread: queued for the UI thread, which
    // hands it to the launcher there.
    ui.postToUiThread = [this](unsigned int message) {
        CallAfter([this, message] { OnThreadMessage(message); });
    };
    // The frame is hidden: there is nothing to bring to the front, and
    // nothing to wait for.
    ui.bringToFront = [](wxWindow* owner) {
        if (owner && owner->IsShown())
            owner->Raise();
        return true;
    };
    m_pSwitchObject = new CSwitchObjectEx(std::move(ui));
    m_pSwitchObject->m_pFrame = this;
    const bool watched = m_pSwitchObject->Start(this, url);
    // The page shows in another program now; the splash would only cover it.
    wxGetApp().DestroySplash();
    if (!watched)
        (new CDlgSiteRunning(GetTitle(), url))->Show();
}

void CMainFrame::OnThreadMessage(unsigned int message)
{
    if (m_pSwitchObject)
        m_pSwitchObject->FilterMessage(message);
}

void CMainFrame::ApplyWindowSize()
{
    const CLumbrexApp& app = wxGetApp();
    if (m_bFullScreen)
        return;
    wxSize size;
    if (app.m_bAutoSize) {
        // Auto size leaves the size to the system, and a page needs a good
        // part of the screen: GTK's own default (400 by 250) shows hardly
        // any of it.
        const wxRect area = WorkAreaOf(this);
        size = wxSize(area.width * 3 / 4, area.height * 3 / 4);
    } else {
        size = SizeFromText(app.m_strWindowSize);
    }
    if (size.x <= 0 || size.y <= 0)
        return;
    WaitForDecorations();
    // Centred as wx centres a window, except that one larger than the work
    // area keeps its caption in it; without a window manager nothing else
    // would bring it back.
    const wxPoint place = CentredPlace(size, WorkAreaOf(this));
    SetSize(place.x, place.y, size.x, size.y, wxSIZE_ALLOW_MINUS_ONE);
    // Placed before it was shown, too, so that without a window manager it
    // is mapped there; a window manager takes that place as a program's
    // suggestion and may have put the window elsewhere, which wx may not know
    // yet.
    if (IsShown())
        platform::MoveShownTopLevel(*this, place);
}
