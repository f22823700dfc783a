// The main frame's project commands: New, Open, Save, Save As and Setup, and
// bringing the panes and the property document into line with the project.
#include "ide/MainFrame.h"

#include <wx/filedlg.h>

#include "ide/CommandIds.h"
#include "ide/DlgGlobalSetup.h"
#include "ide/DlgNewProject.h"
#include "ide/FileListView.h"
#include "ide/IdeMessageBox.h"
#include "ide/KorvaneApp.h"
#include "ide/ProjectTree.h"
#include "ide/ResString.h"
#include "ide/SetupDoc.h"
#include "ide/TxtEditDoc.h"
#include "ide/core/CommandRules.h"
#include "platform/Dialogs.h"
#include "platform/PathRules.h"
#include "platform/gui/FileChooser.h"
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
    return CheckSiteFolder().Text();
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
    OpenProjectFile(platform::ChosenPath(dialog));
}

bool CMainFrame::OpenProjectFile(const wxString& strPath)
{
    // The file becomes the project's, which only the property document
    // edits: a tab that shows it closes first, its unsaved edits saved into
    // the file when the user says so, so that the project reads them.
    if (!theApp.ReleaseDocumentsOf(strPath))
        return false;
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
    CommitSetupForm();
    if (!theApp.SaveProjectBeforeChange())
        return false;
    theApp.ReadProjectFile(strPath);
    RefreshProjectPanes();
    TellSiteFolderProblem();
    return true;
}

// Save and Save As write what the form shows: an edit must not wait for the
// property tab to close to reach the file. Save writes the project even when
// it has no changes: the user asked for it.
void CMainFrame::OnSaveProject(wxCommandEvent&)
{
    CommitSetupForm();
    theApp.SaveProject(true);
}

void CMainFrame::OnSaveProjectAs(wxCommandEvent&)
{
    wxString path;
    if (!theApp.AskProjectFileName(path))
        return;
    CommitSetupForm();
    if (!theApp.SaveProjectAs(path))
        return;
    // From now on the project is that file's: the property document, the
    // recent list and the profile at exit name it, so that opening the
    // former file shows that file's own settings.
    if (wxDocument* doc = theApp.FindSetupDocument())
        doc->SetFilename(path);
    theApp.AddToRecentFileList(path);
}

void CMainFrame::OnSetupGlobalParams(wxCommandEvent&)
{
    CDlgGlobalSetup dlg(this);
    dlg.ShowModal();
}

// The panes and the form are filled again every time: a project just read
// may come from the file that they show already, with other settings in it
// since (written by another program, or read back after its save), and a
// form left as it was would write its values over them.
void CMainFrame::RefreshProjectPanes()
{
    CPhpProject* pProject = theApp.m_pProject;
    if (!pProject->m_strFolder.empty() && m_wndProjectTree)
        m_wndProjectTree->FillTree(pProject->m_strFolder, pProject->m_strTitle);
    wxDocument* doc = theApp.OpenProjectProperty();
    if (!doc)
        return;
    doc->SetFilename(pProject->m_strFilePath);
    theApp.AddToRecentFileList(pProject->m_strFilePath);
    LoadSetupForm(doc, pProject->m_strFolder);
}

// Nothing is opened or brought forward: the user's tab stays in front.
void CMainFrame::ShowReloadedProject()
{
    CPhpProject* pProject = theApp.m_pProject;
    if (!pProject->m_strFolder.empty() && m_wndProjectTree)
        m_wndProjectTree->FillTree(pProject->m_strFolder, pProject->m_strTitle);
    if (wxDocument* doc = theApp.FindSetupDocument())
        LoadSetupForm(doc, pProject->m_strFolder);
    RefreshExcludedFilesView();
}

void CMainFrame::ReadFilesChangedElsewhere()
{
    m_bChangeCheckQueued = false;
    // Not while a dialog or a build holds korvane: a command is using the
    // project and the documents then.
    if (m_nOpenModalDialogs > 0 || m_pDlgBuilding || !IsShown())
        return;
    CommitSetupForm();
    theApp.ReloadProjectIfChangedElsewhere();
    for (wxDocument* doc : m_docManager->GetDocumentsVector())
        if (auto* text = dynamic_cast<CTxtEditDoc*>(doc))
            text->ReloadIfChangedElsewhere();
}
