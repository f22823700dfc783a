#include "ide/FileListView.h"

#include "ide/CommandIds.h"
#include "ide/KorvaneApp.h"
#include "ide/MainFrame.h"
#include "ide/ProjectFileIcons.h"
#include "ide/ProjectList.h"
#include "ide/ResString.h"
#include "platform/PathRules.h"
#include "platform/Text.h"
#include "project/PhpProject.h"

#include <map>
#include <utility>
#include <vector>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>

wxIMPLEMENT_DYNAMIC_CLASS(CFileListView, wxView);

using namespace ide;

namespace {

constexpr int kCaptionHeight = 35;
constexpr int kMinColumnWidth = 200;

} // namespace

CFileListView::CFileListView()
    : m_pList(nullptr), m_strCaption(LoadResString(IDS_EXCLUDED_CAPTION)),
      m_strDescription(LoadResString(IDS_EXCLUDED_DESCRIPTION)), m_pWindow(nullptr)
{
    Bind(wxEVT_MENU, &CFileListView::OnIncludeInBuild, this, ID_DONT_EXCLUDED_VIEW);
}

// The windows belong to the frame, which destroys them after the view is
// gone; from now on they no longer call it.
CFileListView::~CFileListView()
{
    if (m_pWindow)
        BindWindowEvents(false);
}

void CFileListView::BindWindowEvents(bool bind)
{
    const auto apply = [bind](wxEvtHandler* window, const auto& type, auto method, CFileListView* view) {
        if (bind)
            window->Bind(type, method, view);
        else
            window->Unbind(type, method, view);
    };
    apply(m_pWindow, wxEVT_PAINT, &CFileListView::OnPaint, this);
    apply(m_pWindow, wxEVT_SIZE, &CFileListView::OnSize, this);
    apply(m_pList, wxEVT_CONTEXT_MENU, &CFileListView::OnContextMenu, this);
    apply(m_pList, wxEVT_LIST_COL_END_DRAG, &CFileListView::OnColumnDrag, this);
    apply(m_pList, wxEVT_LIST_COL_DRAGGING, &CFileListView::OnColumnDrag, this);
    // The strip's fill follows the list's focus.
    apply(m_pList, wxEVT_SET_FOCUS, &CFileListView::OnListFocus, this);
    apply(m_pList, wxEVT_KILL_FOCUS, &CFileListView::OnListFocus, this);
}

void CFileListView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(m_pWindow);
    OnDraw(&dc);
}

void CFileListView::OnListFocus(wxFocusEvent& event)
{
    m_pWindow->Refresh();
    event.Skip();
}

bool CFileListView::CreateViewWindow(wxWindow* parent)
{
    m_pWindow = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    m_pWindow->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pList = new wxListCtrl(m_pWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | wxLC_EDIT_LABELS | wxLC_HRULES | wxLC_VRULES | wxBORDER_SIMPLE);
    m_pList->InsertColumn(0, "FileName", wxLIST_FORMAT_LEFT, 180);
    m_pList->InsertColumn(1, "FilePath", wxLIST_FORMAT_LEFT, 280);
    // The cache owns the images; the list only shows them.
    m_pList->SetImageList(ProjectFileImages(), wxIMAGE_LIST_SMALL);
    // Bold titles. The list's header attributes leave the font of GTK's
    // header as it is, so the header window gets it itself.
    wxFont bold = m_pList->GetFont();
    bold.MakeBold();
    m_pList->SetHeaderAttr(wxItemAttr(wxNullColour, wxNullColour, bold));
    if (wxWindow* header = HeaderWindow()) {
        header->SetFont(bold);
        header->Bind(wxEVT_IDLE, &CFileListView::OnHeaderIdle, this);
    }

    BindWindowEvents(true);
    // A label may be edited, but the edit is never taken over: the rows name
    // files of the project.
    m_pList->Bind(wxEVT_LIST_END_LABEL_EDIT, [](wxListEvent& event) { event.Veto(); });
    RefillExcludedFiles();
    return true;
}

void CFileListView::RefillExcludedFiles()
{
    if (!m_pList)
        return;
    m_pList->DeleteAllItems();
    m_rows.clear();
    const CPhpProject& project = *theApp.m_pProject;
    for (const auto& record : project.m_lstIgnoreFolders) {
        const wxString folder = project.m_strFolder + record->m_strName;
        for (const wxString& name : record->m_lstFiles) {
            // Names need not be UTF-8: the row shows them as far as it can,
            // and the command acts on the names themselves.
            const long row = m_pList->InsertItem(m_pList->GetItemCount(), platform::DisplayText(name),
                                                 ProjectFileImage(name));
            m_pList->SetItem(row, 1, platform::DisplayText(folder));
            m_rows.emplace_back(name, folder);
        }
    }
    for (int column = 0; column < 2; ++column) {
        const int before = m_pList->GetColumnWidth(column);
        m_pList->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
        if (m_pList->GetColumnWidth(column) < kMinColumnWidth)
            m_pList->SetColumnWidth(column, before);
    }
}

wxWindow* CFileListView::HeaderWindow() const
{
    // GTK's list control is wx's own: the rows' window is made first, the
    // header after it.
    const wxWindowList& children = m_pList->GetChildren();
    return children.size() == 2 ? children.back() : nullptr;
}

