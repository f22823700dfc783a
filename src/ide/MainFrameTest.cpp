// The main frame's test runs (lumbrex started on the project file through
// the CSwitchObject base) and its Check PHP.INI command.
#include "ide/MainFrame.h"

#include <wx/utils.h>

#include "korvane_ids.h"

#include "ide/DlgPhpIniEditor.h"
#include "ide/IdeMessageBox.h"
#include "ide/KorvaneApp.h"
#include "ide/ResString.h"
#include "ide/core/CommandRules.h"
#include "project/PhpProject.h"

void CMainFrame::OnTestProject(wxCommandEvent&)
{
    if (!m_bStopped)
        return;
    wxBusyCursor wait;
    // lumbrex reads the project file, so the project's changes go there
    // first; a project without a file is asked for one.
    CommitSetupForm();
    if (!theApp.SaveProjectBeforeUse())
        return;
    if (theApp.m_pProject->m_strFilePath.empty()) {
        IdeMessageBox(LoadResString(IDS_TEST_NEEDS_PROJECT_FILE));
        return;
    }
    // lumbrex would only say that its server did not start.
    if (const wxString problem = CheckProjectSiteFolder(); !problem.empty()) {
        IdeMessageBox(problem);
        return;
    }
    if (!Start(this, FormatTestRunArguments(theApp.m_pProject->m_strFilePath))) {
        // Nothing runs: the controller goes, Test Project stays enabled and
        // Project stop disabled, and the user is told why.
        CSwitchObject::Stop();
        IdeMessageBox(wxString::Format(LoadResString(IDS_TEST_START_FAILED), m_strProgramPath));
        return;
    }
    m_bTestRunning = true;
}

void CMainFrame::OnProjectStop(wxCommandEvent&)
{
    wxBusyCursor wait;
    CSwitchObject::Stop();
    m_bTestRunning = false;
}

void CMainFrame::OnUpdateTestProject(wxUpdateUIEvent& event)
{
    event.Enable(!m_bTestRunning);
}

void CMainFrame::OnUpdateProjectStop(wxUpdateUIEvent& event)
{
    event.Enable(m_bTestRunning);
}

bool CMainFrame::Stop()
{
    wxCommandEvent unused;
    OnProjectStop(unused);
    return true;
}

void CMainFrame::OnCheckPhpIni(wxCommandEvent&)
{
    CDlgPhpIniEditor dlg(theApp.m_strIdeFolder, this);
    dlg.ShowModal();
}
