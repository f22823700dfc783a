#include "ide/DlgBuilding.h"

#include <wx/activityindicator.h>
#include <wx/animate.h>
#include <wx/listbox.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "ide/CommandIds.h"
#include "ide/IdeMessageBox.h"
#include "ide/MainFrame.h"
#include "ide/ResString.h"
#include "platform/ResourceModule.h"

namespace {
constexpr int kPollTimer = 1;
// The list takes the worker's texts in batches at this pace, and the dialog
// looks at this pace whether the worker has ended: a build packs thousands
// of small files a second, far more lines than the list can take one at a
// time.
constexpr int kPollMs = 50;
// The resource type of HTML pages and their pictures.
constexpr int kRtHtml = 23;
} // namespace

wxBEGIN_EVENT_TABLE(CDlgBuilding, wxDialog)
    EVT_INIT_DIALOG(CDlgBuilding::OnInitDialog)
    EVT_TIMER(kPollTimer, CDlgBuilding::OnTimer)
    EVT_CLOSE(CDlgBuilding::OnClose)
wxEND_EVENT_TABLE()

CDlgBuilding::CDlgBuilding(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, "Building......", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU),
      m_timer(this, kPollTimer)
{
    // The dialog closes itself when the worker has ended; Escape does not.
    SetEscapeId(wxID_NONE);
    SetBackgroundColour(*wxWHITE);

    // The animated picture that korvane carries; a plain spinner without it.
    wxWindow* indicator = nullptr;
    wxAnimation picture;
    if (const std::vector<std::uint8_t>* gif = platform::OwnResources().Find(kRtHtml, "LOADING.GIF")) {
        wxMemoryInputStream stream(gif->data(), gif->size());
        picture.Load(stream, wxANIMATION_TYPE_GIF);
    }
    if (picture.IsOk()) {
        auto* animation = new wxAnimationCtrl(this, wxID_ANY, picture, wxDefaultPosition, wxSize(64, 42));
        animation->Play();
        indicator = animation;
    } else {
        auto* spinner = new wxActivityIndicator(this, wxID_ANY, wxDefaultPosition, wxSize(64, 42));
        spinner->Start();
        indicator = spinner;
    }
    auto* heading = new wxStaticText(this, wxID_ANY, "Building PHP project into DLL.");
    wxFont headingFont = heading->GetFont();
    headingFont.SetPixelSize(wxSize(0, 14));
    headingFont.MakeBold();
    heading->SetFont(headingFont);
    heading->SetForegroundColour(wxColour(0x00, 0x00, 0xFF));
    m_pStatus = new wxStaticText(this, wxID_ANY, wxString(wxUniChar(0xA0)), wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    wxFont statusFont = m_pStatus->GetFont();
    statusFont.SetPixelSize(wxSize(0, 14));
    m_pStatus->SetFont(statusFont);
    m_pStatus->SetForegroundColour(wxColour(0x00, 0x33, 0x99));
    m_pFileList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                wxLB_SINGLE | wxLB_ALWAYS_SB | wxLB_HSCROLL);

    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(heading);
    lines->Add(m_pStatus, 0, wxEXPAND | wxTOP, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(indicator, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    row->Add(lines, 1, wxALIGN_CENTER_VERTICAL);
    row->SetMinSize(wxSize(-1, 60));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(10);
    top->Add(row, 0, wxEXPAND);
    top->Add(m_pFileList, 1, wxEXPAND);
    SetSizer(top);
    SetSize(wxDLG_UNIT(this, wxSize(261, 162)));
    CentreOnScreen();
}

CDlgBuilding::~CDlgBuilding()
{
    m_timer.Stop();
    if (m_worker.joinable())
        m_worker.join();
    EndBusyCursor();
}

void CDlgBuilding::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    m_bBusy = true;
    // The wait cursor stays for the whole run of the build, its own message
    // boxes included.
    wxBeginBusyCursor();
    m_bBusyCursor = true;
    m_worker = std::thread(BuildThreadProc, this);
    m_timer.Start(kPollMs);
}

void CDlgBuilding::EndBusyCursor()
{
    if (m_bBusyCursor)
        wxEndBusyCursor();
    m_bBusyCursor = false;
}

int CDlgBuilding::BuildThreadProc(CDlgBuilding* pDlg)
{
    bool outcome = false;
    // An exception that left this thread would end the IDE with every
    // unsaved document; the builder reports its own, this is the last net.
    try {
        if (pDlg->m_pMainFrame)
            outcome = pDlg->m_pMainFrame->BuildProgram();
    } catch (...) {
        outcome = false;
        try {
            IdeMessageBox(LoadResString(IDS_BUILD_UNEXPECTED_ERROR));
        } catch (...) {
        }
    }
    pDlg->m_bOutcome.store(outcome, std::memory_order_relaxed);
    pDlg->m_bBusy.store(false, std::memory_order_release);
    return 0;
}

void CDlgBuilding::OnTimer(wxTimerEvent& event)
{
    event.Skip();
    if (m_pMainFrame)
        m_pMainFrame->DeliverBuildProgress();
    if (m_bBusy.load(std::memory_order_acquire))
        return;
    m_timer.Stop();
    if (m_worker.joinable())
        m_worker.join();
    // The worker's last texts, queued before it ended, come before what the
    // outcome shows.
    if (m_pMainFrame)
        m_pMainFrame->DeliverBuildProgress();
    EndBusyCursor();
    if (m_bOutcome.load(std::memory_order_relaxed)) {
        IdeMessageBox(LoadResString(IDS_BUILD_SUCCESS), wxOK);
        EndModal(wxID_OK);
        if (m_pMainFrame)
            m_pMainFrame->ShowOutputInExplorer();
    } else {
        // The last progress text may be a step's success ("PHP project
        // Compiled" before a later step failed): the failure replaces it.
        // A new output in place beside what stayed of the old one is not
        // called a failure.
        const bool placed = m_pMainFrame && m_pMainFrame->m_bOldOutputKept;
        const wxString failed = LoadResString(placed ? IDS_BUILD_PLACED_OLD_KEPT : IDS_BUILD_FAILED);
        m_pStatus->SetLabelText(failed);
        if (m_pMainFrame && m_pMainFrame->m_wndStatusBar)
            m_pMainFrame->m_wndStatusBar->SetStatusText(failed, 0);
        EndModal(wxID_OK);
    }
}

void CDlgBuilding::OnClose(wxCloseEvent& event)
{
    if (m_bBusy && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CDlgBuilding::AppendProgressLines(const wxArrayString& texts)
{
    if (texts.empty())
        return;
    m_pStatus->SetLabelText(texts.back());
    // One layout of the list for the whole batch.
    m_pFileList->Freeze();
    m_pFileList->Append(texts);
    const int last = static_cast<int>(m_pFileList->GetCount()) - 1;
    m_pFileList->SetSelection(last);
    m_pFileList->Thaw();
    m_pFileList->EnsureVisible(last);
}
