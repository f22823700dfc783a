// lumbrex's application object: the one CLumbrexApp of the program, reached
// through wxGetApp().
//
// It runs the start-up (settings, web server, start page in the shell's own
// window or in the user's browser) and the exit steps that tell the server to
// quit. It owns the settings and the server connection (its GUI-free bases),
// the splash window, the window icons of a test run and the document manager.
#pragma once

#include <wx/app.h>
#include <wx/icon.h>

#include "shell/core/ShellServer.h"

class CDlgSplash;
class wxDocManager;

class CLumbrexApp : public wxApp, public CShellServer
{
public:
    CLumbrexApp();
    ~CLumbrexApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // The start-up; false ends the program (after the exit steps).
    bool InitInstance();
    // The exit steps; run once, after the main loop or after a failed start-up.
    int ExitInstance();

    // An entry of the running program's own string table (empty when missing).
    wxString LoadOwnString(unsigned id) const;

    // m_hSmallIcon and m_hBigIcon from m_strIconFile at 16 and 32 pixels; an
    // icon that cannot be loaded stays unset.
    void LoadWindowIcons();

    // The splash window while it shows; the first loaded page or the exit
    // steps take it down.
    CDlgSplash* m_pSplash = nullptr;
    // Takes the splash window down, when it still shows.
    void DestroySplash();
    // Ends the main loop from the UI thread, soon; the exit steps follow.
    // Also when the loop has not begun yet. Any thread may call it.
    void PostQuit();
    // True while the start-up runs. Its steps hold the splash and the main
    // frame across the event dispatch they do (painting, the wait for the
    // window's decorations), so no window of theirs may be destroyed then.
    bool IsStartingUp() const { return m_bStartingUp; }
    // Window icons of a test run whose project names an icon file.
    wxIcon m_hSmallIcon;
    wxIcon m_hBigIcon;

private:
    bool ReadOwnString(unsigned id, wxString& text) const;
    bool Fail(const wxString& message);

    // The steps that belong to the windows.
    void ShowSplash();
    void OnSplashClose();
    bool AddDocTemplate();
    void StartIEMode();
    // Window mode: the main frame, hidden, while the server starts; then
    // shown on the start page.
    bool CreateMainWindow();
    bool OpenMainWindow();

    wxDocManager* m_pDocManager = nullptr;
    bool m_bExitDone = false;
    bool m_bStartingUp = false;
    bool m_bQuitBeforeLoop = false;
};

wxDECLARE_APP(CLumbrexApp);
