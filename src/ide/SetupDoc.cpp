/*
 * Makes the project property document stand for the current project rather than a file. It takes
 * its title from the string table and writes nothing when saved. It passes Ctrl+S on to the main
 * frame's Save Project command, and it lets callers reach its form view to store or load the
 * project's settings.
 */
#include "ide/SetupDoc.h"

#include <wx/app.h>

#include "korvane_ids.h"

#include "ide/CommandIds.h"
#include "ide/ResString.h"
#include "ide/SetupView.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSetupDoc, wxDocument);

wxBEGIN_EVENT_TABLE(CSetupDoc, wxDocument)
    EVT_MENU(ide::ID_FILE_SAVE, CSetupDoc::OnFileSave)
wxEND_EVENT_TABLE()

void CSetupDoc::OnFileSave(wxCommandEvent&)
{
    // The top window can be null, and then Ctrl+S does nothing. Otherwise the frame handles the
    // event at once, as if Save Project had been chosen from its menu.
    if (wxWindow* frame = wxTheApp->GetTopWindow()) {
        wxCommandEvent save(wxEVT_MENU, ide::ID_SAVE_PROJECT);
        frame->GetEventHandler()->ProcessEvent(save);
    }
}

CSetupView* SetupFormOf(wxDocument* doc)
{
    if (!doc)
        return nullptr;
    // The first view that is a CSetupView; views of any other class are skipped.
    for (wxView* view : doc->GetViewsVector())
        if (auto* form = dynamic_cast<CSetupView*>(view))
            return form;
    return nullptr;
}

bool CSetupDoc::OnNewDocument()
{
    if (!wxDocument::OnNewDocument())
        return false;
    SetTitle(LoadResString(IDS_PROJECT_PROPERTY));
    return true;
}

bool CSetupDoc::OnCreate(const wxString& path, long flags)
{
    // A template that creates the document directly runs no new-document
    // step; the title is the same either way.
    SetTitle(LoadResString(IDS_PROJECT_PROPERTY));
    return wxDocument::OnCreate(path, flags);
}

bool CSetupDoc::OnSaveDocument(const wxString&)
{
    // Reports success with nothing written; the project's own command saves the data.
    return true;
}

void StoreSetupForm(wxDocument* doc)
{
    if (CSetupView* form = SetupFormOf(doc))
        form->StoreToProject();
}

void LoadSetupForm(wxDocument* doc, const wxString& folder)
{
    if (CSetupView* form = SetupFormOf(doc))
        form->LoadFromProject(folder);
}
