// The korvane program on an X display of the test's own, with a window
// manager, driven the way a user drives it: keys typed into its windows,
// which the test finds by their titles. Its profile (and so its project)
// lies in a temporary home folder; its standard error goes to a file that
// the test can read.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

#include "PrivateDisplay.h"
#include "common/TempFolder.h"
#include "platform/Process.h"

// The whole text of a file; empty when it cannot be read.
wxString ReadAll(const wxString& path);

class KorvaneOnDisplay
{
public:
    KorvaneOnDisplay();
    ~KorvaneOnDisplay();

    bool IsReady() const { return m_display.IsReady(); }

    // Runs korvane as a user without root's powers ("nobody"), the way a user
    // runs an installed IDE that root owns; the home folder and the profile
    // are that user's. Before Start, after the profile's values are set.
    void RunAsOtherUser();
    // Sets a value of the profile; Setting/ProjectFile.
    void SetProfileValue(const wxString& key, const wxString& value);
    void SetProjectFile(const wxString& path) { SetProfileValue("/Setting/ProjectFile", path); }
    // The profile as korvane left it.
    wxString ProfileValue(const wxString& key) const;
    // Starts korvane and waits for its main window; false when it does not
    // show within timeoutMs.
    bool Start(int timeoutMs = 30000);
    // The shown window of korvane whose title is title; 0 when none shows
    // within timeoutMs.
    unsigned long WaitForWindow(const std::string& title, int timeoutMs = 15000) const;
    // Whether a window of that title is still shown after waitMs.
    bool StillShown(const std::string& title, int waitMs) const;
    void Key(unsigned long window, const std::string& key) const { m_display.PressKey(window, key); }
    void Type(unsigned long window, const std::string& text) const { m_display.TypeText(window, text); }
    // Asks the main window to close, as its close button does.
    void CloseMainWindow() const;
    // Waits for korvane to end by itself with status 0.
    bool EndsNormally(int timeoutMs = 30000);
    // What korvane wrote to its standard error so far.
    std::string StandardError() const;

    korvtest::TempFolder m_folder;
    privatedisplay::PrivateDisplay m_display;
    platform::ProcessHandle m_process;
    unsigned long m_mainWindow = 0;

private:
    wxString m_strHome;
    wxString m_strStderr;
    bool m_bOtherUser = false;
};
