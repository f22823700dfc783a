#include "ide/TxtEditDoc.h"

#include <cerrno>
#include <wx/app.h>
#include <wx/intl.h>

#include "ide/CommandIds.h"
#include "ide/ScintillaWnd.h"
#include "ide/TxtEditView.h"
#include "platform/Dialogs.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTxtEditDoc, CMyBaseDoc);

wxBEGIN_EVENT_TABLE(CTxtEditDoc, CMyBaseDoc)
    EVT_MENU(ide::ID_FILE_SAVE, CTxtEditDoc::OnFileSave)
wxEND_EVENT_TABLE()

CTxtEditDoc::CTxtEditDoc() = default;

CTxtEditDoc::~CTxtEditDoc() = default;

CScintillaWnd* CTxtEditDoc::GetEditor() const
{
    auto* view = wxDynamicCast(GetFirstView(), CTxtEditView);
    return view ? view->m_pEditor.get() : nullptr;
}

bool CTxtEditDoc::IsModified() const
{
    CScintillaWnd* editor = GetEditor();
    if (!editor || m_bClosing)
        return false;
    // Typing a change and taking it back leaves nothing to save, whatever
    // the editor's undo history says. Asked after every keystroke, so the
    // bytes are compared where the editor keeps them.
    return !editor->HoldsText(m_strSavedText);
}

bool CTxtEditDoc::OnSaveDocument(const wxString& path)
{
    if (CScintillaWnd* editor = GetEditor()) {
        size_t length = 0;
        const std::unique_ptr<char[]> text = editor->GetRawText(&length);
        if (!text || !editor->SaveFile(path)) {
            const int error = text ? errno : ENOMEM;
            platform::MessageBox(wxString::Format(_("Failed to save document to the file \"%s\".\n\n%s"),
                                                  path, wxSysErrorMsgStr(error)),
                                 wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_ERROR);
            return false;
        }
        m_strSavedText.assign(text.get(), length);
    }
    SetPathName(path);
    m_time = wxDateTime::UNow();
    SetDocumentSaved(true);
    Modify(false);
    return true;
}

bool CTxtEditDoc::OnSaveModified()
{
    Modify(IsModified());
    if (!IsModified())
        return true;
    const wxString text = wxString::Format("Save changes to %s?", GetFilename());
    switch (platform::MessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                                 wxYES_NO | wxCANCEL | wxICON_EXCLAMATION)) {
    case wxYES:
        return Save();
    case wxNO:
        return true;
    default:
        return false;
    }
}

bool CTxtEditDoc::OnCloseDocument()
{
    m_bClosing = true;
    return CMyBaseDoc::OnCloseDocument();
}

void CTxtEditDoc::OnFileSave(wxCommandEvent&)
{
    if (GetFilename().empty())
        SaveAs();
    else
        OnSaveDocument(GetFilename());
}
