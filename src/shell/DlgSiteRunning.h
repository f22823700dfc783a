// Browser mode's window of last resort: shown when the user's web browser
// took the start URL but no browser process stayed to be watched (it handed
// the page to a browser that was already running). It names the site's
// address and ends the program when it closes, so the shell and its server
// never run on unseen. The application owns it as a top-level window.
#pragma once

#include <wx/frame.h>

class CDlgSiteRunning : public wxFrame
{
public:
    CDlgSiteRunning(const wxString& caption, const wxString& url);

private:
    void OnClose(wxCloseEvent& event);
};
