/*
 * Builds a fixed-size frame that shows the site's address as a link between two notes, with a
 * Close button below. The button and any other close request both reach OnClose, which asks the
 * application to quit.
 */
#include "shell/DlgSiteRunning.h"

#include "shell/LumbrexApp.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CDlgSiteRunning::CDlgSiteRunning(const wxString& caption, const wxString& url)
    : wxFrame(nullptr, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX))
{
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "The site is open in your web browser at"),
               wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 12));
    sizer->Add(new wxHyperlinkCtrl(panel, wxID_ANY, url, url), wxSizerFlags().Border(wxALL, 12));
    sizer->Add(new wxStaticText(panel, wxID_ANY, "The site stays available until you close this window."),
               wxSizerFlags().Border(wxLEFT | wxRIGHT, 12));
    auto* quit = new wxButton(panel, wxID_EXIT, "&Close");
    sizer->Add(quit, wxSizerFlags().Right().Border(wxALL, 12));
    panel->SetSizer(sizer);
    sizer->SetSizeHints(this);
    // The button only closes the frame, so its quit takes the same path as a close from the window
    // manager.
    quit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_CLOSE_WINDOW, &CDlgSiteRunning::OnClose, this);
    Centre();
}

void CDlgSiteRunning::OnClose(wxCloseEvent& event)
{
    // Closing ends the program as closing the shell's own window would.
    wxGetApp().PostQuit();
    // Skipping lets the frame's default close handling destroy the window after the quit is
    // posted.
    event.Skip();
}
