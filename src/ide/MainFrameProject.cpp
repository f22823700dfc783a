// The main frame's project commands: New, Open, Save, Save As and Setup, and
// bringing the panes and the property document into line with the project.
#include "ide/MainFrame.h"

#include <wx/filedlg.h>

#include "ide/CommandIds.h"
#include "ide/DlgGlobalSetup.h"
#include "ide/DlgNewProject.h"
#include "ide/IdeMessageBox.h"
#include "ide/KorvaneApp.h"
#include "ide/ProjectTree.h"
#include "ide/ResString.h"
#include "ide/SetupDoc.h"
#include "ide/core/CommandRules.h"
#include "platform/Dialogs.h"
#include "platform/PathRules.h"
#include "project/PhpProject.h"

bool CMainFrame::CommitSetupForm()
{
    wxDocument* doc = theApp.FindSetupDocument();
    if (!doc)
        return false;
    StoreSetupForm(doc);
    return true;
}

wxString CMainFrame::CheckProjectSiteFolder() const
{
    if (theApp.m_pProject->m_strFolder.empty())
        return wxString();
    return CheckSiteFolder();
}

void CMainFrame::TellSiteFolderProblem() const
{
    const wxString problem = CheckProjectSiteFolder();
    if (!problem.empty())
        IdeMessageBox(problem);
}

void CMainFrame::OnNewProject(wxCommandEvent&)
{
    CPhpProject* pProject = theApp.m_pProject;
    CDlgNewProject dlg(this);
    dlg.m_strFolder = pProject->m_strFolder;
    if (dlg.ShowModal() != wxID_OK)
        return;

    // A project that cannot be saved stays: the new one would replace it
    // in memory, its edits with it.
    CommitSetupForm();
    if (!theApp.SaveProjectBeforeChange())
        return;

    pProject->m_strFolder = dlg.m_strFolder;
    pProject->m_strTitle = dlg.m_strTitle;
    pProject->m_strFilePath.clear();
    pProject->ResetToDefaults();
    pProject->m_strExeFileName = wxString::Format("%s.exe", pProject->m_strTitle);
    pProject->m_strDefault = FindStartPage(pProject->m_strFolder);
    // No file yet: the save asks for one, named after the title.
    theApp.SaveProject();
    RefreshProjectPanes();
}

void CMainFrame::OnOpenProject(wxCommandEvent&)
{
    wxFileDialog dialog(this, wxFileSelectorPromptStr, wxString(), wxString(),
                        LoadResString(IDS_PROJECT_FILTER), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    OpenProjectFile(dialog.GetPath());
}

bool CMainFrame::OpenProjectFile(const wxString& strPath)
{
    // A file that does not read as a project would leave the current project
    // reset to a remnant under that file's path, which the next save would
    // write over it: such a file is refused and the project kept.
    {
        CPhpProject probe;
        if (!probe.LoadProjectFile(strPath)) {
            IdeMessageBox(wxString::Format(LoadResString(IDS_NOT_A_PROJECT), strPath));
            return false;
        }
    }
    CPhpProject* pProject = theApp.m_pProject;
    CommitSetupForm();
    if (!theApp.SaveProjectBeforeChange())
        return false;
    pProject->ResetToDefaults();
    pProject->LoadProjectFile(strPath);
    RefreshProjectPanes();
    TellSiteFolderProblem();
    return true;
}

// Save and Save As write what the form shows: an edit must not wait for the
// property tab to close to reach the file.
void CMainFrame::OnSaveProject(wxCommandEvent&)
{
    CommitSetupForm();
    theApp.SaveProject();
}

void CMainFrame::OnSaveProjectAs(wxCommandEvent&)
{
    CPhpProject* pProject = theApp.m_pProject;
    platform::SaveFileRequest request;
    request.defaultExtension = "phf";
    request.defaultFileName = wxString::Format("%s.phf", pProject->m_strTitle);
    request.filter = LoadResString(IDS_PROJECT_FILTER);
    wxString path;
    if (!platform::AskSaveFileName(request, path))
        return;
    CommitSetupForm();
    pProject->m_strFilePath = path;
    theApp.SaveProject();
}

void CMainFrame::OnSetupGlobalParams(wxCommandEvent&)
{
    CDlgGlobalSetup dlg(this);
    dlg.ShowModal();
}

void CMainFrame::RefreshProjectPanes()
{
    CPhpProject* pProject = theApp.m_pProject;
    wxDocument* doc = theApp.FindSetupDocument();
    // The panes already show this project only when it is the same file on
    // the same site: two new projects that have no file yet share the empty
    // path, yet each must be shown, or the form's values of the first would
    // be saved into the second.
    const bool sameFolder = !m_wndProjectTree || m_wndProjectTree->m_strRootFolder == pProject->m_strFolder;
    if (doc && !pProject->m_strFilePath.empty() &&
        platform::SameFileName(doc->GetFilename(), pProject->m_strFilePath) && sameFolder)
        return;
    if (!pProject->m_strFolder.empty() && m_wndProjectTree)
        m_wndProjectTree->FillTree(pProject->m_strFolder, pProject->m_strTitle);
    doc = theApp.OpenProjectProperty();
    if (!doc)
        return;
    doc->SetFilename(pProject->m_strFilePath);
    theApp.AddToRecentFileList(pProject->m_strFilePath);
    LoadSetupForm(doc, pProject->m_strFolder);
}
