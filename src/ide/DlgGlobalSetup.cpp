/*
 * Lays out the Setup dialog with sizers: a label, then a sorted list box indented below it, then a
 * stretch spacer that pushes OK and Cancel to the bottom right. Margins are in dialog units, so
 * they scale with the font.
 */
#include "ide/DlgGlobalSetup.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
constexpr int IDC_DEFAULT_FILES = 1006;
} // namespace

CDlgGlobalSetup::CDlgGlobalSetup(wxWindow* pParent) : wxDialog(pParent, wxID_ANY, "Setup")
{
    const int margin = wxDLG_UNIT(this, wxSize(23, 0)).x;
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Default files:"), 0, wxLEFT | wxTOP, margin);
    top->Add(new wxListBox(this, IDC_DEFAULT_FILES, wxDefaultPosition, wxDLG_UNIT(this, wxSize(114, 40)), 0,
                           nullptr, wxLB_SORT | wxLB_ALWAYS_SB),
             0, wxLEFT | wxTOP, margin / 2);
    top->AddStretchSpacer();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, wxDLG_UNIT(this, wxSize(4, 0)).x);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, wxDLG_UNIT(this, wxSize(7, 0)).x);
    SetSizer(top);
    // The dialog gets a fixed size rather than a fit, so the spacer has room to stretch.
    SetSize(wxDLG_UNIT(this, wxSize(316, 183)));
    CentreOnParent();
}
