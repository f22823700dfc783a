// The main frame's Build command, the relay of the build's progress texts to
// the status bar and the build dialog, and the file manager on the built
// program.
#include "ide/MainFrame.h"

#include <wx/app.h>
#include <wx/statusbr.h>

#include "ide/CommandIds.h"
#include "ide/DlgBuilding.h"
#include "ide/IdeMessageBox.h"
#include "ide/KorvaneApp.h"
#include "ide/ResString.h"
#include "ide/core/CommandRules.h"
#include "platform/FileManager.h"
#include "project/PhpProject.h"

void CMainFrame::OnBuild(wxCommandEvent&)
{
    // The last text of an earlier build ("PHP project Compiled") must not
    // stand beside this build's error box when it fails before packing.
    if (m_wndStatusBar)
        m_wndStatusBar->SetStatusText(wxString(), 0);
    CPhpProject* pProject = theApp.m_pProject;
    // A failed or cancelled save leaves the build with the project in memory;
    // Cancel to the question about a file changed elsewhere stops the build.
    // A project that korvane has not changed is built as its file holds it.
    if (CommitSetupForm()) {
        if (!theApp.SaveProjectBeforeUse())
            return;
    } else {
        theApp.ReloadProjectIfChangedElsewhere();
    }

    if (const wxString problem = CheckProjectSiteFolder(); !problem.empty()) {
        IdeMessageBox(problem);
        return;
    }
    if (pProject->m_strDesFolder.empty()) {
        IdeMessageBox(LoadResString(IDS_NEED_DES_FOLDER));
        theApp.OpenProjectProperty();
        return;
    }
    // The build's own refusals (a relative destination, a title that cannot
    // name a folder, a folder that is not an earlier output, a site folder
    // that cannot be read) come before the destination folder is made, so
    // that a refused build makes nothing.
    if (const CBuildRefusal refusal = CheckBeforeWriting()) {
        IdeMessageBox(refusal.Text());
        theApp.OpenProjectProperty();
        return;
    }
    int errorCode = 0;
    wxString errorText;
    if (!CreateFolderTree(pProject->m_strDesFolder, errorCode, errorText)) {
        IdeMessageBox(wxString::Format(LoadResString(IDS_DES_FOLDER_FAILED), errorCode, errorText));
        theApp.OpenProjectProperty();
        return;
    }
    std::uint16_t version[4];
    if (!ParseVersionText(pProject->m_strVersion, version)) {
        IdeMessageBox(LoadResString(IDS_VERSION_FORMAT_ERROR));
        return;
    }
    std::copy(version, version + 4, m_wVersion);

    SetMessageCaption(wxTheApp->GetAppDisplayName());
    CDlgBuilding dlg;
    dlg.m_pMainFrame = this;
    dlg.m_bBusy = false;
    m_pDlgBuilding = &dlg;
    dlg.ShowModal();
    m_pDlgBuilding = nullptr;
    // The dialog has shown every text of the build; nothing of it may wait
    // for the next one.
    DeliverBuildProgress();
}

void CMainFrame::SendBuildProgress(const wxString& strText)
{
    if (wxIsMainThread()) {
        OnBuildProgress(1, &strText);
        return;
    }
    std::lock_guard<std::mutex> guard(m_buildProgressLock);
    m_buildProgressQueue.push_back(strText);
}

void CMainFrame::DeliverBuildProgress()
{
    wxArrayString texts;
    {
        std::lock_guard<std::mutex> guard(m_buildProgressLock);
        texts.swap(m_buildProgressQueue);
    }
    if (!texts.empty())
        ShowBuildProgress(texts);
}

long CMainFrame::OnBuildProgress(unsigned long wParam, const wxString* lParam)
{
    if (wParam != 1 || !lParam)
        return 0;
    ShowBuildProgress(wxArrayString(1, lParam));
    return 0;
}

void CMainFrame::ShowBuildProgress(const wxArrayString& texts)
{
    if (m_wndStatusBar)
        m_wndStatusBar->SetStatusText(texts.back(), 0);
    if (m_pDlgBuilding)
        m_pDlgBuilding->AppendProgressLines(texts);
}

void CMainFrame::ShowOutputInExplorer()
{
    platform::ShowInFileManager(m_strOutputProgram);
}