// No column may be dragged narrower than the header's minimum.
void CFileListView::OnColumnDrag(wxListEvent& event)
{
    m_nDragColumn = event.GetColumn();
    m_bDragReleased = event.GetEventType() == wxEVT_LIST_COL_END_DRAG;
    if (m_pList->GetColumnWidth(event.GetColumn()) < kMinColumnWidth) {
        event.Veto();
        m_pList->SetColumnWidth(event.GetColumn(), kMinColumnWidth);
    }
}

// While a divider is dragged the header gives its column the width under
// the mouse when it idles, and once more after the release when the mouse
// moved since its last idle; the minimum goes back on right after that.
void CFileListView::OnHeaderIdle(wxIdleEvent& event)
{
    if (m_nDragColumn >= 0 && m_pList->GetColumnWidth(m_nDragColumn) < kMinColumnWidth)
        m_pList->SetColumnWidth(m_nDragColumn, kMinColumnWidth);
    if (m_bDragReleased) {
        m_nDragColumn = -1;
        m_bDragReleased = false;
    }
    event.Skip();
}

void CFileListView::OnDraw(wxDC* dc)
{
    const wxSize client = m_pWindow->GetClientSize();
    dc->SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc->Clear();
    const bool focused = wxWindow::FindFocus() == m_pList;
    const wxRect strip(0, 0, client.x, kCaptionHeight);
    wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    if (focused) {
        dc->GradientFillLinear(strip,
                               wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT).ChangeLightness(130),
                               wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), wxSOUTH);
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    } else {
        dc->GradientFillLinear(strip, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE).ChangeLightness(110),
                               wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE).ChangeLightness(90),
                               wxSOUTH);
    }
    dc->SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc->DrawLine(0, kCaptionHeight - 1, client.x, kCaptionHeight - 1);

    dc->SetBackgroundMode(wxTRANSPARENT);
    dc->SetTextForeground(text);
    wxFont font = m_pWindow->GetFont();
    dc->SetFont(font.Bold());
    dc->DrawText(m_strCaption, 4, 4);
    dc->SetFont(font);
    dc->DrawText(m_strDescription, 4, 18);
}

void CFileListView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (!m_pList)
        return;
    const wxSize client = m_pWindow->GetClientSize();
    m_pList->SetSize(0, kCaptionHeight, client.x, std::max(0, client.y - kCaptionHeight));
    m_pWindow->Refresh();
}

// The chosen command goes to the main window, which routes it to this view
// as the active view of the active frame.
void CFileListView::OnContextMenu(wxContextMenuEvent& event)
{
    wxMenu menu;
    menu.Append(ID_DONT_EXCLUDED_VIEW, "Don't excluded from build", CommandPrompt(ID_DONT_EXCLUDED_VIEW));
    const wxPoint point = event.GetPosition() == wxDefaultPosition
                              ? wxDefaultPosition
                              : m_pList->ScreenToClient(event.GetPosition());
    const int chosen = m_pList->GetPopupMenuSelectionFromUser(menu, point);
    if (chosen == ID_DONT_EXCLUDED_VIEW) {
        wxCommandEvent command(wxEVT_MENU, chosen);
        OnIncludeInBuild(command);
    }
}

void CFileListView::OnIncludeInBuild(wxCommandEvent&)
{
    if (!m_pList || m_pList->GetSelectedItemCount() == 0)
        return;
    auto* mainFrame = dynamic_cast<CMainFrame*>(theApp.GetTopWindow());
    CProjectList* projectList = mainFrame ? mainFrame->m_wndProjectList : nullptr;

    // The pairs are taken first: the rows go when the view is refilled.
    std::vector<std::pair<wxString, wxString>> pairs;
    for (long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_pList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (static_cast<size_t>(row) < m_rows.size())
            pairs.push_back(m_rows[row]);

    // The pane's rows by name, found once: a command may take thousands of
    // files back, and the pane may list thousands.
    std::map<wxString, long> paneRows;
    const bool paneShown = projectList && projectList->GetHandle();
    if (paneShown)
        for (long row = projectList->GetItemCount() - 1; row >= 0; --row)
            paneRows[projectList->FileNameOf(row)] = row; // the first row of a name wins

    CPhpProject& project = *theApp.m_pProject;
    // The pane's boxes are cleared without its change handling, which would
    // refill this view once for every file; it is refilled once at the end.
    if (paneShown)
        projectList->m_bFilling = true;
    for (const auto& [name, folder] : pairs) {
        project.RemoveExcludedFile(folder, name);
        if (paneShown && platform::SameFileName(projectList->m_strShownFolder, folder)) {
            const auto row = paneRows.find(name);
            if (row != paneRows.end())
                projectList->CheckItem(row->second, false);
        }
    }
    if (paneShown)
        projectList->m_bFilling = false;
    RefillExcludedFiles();
}

bool CFileListView::OnClose(bool)
{
    // The property frame closes the document; this view only goes with it.
    return true;
}

void RefreshExcludedFilesView()
{
    wxDocTemplate* setupTemplate = theApp.m_pSetupTemplate;
    if (!setupTemplate)
        return;
    for (wxDocument* doc : setupTemplate->GetDocumentManager()->GetDocumentsVector()) {
        if (doc->GetDocumentTemplate() != setupTemplate)
            continue;
        for (wxView* view : doc->GetViewsVector()) {
            if (auto* list = dynamic_cast<CFileListView*>(view)) {
                list->RefillExcludedFiles();
                return;
            }
        }
        return;
    }
}
