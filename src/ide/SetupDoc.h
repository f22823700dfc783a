// The project property document: the one MDI document in which the user
// edits the current project's output settings. It holds no data of its own
// (the data is the current project) and is never modified, so closing it
// never asks to save. Template 132 of the application creates it; its views
// are the form (CSetupView) and the excluded-files list (CFileListView).
#pragma once

#include <wx/docview.h>

class CSetupDoc : public wxDocument
{
public:
    bool OnCreate(const wxString& path, long flags) override;
    bool OnNewDocument() override;
    // The document has no file of its own: a save request asks for no file
    // name and writes nothing (the project is saved by its own command).
    bool Save() override { return true; }
    bool SaveAs() override { return true; }
    bool OnSaveDocument(const wxString& filename) override;
    bool IsModified() const override { return false; }

    // Ctrl+S while the property tab is active: the project is this
    // document's data, so it is saved, as File > Save saves it.
    void OnFileSave(wxCommandEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CSetupDoc);
    wxDECLARE_EVENT_TABLE();
};

// The document's form view; null without a document or form.
class CSetupView;
CSetupView* SetupFormOf(wxDocument* doc);
// Writes the document's form into the current project; nothing without a
// form view.
void StoreSetupForm(wxDocument* doc);
// Fills the document's form from the current project and the site folder;
// nothing without a form view.
void LoadSetupForm(wxDocument* doc, const wxString& folder);
