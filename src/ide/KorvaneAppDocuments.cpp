// Document routing of the application object: which document type a file
// opens in, the project property document and the recent projects.
#include <wx/docview.h>

#include "ide/KorvaneApp.h"

wxDocument* CKorvaneApp::OpenDocumentFile(const wxString& strPath)
{
    if (!m_pTextTemplate)
        return nullptr;
    return m_pDocManager->CreateDocument(strPath, wxDOC_SILENT);
}

wxDocument* CKorvaneApp::OpenProjectProperty()
{
    if (!m_pSetupTemplate)
        return nullptr;
    wxDocVector docs = m_pSetupTemplate->GetDocumentManager()->GetDocumentsVector();
    for (wxDocument* doc : docs) {
        if (doc->GetDocumentTemplate() == m_pSetupTemplate) {
            doc->Activate();
            return doc;
        }
    }
    return m_pSetupTemplate->CreateDocument(wxString(), wxDOC_NEW);
}

void CKorvaneApp::OnRecentProject(wxCommandEvent&)
{
}
