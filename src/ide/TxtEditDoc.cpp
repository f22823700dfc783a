/*
 * Tracks the saved state as the bytes last read or written (m_strSavedText) and compares the
 * editor against them, instead of keeping a modified flag. IsModified, IsChangedElsewhere and
 * ReloadIfChangedElsewhere all compare against that copy, and OnSaveDocument refreshes it after a
 * successful write. OnCloseDocument sets m_bClosing first, so IsModified then reports false and no
 * reload happens. The Save command is routed to OnFileSave, which writes the file whether or not
 * anything changed.
 */
#include "ide/TxtEditDoc.h"

#include <cerrno>
#include <wx/app.h>
#include <wx/intl.h>

#include "korvane_ids.h"

#include "ide/CommandIds.h"
#include "ide/DocumentActivation.h"
#include "ide/IdeMessageBox.h"
#include "ide/ResString.h"
#include "ide/ScintillaWnd.h"
#include "ide/TxtEditView.h"
#include "platform/Dialogs.h"
#include "platform/WholeFile.h"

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

bool CTxtEditDoc::IsChangedElsewhere(std::string& onDisk) const
{
    const wxString path = GetFilename();
    // A document without a file name, or a file that cannot be read, counts as unchanged.
    return !path.empty() && platform::ReadWholeFile(path, onDisk) && onDisk != m_strSavedText;
}

void CTxtEditDoc::ReloadIfChangedElsewhere()
{
    std::string onDisk;
    auto* view = wxDynamicCast(GetFirstView(), CTxtEditView);
    // IsModified is checked before the file is read, so a document with edits of its own is never
    // replaced by the disk text.
    if (view && !m_bClosing && !IsModified() && IsChangedElsewhere(onDisk))
        view->ShowFileText(onDisk);
}

bool CTxtEditDoc::OnSaveDocument(const wxString& path)
{
    if (CScintillaWnd* editor = GetEditor()) {
        // Another program's changes to the file are not written over without
        // a word; another file that the user chose to replace has been asked
        // about by the file dialog.
        std::string onDisk;
        // The disk is compared only when saving to the document's own file; Save As to another
        // path skips the check.
        if (IsSameDocumentFile(GetFilename(), path) && IsChangedElsewhere(onDisk)) {
            const wxString text = wxString::Format(LoadResString(IDS_FILE_CHANGED_ELSEWHERE), path);
            switch (IdeMessageBox(text, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_EXCLAMATION)) {
            case wxYES:
                break;
            case wxNO:
                // No keeps the other program's text: the view shows it, nothing is written, and
                // the save still reports success.
                if (auto* view = wxDynamicCast(GetFirstView(), CTxtEditView))
                    view->ShowFileText(onDisk);
                Modify(false);
                return true;
            default:
                return false;
            }
        }
        size_t length = 0;
        // The text is taken before writing, so m_strSavedText holds what the editor had at this
        // save.
        const std::unique_ptr<char[]> text = editor->GetRawText(&length);
        if (!text || !editor->SaveFile(path)) {
            // A null buffer is reported as out of memory; otherwise errno is left from the failed
            // SaveFile.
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
    // Resyncs the base flag with the text comparison, so a change typed and then undone asks
    // nothing.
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
    // An unnamed document goes through Save As; a named one is written directly, even when
    // unmodified.
    if (GetFilename().empty())
        SaveAs();
    else
        OnSaveDocument(GetFilename());
}
