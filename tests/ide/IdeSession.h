// One IDE start-up and exit inside the test program: a temporary IDE folder
// (with the demo project when asked), a profile file of its own, and the
// application's InitInstance and ExitInstance around the test.
#pragma once

#include <functional>
#include <memory>
#include <wx/fileconf.h>
#include <wx/string.h>

#include "common/TempFolder.h"

using korvtest::TempFolder;

class CMainFrame;

// Runs the event loop's pending work until done() or timeoutMs have passed;
// done() then.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Copies a folder with everything in it.
void CopyTree(const wxString& from, const wxString& to);

class IdeSession
{
public:
    // withDemo: copy Examples/demo.phf and its site from the built IDE folder.
    explicit IdeSession(bool withDemo = true);
    ~IdeSession();

    // The profile before start-up (and again after exit).
    wxFileConfig& Profile();

    // The start-up; again after Exit for the next start in the same folder.
    bool Start();
    CMainFrame* Frame() const;
    // Closes the main frame as the user does and waits until it is gone.
    void CloseFrame();
    // The exit steps; closes the frame first when it is still there.
    void Exit();

    // A fresh reading of the profile file, as the next start would see it.
    std::unique_ptr<wxFileConfig> ReadProfile() const;

    TempFolder m_folder;
    wxString m_strIdeFolder;
    wxString m_strProfileFile;

private:
    bool m_bStarted = false;
    bool m_bExited = false;
};
