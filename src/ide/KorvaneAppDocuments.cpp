// Document routing of the application object: which document type a file
// opens in, one document per file and template, the project property
// document and the recent projects.
#include <wx/docview.h>
#include <wx/filehistory.h>

#include "ide/CommandIds.h"
#include "ide/DocumentActivation.h"
#include "ide/IdeMessageBox.h"
#include "ide/KorvaneApp.h"
#include "ide/MainFrame.h"
#include "ide/ResString.h"
#include "ide/SetupDoc.h"
#include "ide/core/FileKindRules.h"
#include "project/PhpProject.h"

int CKorvaneApp::ClassifyFile(const wxString& strPath) const
{
    return CFileKindRules(m_strHtmlMask, m_strTxtMask, m_strImageMask).ClassifyFile(strPath);
}

wxDocument* CKorvaneApp::OpenDocumentFile(const wxString& strPath)
{
    // The project's file has one editor, the property document: a text tab
    // on it would save over the project's settings, and the project's next
    // save over the tab's edits.
    if (IsProjectFile(strPath)) {
        IdeMessageBox(wxString::Format(LoadResString(IDS_PROJECT_FILE_NOT_OPENED), strPath));
        OpenProjectProperty();
        return nullptr;
    }
    switch (RouteOfKind(ClassifyFile(strPath))) {
    case DocumentRoute::Text:
        return OpenWithTextTemplate(strPath);
    case DocumentRoute::Image:
        return OpenWithImageTemplate(strPath);
    case DocumentRoute::Hex:
        break;
    }
    return OpenWithHexTemplate(strPath);
}

wxDocument* CKorvaneApp::OpenWithTextTemplate(const wxString& strPath)
{
    return OpenOrActivate(m_pTextTemplate, strPath);
}

wxDocument* CKorvaneApp::OpenWithImageTemplate(const wxString& strPath)
{
    return OpenOrActivate(m_pImageTemplate, strPath);
}

wxDocument* CKorvaneApp::OpenWithHexTemplate(const wxString& strPath)
{
    return OpenOrActivate(m_pHexTemplate, strPath);
}

void CKorvaneApp::ActivateDocumentFrame(wxDocument* pDocument)
{
    ::ActivateDocumentFrame(pDocument);
}

// The first document of the project property template; null when it is not
// open.
wxDocument* CKorvaneApp::FindSetupDocument() const
{
    if (!m_pSetupTemplate || !m_pDocManager)
        return nullptr;
    for (wxDocument* doc : m_pDocManager->GetDocumentsVector())
        if (doc->GetDocumentTemplate() == m_pSetupTemplate)
            return doc;
    return nullptr;
}

wxDocument* CKorvaneApp::OpenProjectProperty()
{
    if (!m_pSetupTemplate)
        return nullptr;
    if (wxDocument* open = FindSetupDocument()) {
        ActivateDocumentFrame(open);
        return open;
    }
    wxDocument* doc = m_pSetupTemplate->CreateDocument(wxString(), wxDOC_NEW);
    if (doc) {
        if (!doc->OnNewDocument()) {
            doc->DeleteAllViews();
            return nullptr;
        }
        ActivateDocumentFrame(doc);
    }
    return doc;
}

bool CKorvaneApp::ReleaseDocumentsOf(const wxString& strPath)
{
    // By the document manager, which outlives the templates: the exit's save
    // runs after the main window's close has let them go.
    if (!m_pDocManager)
        return true;
    for (wxDocument* doc : m_pDocManager->GetDocumentsVector())
        if (doc->GetDocumentTemplate() != m_pSetupTemplate &&
            IsSameDocumentFile(doc->GetFilename(), strPath) && !m_pDocManager->CloseDocument(doc))
            return false;
    return true;
}

void CKorvaneApp::OnRecentProject(wxCommandEvent& event)
{
    wxFileHistory* history = m_pDocManager ? m_pDocManager->GetFileHistory() : nullptr;
    const int index = event.GetId() - ide::ID_FILE_MRU_FILE1;
    if (!history || index < 0 || static_cast<size_t>(index) >= history->GetCount() || !m_pProject)
        return;
    const wxString path = history->GetHistoryFile(index);

    // The main frame's Open does the rest: a file that does not load is
    // named in a message, and the current project (and the entry in the
    // list) stays as it is.
    if (auto* frame = dynamic_cast<CMainFrame*>(GetTopWindow()))
        frame->OpenProjectFile(path);
}
