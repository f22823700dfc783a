#include "ide/TxtEditView.h"

#include <algorithm>
#include <string>
#include <wx/stc/stc.h>

#include "ide/CommandIds.h"
#include "ide/KorvaneApp.h"
#include "ide/ScintillaMessages.h"
#include "ide/TxtEditDoc.h"
#include "ide/TxtEditFrame.h"
#include "ide/core/FileKindRules.h"
#include "ide/core/LexerTable.h"
#include "ide/core/Utf8Text.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTxtEditView, wxView);

wxBEGIN_EVENT_TABLE(CTxtEditView, wxView)
    EVT_MENU(ide::ID_EDIT_UNDO, CTxtEditView::OnEditUndo)
    EVT_MENU(ide::ID_EDIT_REDO, CTxtEditView::OnEditRedo)
    EVT_MENU(ide::ID_EDIT_CUT, CTxtEditView::OnEditCut)
    EVT_MENU(ide::ID_EDIT_COPY, CTxtEditView::OnEditCopy)
    EVT_MENU(ide::ID_EDIT_PASTE, CTxtEditView::OnEditPaste)
    EVT_UPDATE_UI(ide::ID_EDIT_UNDO, CTxtEditView::OnUpdateEditUndo)
    EVT_UPDATE_UI(ide::ID_EDIT_REDO, CTxtEditView::OnUpdateEditRedo)
    EVT_UPDATE_UI(ide::ID_EDIT_CUT, CTxtEditView::OnUpdateEditCutCopy)
    EVT_UPDATE_UI(ide::ID_EDIT_COPY, CTxtEditView::OnUpdateEditCutCopy)
    EVT_UPDATE_UI(ide::ID_EDIT_PASTE, CTxtEditView::OnUpdateEditPaste)
wxEND_EVENT_TABLE()

namespace {

// A PHP variable is one word for double-click selection and word movement.
const char kWordChars[] = "$_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Characters after which typing closes the current undo step, so that Undo
// takes typing back in pieces.
bool EndsUndoStep(int c)
{
    switch (c) {
    case '\t':
    case '\n':
    case ' ':
    case '(':
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
        return true;
    default:
        return false;
    }
}

} // namespace

CTxtEditView::~CTxtEditView()
{
    // The editor's notifications must not reach a view that is gone.
    if (m_pEditor)
        m_pEditor->Destroy();
}

bool CTxtEditView::OnCreate(wxDocument* doc, long flags)
{
    if (!wxView::OnCreate(doc, flags))
        return false;
    auto* frame = new CTxtEditFrame(doc, this, CChildFrame::MainFrame());
    SetFrame(frame);

    auto* editor = new CScintillaWnd;
    if (!editor->Create(wxString(), wxCLIP_CHILDREN, wxRect(0, 0, 1, 1), frame, 0)) {
        delete editor;
        return false;
    }
    m_pEditor = editor;
    editor->Init();
    editor->SendMsg(SCI_SETWORDCHARS, 0, reinterpret_cast<wxIntPtr>(kWordChars));
    editor->SendMsg(SCI_USEPOPUP, 0);
    for (const auto type : {wxEVT_STC_CHARADDED, wxEVT_STC_SAVEPOINTLEFT, wxEVT_STC_UPDATEUI,
                            wxEVT_STC_MODIFIED, wxEVT_STC_MARGINCLICK})
        editor->Bind(type, &CTxtEditView::OnNotify, this);
    frame->Bind(wxEVT_SIZE, &CTxtEditView::OnSize, this);
    frame->Show();
    // The tab was selected while the frame was made, before the frame
    // listened for its activation; without this the main frame's commands
    // would not reach the new view until its tab is clicked.
    Activate(true);
    return true;
}

void CTxtEditView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (!m_pEditor || !GetFrame())
        return;
    // The sunken edge lies outside the frame's client area, so the text
    // starts right at the tab's edge.
    const wxSize client = GetFrame()->GetClientSize();
    const wxSize edge = m_pEditor->GetWindowBorderSize() / 2;
    m_pEditor->SetSize(-edge.x, -edge.y, client.x + 2 * edge.x, client.y + 2 * edge.y);
}

void CTxtEditView::OnUpdate(wxView* sender, wxObject* hint)
{
    if (!m_bInitialUpdateDone) {
        m_bInitialUpdateDone = true;
        OnInitialUpdate();
        return;
    }
    wxView::OnUpdate(sender, hint);
    if (m_pEditor)
        m_pEditor->Refresh();
}

