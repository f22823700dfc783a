// The About dialog of korvane: icon, version, one line of text and the
// maker's home page. Made and run modally by CKorvaneApp::OnAppAbout.
#pragma once

#include <wx/dialog.h>

class wxHyperlinkCtrl;

class CAboutDlg : public wxDialog
{
public:
    explicit CAboutDlg(wxWindow* pParent);

    // "Korvane Version 2, 2, 1, 1".
    wxString m_strVersionText;
    wxHyperlinkCtrl* m_wndHomePage = nullptr;
};

// The maker's home page, shown and linked by the About dialog.
extern const char* const kKorvaneHomePage;
