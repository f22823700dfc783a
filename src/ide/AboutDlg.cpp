/*
 * Builds the About dialog's layout. The program icon sits on the left. On the right are the
 * version line, one line of description and a labelled link to the home page, with an OK button
 * centred below.
 */
#include "ide/AboutDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "ide/CommandIds.h"
#include "ide/ResImages.h"
#include "ide/ResString.h"

const char* const kKorvaneHomePage = "https://tarnwell.example/korvane/";

namespace {

// Control ids of the version text and of the link within this dialog.
constexpr int IDC_VERSION = 1004;
constexpr int IDC_HOMEPAGE = 1046;
constexpr const char* kVersion = "2, 2, 1, 1";

} // namespace

// The version text is formatted in the initialiser list from a string resource and kVersion, so it
// is ready when its static text is created below.
CAboutDlg::CAboutDlg(wxWindow* pParent)
    : wxDialog(pParent, IDD_ABOUTBOX, "About Korvane"),
      m_strVersionText(wxString::Format(LoadResString(IDS_VERSION_TEXT), kVersion))
{
    // Two columns: the label, then the link.
    auto* texts = new wxFlexGridSizer(2, wxSize(8, 6));
    texts->Add(new wxStaticText(this, wxID_ANY, "Homepage:"), 0, wxALIGN_CENTER_VERTICAL);
    m_wndHomePage = new wxHyperlinkCtrl(this, IDC_HOMEPAGE, kKorvaneHomePage, kKorvaneHomePage);
    texts->Add(m_wndHomePage, 0, wxALIGN_CENTER_VERTICAL);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, IDC_VERSION, m_strVersionText), 0, wxBOTTOM, 10);
    right->Add(new wxStaticText(this, wxID_ANY, "An IDE that turns PHP sites into desktop programs."), 0,
               wxBOTTOM, 8);
    right->Add(texts);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, LoadResIcons(IDR_MAINFRAME).GetIcon(32)), 0, wxALL, 12);
    top->Add(right, 1, wxTOP | wxRIGHT | wxBOTTOM, 12);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    all->Add(ok, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    // Sizes the dialog to its contents before centring, so that CentreOnParent works with the
    // final size.
    SetSizerAndFit(all);
    CentreOnParent();
    // The link comes first in the tab order and would take the focus, so
    // that Enter opened the web page instead of closing the box.
    ok->SetFocus();
}
