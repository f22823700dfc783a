#include "ide/ChildFrame.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include "ide/FileExtInfoList.h"
#include "ide/KorvaneApp.h"
#include "platform/Text.h"

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent, const wxString& title)
    : m_strOwnTitle(title)
{
    // Made here rather than by the base's constructor: the frame's widget
    // may be realized while it is added to the tab client, and only once
    // this class exists does its realization leave out the top-level part.
    Create(doc, view, parent, wxID_ANY, title.empty() && doc ? doc->GetUserReadableName() : title);
    // Tabs are always maximised: nothing is needed for a frame to open so.
    UpdateTitleText(false);
    GetFrameIcon();
}

wxAuiMDIParentFrame* CChildFrame::MainFrame()
{
    return wxTheApp ? wxDynamicCast(wxTheApp->GetTopWindow(), wxAuiMDIParentFrame) : nullptr;
}

void CChildFrame::SetTitle(const wxString& title)
{
    if (m_bComposing) {
        CChildFrameBase::SetTitle(title);
        return;
    }
    // Without a document the given title is the frame's own title.
    if (!GetDocument())
        m_strOwnTitle = title;
    UpdateTitleText(m_bModified);
}

void CChildFrame::ShowViewWindow(wxWindow* window)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(window, 1, wxEXPAND);
    SetSizer(sizer);
    Show();
}

int CChildFrame::GetWindowNumber() const
{
    wxDocument* doc = GetDocument();
    if (!doc)
        return 0;
    int count = 0;
    int mine = 0;
    for (wxView* view : doc->GetViewsVector()) {
        if (!view->GetFrame())
            continue;
        ++count;
        if (view->GetFrame() == this)
            mine = count;
    }
    return count > 1 ? mine : 0;
}

void CChildFrame::UpdateTitleText(bool)
{
    wxDocument* doc = GetDocument();
    // A file name need not be UTF-8; the caption shows what it can of it.
    wxString text = platform::DisplayText(doc ? doc->GetUserReadableName() : m_strOwnTitle).Left(kMaxTitle);
    const int number = GetWindowNumber();
    if (number > 0) {
        const wxString suffix = wxString::Format(":%d", number);
        if (text.length() + suffix.length() <= kMaxTitle)
            text += suffix;
    }
    m_bModified = doc && doc->IsModified();
    if (m_bModified && text.length() + 1 <= kMaxTitle)
        text += "*";
    m_strTabText = text;
    if (GetTitle() != text) {
        m_bComposing = true;
        CChildFrameBase::SetTitle(text);
        m_bComposing = false;
    }
}

wxIcon CChildFrame::GetFrameIcon()
{
    wxDocument* doc = GetDocument();
    CKorvaneApp* app = dynamic_cast<CKorvaneApp*>(wxTheApp);
    if (!doc || !app || !app->m_pFileExtInfoList)
        return wxIcon();
    CFileExtInfo* entry = app->m_pFileExtInfoList->LookupExtensionIcon(doc->GetFilename());
    if (!entry)
        return wxIcon();
    ShowFrameIcon(entry->m_hIcon);
    return entry->m_hIcon;
}

void CChildFrame::ShowFrameIcon(const wxIcon& icon)
{
    SetIcon(icon);
    // The tab client takes the frame's icon at the system's icon size, which
    // a 16 x 16 icon does not have; the tab gets the small one itself.
    wxAuiMDIParentFrame* parent = GetMDIParentFrame();
    wxAuiMDIClientWindow* client = parent ? parent->GetClientWindow() : nullptr;
    const int page = client ? client->GetPageIndex(this) : wxNOT_FOUND;
    if (page != wxNOT_FOUND)
        client->SetPageBitmap(static_cast<size_t>(page), wxBitmap(icon));
}
