/*
 * Builds a two-page notebook over the main frame. The Toolbars page has check boxes that start
 * from whether the frame's toolbar and status bar are shown, and they show or hide those bars as
 * soon as they are clicked. The Commands page is a report list filled once, at construction, from
 * the frame's menu bar, with one row per command and its top-level menu as the category. The Close
 * button carries wxID_OK, so the dialog's default handling ends it.
 */
#include "ide/CustomizeDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "ide/CommandIds.h"
#include "ide/MainFrame.h"
#include "ide/ResString.h"

namespace {

// One row per command of a menu (and its submenus), under its category.
void AddMenuCommands(wxListCtrl* list, const wxString& category, const wxMenu* menu)
{
    // Submenus are flattened, so their commands go under the same top-level category. Separators
    // add no row.
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu()) {
            AddMenuCommands(list, category, item->GetSubMenu());
            continue;
        }
        const long row = list->InsertItem(list->GetItemCount(), category);
        list->SetItem(row, 1, item->GetItemLabelText());
        // The keys are whatever follows the first tab of the raw label: "&Open<tab>Ctrl+O" gives
        // "Ctrl+O". An item with no tab gets an empty cell.
        list->SetItem(row, 2, item->GetItemLabel().AfterFirst('\t'));
        list->SetItem(row, 3, item->GetHelp());
    }
}

} // namespace

CCustomizeDlg::CCustomizeDlg(CMainFrame* pFrame)
    : wxDialog(pFrame, wxID_ANY, "Customize", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_pFrame(pFrame)
{
    auto* book = new wxNotebook(this, wxID_ANY);

    auto* barsPage = new wxPanel(book);
    auto* bars = new wxBoxSizer(wxVERTICAL);
    auto* toolbar = new wxCheckBox(barsPage, wxID_ANY, "Standard");
    toolbar->SetValue(m_pFrame->m_pToolBar->IsShown());
    toolbar->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        m_pFrame->m_pToolBar->Show(event.IsChecked());
        // Showing or hiding a bar changes the frame's client area, so the frame is made to lay
        // itself out again.
        m_pFrame->SendSizeEvent();
    });
    auto* statusBar = new wxCheckBox(barsPage, wxID_ANY, "Status Bar");
    statusBar->SetValue(m_pFrame->m_wndStatusBar->IsShown());
    statusBar->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        m_pFrame->m_wndStatusBar->Show(event.IsChecked());
        m_pFrame->SendSizeEvent();
    });
    bars->Add(toolbar, 0, wxALL, 8);
    bars->Add(statusBar, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    barsPage->SetSizer(bars);
    book->AddPage(barsPage, "Toolbars");

    auto* list =
        new wxListCtrl(book, wxID_ANY, wxDefaultPosition, wxSize(560, 300), wxLC_REPORT | wxLC_SINGLE_SEL);
    list->AppendColumn("Category");
    list->AppendColumn("Command");
    list->AppendColumn("Keys");
    list->AppendColumn("Description");
    const wxMenuBar* menuBar = m_pFrame->GetMenuBar();
    for (size_t i = 0; i < menuBar->GetMenuCount(); ++i)
        AddMenuCommands(list, wxMenuItem::GetLabelText(menuBar->GetMenuLabel(i)), menuBar->GetMenu(i));
    // The columns are sized after all rows are in, so each column fits its widest text.
    for (int column = 0; column < 4; ++column)
        list->SetColumnWidth(column, wxLIST_AUTOSIZE);
    book->AddPage(list, "Commands");

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(book, 1, wxEXPAND | wxALL, 8);
    all->Add(new wxButton(this, wxID_OK, "Close"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(all);
    CentreOnParent();
}
