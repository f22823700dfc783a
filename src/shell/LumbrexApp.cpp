#include "shell/LumbrexApp.h"

#include <wx/config.h>
#include <wx/docview.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "shell/DlgSplash.h"
#include "shell/LumbrexDoc.h"
#include "shell/LumbrexView.h"
#include "shell/MainFrame.h"
#include "shell/WebBrowser.h"

#include "platform/Dialogs.h"
#include "platform/PathRules.h"
#include "platform/Process.h"
#include "platform/ResourceModule.h"
#include "platform/WholeFile.h"
#include "platform/gui/GuiDialogs.h"

CLumbrexApp& wxGetApp()
{
    return *static_cast<CLumbrexApp*>(wxApp::GetInstance());
}

namespace {

// The standard profile settings keep a recent-file list of four entries.
class CLumbrexDocManager : public wxDocManager
{
public:
    wxFileHistory* OnCreateFileHistory() override { return new wxFileHistory(4); }
};

} // namespace

CLumbrexApp::CLumbrexApp() = default;

CLumbrexApp::~CLumbrexApp()
{
    // While the whole application still exists: the watch thread calls into it.
    StopServerWatch();
}

bool CLumbrexApp::OnInit()
{
    // wxWidgets skips OnExit when OnInit fails; the exit steps must still run
    // then, so that a server that did start is told to quit.
    m_bStartingUp = true;
    const bool started = InitInstance();
    m_bStartingUp = false;
    if (started)
        return true;
    ExitInstance();
    return false;
}

void CLumbrexApp::PostQuit()
{
    // The windows' start-up (the web view, the splash, the browser launch)
    // dispatches queued calls before the main loop runs; a quit seen then is
    // kept for OnRun.
    CallAfter([this] {
        if (IsMainLoopRunning())
            ExitMainLoop();
        else
            m_bQuitBeforeLoop = true;
    });
}

int CLumbrexApp::OnRun()
{
    if (m_bQuitBeforeLoop)
        return 0;
    return wxApp::OnRun();
}

int CLumbrexApp::OnExit()
{
    return ExitInstance();
}

bool CLumbrexApp::ReadOwnString(unsigned id, wxString& text) const
{
    return platform::OwnResources().LoadString(id, text) > 0;
}

wxString CLumbrexApp::LoadOwnString(unsigned id) const
{
    wxString text;
    ReadOwnString(id, text);
    return text;
}

bool CLumbrexApp::Fail(const wxString& message)
{
    // The splash stays on top of every window; the message must not go
    // unseen behind it while start-up waits for its answer.
    DestroySplash();
    platform::MessageBox(message, LoadOwnString(AFX_IDS_APP_TITLE), wxOK);
    return false;
}

bool CLumbrexApp::InitInstance()
{
    wxInitAllImageHandlers();
    platform::InstallGuiDialogs();

    ShowSplash();

    ReadCommandLine(platform::OwnCommandLineArguments());

    const StringTableReader ownStrings = [this](unsigned id, wxString& text) {
        return ReadOwnString(id, text);
    };
    ReadArchivePassword(ownStrings);

    m_strProgramFolder = platform::BaseFolder(platform::OwnProgramPath());
    PrepareServerEnvironment();

    LoadSettings(ownStrings);
    LoadWindowIcons();

    // The watch thread may see the server end before the main loop runs;
    // the queued call then ends the loop as soon as it starts.
    m_onServerEnded = [this] { PostQuit(); };
    if (!BeginServerStart())
        return Fail("Error to start server.");

    SetVendorName("Tarnwell Applications");
    SetAppName(LoadOwnString(AFX_IDS_APP_TITLE));
    m_pDocManager = new CLumbrexDocManager;
    m_pDocManager->FileHistoryLoad(*wxConfigBase::Get());

    if (!AddDocTemplate())
        return false;

    // The window and its browser are made, hidden, while the server starts:
    // WebKit's processes take about as long to start as the server, and
    // neither needs the other before the first page.
    if (!m_bUseIEFrame && !CreateMainWindow())
        return false;
    if (!FinishServerStart()) {
        // Gone at once, with its document, before the message runs an event
        // loop of its own: nothing may show it then.
        if (wxWindow* frame = m_bUseIEFrame ? nullptr : GetTopWindow()) {
            m_pDocManager->CloseDocuments(true);
            SetTopWindow(nullptr);
            delete frame;
        }
        return Fail("Error to start server.");
    }
    FormStartUrl();

    if (m_bUseIEFrame) {
        StartIEMode();
        return true;
    }
    return OpenMainWindow();
}