void CTxtEditView::OnInitialUpdate()
{
    auto* doc = wxDynamicCast(GetDocument(), CTxtEditDoc);
    if (!m_pEditor || !doc)
        return;
    const wxString path = doc->GetFilename();
    m_pEditor->LoadFile(path); // a file that cannot be read leaves the editor empty

    size_t length = 0;
    if (const auto text = m_pEditor->GetRawText(&length)) {
        doc->m_strSavedText.assign(text.get(), length);
        if (IsUtf8Text(text.get(), static_cast<int>(length)))
            m_pEditor->SendMsg(SCI_SETCODEPAGE, SC_CP_UTF8);
    }
    m_pEditor->SendMsg(SCI_EMPTYUNDOBUFFER);

    // Extensions that the HTML mask lists ("htd", "tmpl" and the user's own)
    // are coloured as HTML too.
    if (m_pEditor->SendMsg(SCI_GETLEXER) != kHypertextLexer) {
        m_nFileKind = theApp.ClassifyFile(path);
        if (m_nFileKind == kFileHtml)
            m_pEditor->SetLexer(kHypertextLexer);
    }

    // The load's own notifications came before the saved text was known.
    SyncModifiedState();
}

void CTxtEditView::ShowFileText(const std::string& bytes)
{
    auto* doc = wxDynamicCast(GetDocument(), CTxtEditDoc);
    if (!m_pEditor || !doc)
        return;
    // The saved text first: the editor's notifications below ask for the
    // modified state.
    doc->m_strSavedText = bytes;
    const wxIntPtr caret = m_pEditor->SendMsg(SCI_GETCURRENTPOS);
    const wxIntPtr firstLine = m_pEditor->SendMsg(SCI_GETFIRSTVISIBLELINE);
    // Not through SetText, which would take the focus to a tab that may not
    // be in front.
    m_pEditor->SendMsg(SCI_CLEARALL);
    if (!bytes.empty())
        m_pEditor->SendMsg(SCI_APPENDTEXT, static_cast<wxIntPtr>(bytes.size()),
                           reinterpret_cast<wxIntPtr>(bytes.data()));
    if (IsUtf8Text(bytes.data(), static_cast<int>(bytes.size())))
        m_pEditor->SendMsg(SCI_SETCODEPAGE, SC_CP_UTF8);
    m_pEditor->SendMsg(SCI_SETSAVEPOINT);
    m_pEditor->SendMsg(SCI_EMPTYUNDOBUFFER);
    m_pEditor->SendMsg(SCI_GOTOPOS, std::min<wxIntPtr>(caret, m_pEditor->SendMsg(SCI_GETLENGTH)));
    m_pEditor->SendMsg(SCI_SETFIRSTVISIBLELINE, firstLine);
    SyncModifiedState();
}

void CTxtEditView::OnNotify(wxStyledTextEvent& event)
{
    if (!m_pEditor)
        return;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_STC_CHARADDED) {
        if (EndsUndoStep(event.GetKey())) {
            m_pEditor->SendMsg(SCI_BEGINUNDOACTION);
            m_pEditor->SendMsg(SCI_ENDUNDOACTION);
        }
    } else if (type == wxEVT_STC_SAVEPOINTLEFT) {
        if (wxDocument* doc = GetDocument())
            doc->Modify(true);
    } else if (type == wxEVT_STC_UPDATEUI) {
        m_pEditor->HighlightBraces();
    } else if (type == wxEVT_STC_MODIFIED) {
        SyncModifiedState();
    } else if (type == wxEVT_STC_MARGINCLICK) {
        if (event.GetMargin() != 1)
            m_pEditor->ToggleFoldOnMarginClick(event.GetMargin(), event.GetPosition());
    }
}

void CTxtEditView::SyncModifiedState()
{
    wxDocument* doc = GetDocument();
    if (!doc || !m_pEditor)
        return;
    doc->Modify(m_pEditor->SendMsg(SCI_GETMODIFY) != 0);
    if (auto* frame = dynamic_cast<CChildFrame*>(GetFrame()))
        frame->UpdateTitleText(frame->m_bModified);
}

void CTxtEditView::OnEditUndo(wxCommandEvent&)
{
    if (m_pEditor)
        m_pEditor->Undo();
}

void CTxtEditView::OnEditRedo(wxCommandEvent&)
{
    if (m_pEditor)
        m_pEditor->Redo();
}

void CTxtEditView::OnEditCut(wxCommandEvent&)
{
    if (m_pEditor)
        m_pEditor->Cut();
}

void CTxtEditView::OnEditCopy(wxCommandEvent&)
{
    if (m_pEditor)
        m_pEditor->Copy();
}

void CTxtEditView::OnEditPaste(wxCommandEvent&)
{
    if (m_pEditor)
        m_pEditor->Paste();
}

void CTxtEditView::OnUpdateEditUndo(wxUpdateUIEvent& event)
{
    event.Enable(m_pEditor && m_pEditor->CanUndo());
}

void CTxtEditView::OnUpdateEditRedo(wxUpdateUIEvent& event)
{
    event.Enable(m_pEditor && m_pEditor->CanRedo());
}

void CTxtEditView::OnUpdateEditCutCopy(wxUpdateUIEvent& event)
{
    wxString selected;
    event.Enable(m_pEditor && !m_pEditor->GetSelectedText(selected).empty());
}

void CTxtEditView::OnUpdateEditPaste(wxUpdateUIEvent& event)
{
    event.Enable(m_pEditor && m_pEditor->CanPaste());
}
