/*
 * Gives each in-process test its own IDE folder and profile. The constructor creates the folder,
 * copies the example project into it when asked, installs a file config on the session's profile
 * file as the global config, and points the test app at the folder. Start runs InitInstance. Exit
 * closes the main frame, pumps events until no top-level window is left, then runs ExitInstance.
 * If the exit released the global config, Exit installs a fresh one on the same file. The
 * destructor exits if the test did not, then removes the global config.
 */
#include "IdeSession.h"

#include <chrono>
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "KorvaneTestApp.h"
#include "ide/MainFrame.h"

namespace {

std::unique_ptr<wxFileConfig> OpenProfile(const wxString& file)
{
    // Only the local file given here is used and no global file is read, so the test's profile
    // file is the only source.
    return std::make_unique<wxFileConfig>("Korvane", "Tarnwell Applications", file, wxString(),
                                          wxCONFIG_USE_LOCAL_FILE);
}

} // namespace

void CopyTree(const wxString& from, const wxString& to)
{
    wxFileName::Mkdir(to, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxDir dir(from);
    wxString name;
    for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name)) {
        const wxString source = from + "/" + name;
        if (wxDirExists(source))
            CopyTree(source, to + "/" + name);
        else
            wxCopyFile(source, to + "/" + name);
    }
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
    return true;
}

IdeSession::IdeSession(bool withDemo)
    : m_strIdeFolder(m_folder / "ide/"), m_strProfileFile(m_folder / "profile.ini")
{
    wxFileName::Mkdir(m_strIdeFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    if (withDemo)
        CopyTree(wxString(KORV_IDE_DIR) + "/Examples", m_strIdeFolder + "Examples");
    // The application reads and writes the global profile; this one is the
    // test's own file.
    delete wxConfigBase::Set(OpenProfile(m_strProfileFile).release());
    TestApp().m_strTestIdeFolder = m_strIdeFolder;
}

IdeSession::~IdeSession()
{
    // Exit returns at once when the test has already called it, so this second call has no effect.
    if (m_bStarted)
        Exit();
    delete wxConfigBase::Set(nullptr);
    TestApp().m_strTestIdeFolder.clear();
}

wxFileConfig& IdeSession::Profile()
{
    // The cast holds only while the global config is one that this class installed, either in the
    // constructor or in Exit.
    return static_cast<wxFileConfig&>(*wxConfigBase::Get());
}

bool IdeSession::Start()
{
    m_bStarted = true;
    m_bExited = false;
    return TestApp().InitInstance();
}

CMainFrame* IdeSession::Frame() const
{
    return dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
}

void IdeSession::CloseFrame()
{
    if (CMainFrame* frame = Frame()) {
        frame->Close(true);
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }
}

void IdeSession::Exit()
{
    if (m_bExited)
        return;
    // The flag is set before the real work, so a repeated call, such as the destructor's, does
    // nothing.
    m_bExited = true;
    CloseFrame();
    TestApp().ExitInstance();
    // The exit steps have written the profile and let it go; keep one for
    // the rest of the test.
    if (!wxConfigBase::Get(false))
        wxConfigBase::Set(OpenProfile(m_strProfileFile).release());
}

std::unique_ptr<wxFileConfig> IdeSession::ReadProfile() const
{
    // Flushing first puts the global config's pending writes into the file before a separate
    // reader parses it.
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Flush();
    return OpenProfile(m_strProfileFile);
}