int CLumbrexApp::ExitInstance()
{
    if (m_bExitDone)
        return 0;
    m_bExitDone = true;
    DestroySplash();
    QuitServer();
    m_hSmallIcon = wxIcon();
    m_hBigIcon = wxIcon();
    delete m_pDocManager;
    m_pDocManager = nullptr;
    return wxApp::OnExit();
}

void CLumbrexApp::LoadWindowIcons()
{
    // Read by its exact name: wx's own file access converts it through the
    // locale.
    std::string bytes;
    if (m_strIconFile.empty() || !platform::ReadWholeFile(m_strIconFile, bytes) || bytes.empty())
        return;
    wxLogNull quiet; // a file that cannot be loaded is passed over silently
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    const wxIconBundle icons(stream, wxBITMAP_TYPE_ANY);
    const auto iconAt = [&icons](int size) {
        wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NEAREST_LARGER);
        if (icon.IsOk() && (icon.GetWidth() != size || icon.GetHeight() != size)) {
            wxBitmap scaled(icon.ConvertToImage().Rescale(size, size, wxIMAGE_QUALITY_HIGH));
            icon.CopyFromBitmap(scaled);
        }
        return icon;
    };
    m_hSmallIcon = iconAt(16);
    m_hBigIcon = iconAt(32);
}

void CLumbrexApp::ShowSplash()
{
    auto* splash = new CDlgSplash();
    if (!splash->Create()) {
        delete splash;
        return;
    }
    m_pSplash = splash;
    // A close request (Alt+F4, the window manager) goes through the
    // application, which keeps m_pSplash.
    m_pSplash->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnSplashClose(); });
    // Painted before the slow steps (server start, first page) begin.
    m_pSplash->PaintNow();
}

void CLumbrexApp::OnSplashClose()
{
    // During start-up a step may still be using the window (its painting
    // waits for it), so it only goes out of sight; the first page or the
    // exit steps take it down as usual.
    if (m_bStartingUp) {
        if (m_pSplash)
            m_pSplash->Hide();
        return;
    }
    DestroySplash();
}

void CLumbrexApp::DestroySplash()
{
    if (m_pSplash)
        m_pSplash->Destroy();
    m_pSplash = nullptr;
}

bool CLumbrexApp::AddDocTemplate()
{
    // The template adds itself to the manager, which owns it.
    new wxDocTemplate(m_pDocManager, wxString(), wxString(), wxString(), wxString(), "Lumbrex Document",
                      "Lumbrex View", CLASSINFO(CLumbrexDoc), CLASSINFO(CLumbrexView));
    return true;
}

void CLumbrexApp::StartIEMode()
{
    // The main window stays hidden: it owns the launcher and receives its
    // message when the browser ends. No document, view or browser is made.
    auto* frame = new CMainFrame();
    if (!frame->Create(m_pDocManager)) {
        frame->Destroy();
        return;
    }
    SetTopWindow(frame);
    frame->StartBrowserMode(m_strStartUrl);
}

bool CLumbrexApp::CreateMainWindow()
{
    // The template makes the document, the view and through it the main
    // frame with the browser. Not through the manager's CreateNewDocument,
    // which also brings the new frame forward: that would show it now.
    const wxList& templates = m_pDocManager->GetTemplates();
    if (templates.empty())
        return false;
    wxDocument* document =
        static_cast<wxDocTemplate*>(templates.front())->CreateDocument(wxString(), wxDOC_NEW);
    if (!document)
        return false;
    if (!document->OnNewDocument()) {
        document->DeleteAllViews();
        return false;
    }
    return true;
}

bool CLumbrexApp::OpenMainWindow()
{
    // Made before the start address was known.
    auto* frame = wxDynamicCast(GetTopWindow(), CMainFrame);
    if (!frame)
        return false;
    frame->ApplyWindowSize();
    const wxList& documents = m_pDocManager->GetDocuments();
    auto* view =
        documents.empty()
            ? nullptr
            : wxDynamicCast(static_cast<wxDocument*>(documents.front())->GetFirstView(), CLumbrexView);
    if (view && view->m_pBrowser)
        view->m_pBrowser->Navigate(m_strStartUrl);
    frame->Show();
    frame->ApplyWindowSize();
    frame->Update();
    frame->ShowStartCaption(LoadOwnString(AFX_IDS_APP_TITLE));
    return true;
}
