#include "ide/DocumentActivation.h"

#include <wx/app.h>
#include <wx/aui/aui.h>
#include <wx/intl.h>

#include "ide/core/FileKindRules.h"
#include "platform/Dialogs.h"
#include "platform/FolderSearch.h"

bool IsSameDocumentFile(const wxString& documentPath, const wxString& path)
{
    // A file reached through a linked folder, a hard link or ".." is still
    // the file of the open document: two documents of one file would each
    // save over the other's edits.
    const wxString wanted = DocumentPathOf(path);
    return SameDocumentPath(documentPath, wanted) || platform::IsSameExistingFile(documentPath, wanted);
}

wxDocument* FindTemplateDocument(wxDocTemplate* pTemplate, const wxString& path)
{
    if (!pTemplate || !pTemplate->GetDocumentManager())
        return nullptr;
    wxDocument* match = nullptr;
    for (wxDocument* doc : pTemplate->GetDocumentManager()->GetDocumentsVector())
        if (doc->GetDocumentTemplate() == pTemplate && IsSameDocumentFile(doc->GetFilename(), path))
            match = doc;
    return match;
}

wxDocument* OpenOrActivate(wxDocTemplate* pTemplate, const wxString& path)
{
    if (!pTemplate)
        return nullptr;
    if (wxDocument* open = FindTemplateDocument(pTemplate, path)) {
        ActivateDocumentFrame(open);
        return open;
    }
    // The template's own open, without the document manager's search for an
    // open document and without the recent-file list, which holds project
    // files only.
    const wxString p = DocumentPathOf(path);
    // A named pipe would hold the IDE in its open until something writes to
    // it, and a device can be read without end: only regular files are
    // shown.
    if (platform::IsNonRegularFile(p)) {
        platform::MessageBox(wxString::Format(_("\"%s\" is not a regular file and cannot be opened."), p),
                             wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                             wxOK | wxICON_EXCLAMATION);
        return nullptr;
    }
    wxDocument* doc = pTemplate->CreateDocument(p, 0);
    if (!doc)
        return nullptr;
    if (!doc->OnOpenDocument(p)) {
        doc->DeleteAllViews(); // the last view takes the document with it
        return nullptr;
    }
    ActivateDocumentFrame(doc);
    return doc;
}

void ActivateDocumentFrame(wxDocument* pDocument)
{
    wxView* view = pDocument ? pDocument->GetFirstView() : nullptr;
    if (!view)
        return;
    auto* child = wxDynamicCast(view->GetFrame(), wxAuiMDIChildFrame);
    if (!child)
        return;
    child->Activate();
    // The document that has just come forward takes the keyboard, so that
    // what is typed next goes to it and not to the pane or the dialog that
    // opened it.
    for (wxWindow* window : child->GetChildren())
        if (window->IsShown() && window->AcceptsFocusRecursively()) {
            window->SetFocus();
            break;
        }
}
