#include "shell/LumbrexApp.h"

#include <wx/config.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "platform/Dialogs.h"
#include "platform/PathRules.h"
#include "platform/gui/GuiDialogs.h"

CLumbrexApp& wxGetApp()
{
    return *static_cast<CLumbrexApp*>(wxApp::GetInstance());
}

CLumbrexApp::CLumbrexApp() = default;

bool CLumbrexApp::OnInit()
{
    // wxWidgets skips OnExit when OnInit fails; the exit steps must still run
    // then, so that a server that did start is told to quit.
    if (InitInstance())
        return true;
    ExitInstance();
    return false;
}

int CLumbrexApp::OnExit()
{
    return ExitInstance();
}

bool CLumbrexApp::ReadOwnString(unsigned, wxString&) const
{
    return false;
}

wxString CLumbrexApp::LoadOwnString(unsigned id) const
{
    wxString text;
    ReadOwnString(id, text);
    return text;
}

bool CLumbrexApp::InitInstance()
{
    wxInitAllImageHandlers();
    platform::InstallGuiDialogs();

    ShowSplash();

    std::vector<wxString> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    ReadCommandLine(args);

    const StringTableReader ownStrings = [this](unsigned id, wxString& text) {
        return ReadOwnString(id, text);
    };
    ReadArchivePassword(ownStrings);

    m_strProgramFolder = platform::BaseFolder(wxStandardPaths::Get().GetExecutablePath());

    LoadSettings(ownStrings);
    LoadWindowIcons();

    SetVendorName("Tarnwell Applications");
    SetAppName(LoadOwnString(kIdsAppTitle));

    if (!AddDocTemplate())
        return false;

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
    m_hSmallIcon = wxIcon();
    m_hBigIcon = wxIcon();
    delete m_pDocManager;
    m_pDocManager = nullptr;
    return wxApp::OnExit();
}

void CLumbrexApp::LoadWindowIcons()
{
}

void CLumbrexApp::ShowSplash()
{
}

void CLumbrexApp::DestroySplash()
{
    m_pSplash = nullptr;
}

bool CLumbrexApp::AddDocTemplate()
{
    m_pDocManager = new wxDocManager;
    return true;
}

void CLumbrexApp::StartIEMode()
{
}

bool CLumbrexApp::OpenMainWindow()
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, LoadOwnString(kIdsAppTitle));
    SetTopWindow(frame);
    frame->Show();
    return true;
}
