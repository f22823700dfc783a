// korvane's main window: a multiple-document frame with the menu bar, the
// "Standard" toolbar, the status bar, the two docking panes (Project Folder
// 4000 and Project Files 4001) and a tab for each open document.
//
// The application object creates it during start-up; wxWidgets frees it when
// its window is destroyed. It owns the layout (the AUI manager, the status
// bar) and the launcher of test runs through its CSwitchObject base; its
// CProjectBuilder base holds the build's fields. Command handlers of other
// areas are implemented in files of their own (MainFrame<Area>.cpp) and
// declared in the groups below.
#pragma once

#include <memory>
#include <mutex>
#include <wx/arrstr.h>
#include <wx/aui/framemanager.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>

#include "build/ProjectBuilder.h"
#include "project/SwitchObject.h"

class CProjectList;
class CProjectTree;
class wxPanel;

using CMainFrameBase = wxDocParentFrameAny<wxAuiMDIParentFrame>;

class CMainFrame : public CMainFrameBase, public CSwitchObject, public CProjectBuilder
{
public:
    explicit CMainFrame(wxDocManager* pDocManager);
    ~CMainFrame() override;

    // Makes the window and its layout (the steps of creation); false when a
    // step fails, and the frame is then not shown.
    bool Create();

    // The window of pane 4000 or 4001; null until made.
    wxWindow* GetPaneWindow(int nPaneId) const;
    // The AUI pane of pane 4000 or 4001.
    wxAuiPaneInfo& GetPane(int nPaneId);
    // Shows pane 4000 or 4001 and gives its window the focus.
    void ShowPane(int nPaneId);
    // The document tabs.
    wxAuiMDIClientWindow* GetTabClient() const { return GetClientWindow(); }

    // The "Standard" toolbar.
    wxToolBar* m_pToolBar = nullptr;
    // A test run is on.
    bool m_bTestRunning = false;
    // The status bar; pane 0 is the message pane.
    wxStatusBar* m_wndStatusBar = nullptr;
    // Lays out the docking panes around the document tabs.
    wxAuiManager m_paneManager;
    // Windows of panes 4000 and 4001, inside their borders; made with the
    // panes, once for the life of the frame.
    CProjectTree* m_wndProjectTree = nullptr;
    CProjectList* m_wndProjectList = nullptr;

    // Main frame commands.
    void OnClose(wxCloseEvent& event);
    // Asks every open document about its changes before any of them closes.
    void OnCloseAskDocuments(wxCloseEvent& event);
    void OnCustomize(wxCommandEvent& event);
    void OnProjectProperty(wxCommandEvent& event);
    void OnViewProjectFolder(wxCommandEvent& event);
    void OnViewProjectFiles(wxCommandEvent& event);
    void OnViewToolbar(wxCommandEvent& event);
    void OnViewStatusBar(wxCommandEvent& event);
    void OnUpdateViewToolbar(wxUpdateUIEvent& event);
    void OnUpdateViewStatusBar(wxUpdateUIEvent& event);
    void OnCommandDoesNothing(wxCommandEvent& event);
    // The edit commands when the active view does not handle them: disabled.
    void OnUpdateUnhandledCommand(wxUpdateUIEvent& event);
    // Keeps the title "Korvane - <active document's caption>".
    void OnIdle(wxIdleEvent& event);

    // Project commands (MainFrameProject.cpp).
    void OnNewProject(wxCommandEvent& event);
    void OnOpenProject(wxCommandEvent& event);
    void OnSaveProject(wxCommandEvent& event);
    void OnSaveProjectAs(wxCommandEvent& event);
    void OnSetupGlobalParams(wxCommandEvent& event);
    // Saves the current project, then loads the file into it; false, and the
    // project kept, when the file does not read as a project or the current
    // project cannot be saved.
    bool OpenProjectFile(const wxString& strPath);
    // Brings the project panes and the property document into line with the
    // current project.
    void RefreshProjectPanes();
    // Shows the project read again from its file in the panes and in an open
    // property form.
    void ShowReloadedProject();
    // Reads the project and the text documents again whose files another
    // program has changed, where korvane has no changes of its own to them;
    // run when korvane comes forward.
    void ReadFilesChangedElsewhere();
    // Puts the recent-file list into the File menu; run whenever the list
    // changes.
    void RefreshRecentFileMenu();
    // Writes the open property form into the project; false when the
    // document is not open.
    bool CommitSetupForm();
    // Why the project's site folder cannot be used (gone, not a folder,
    // unreadable), naming it; empty when it can, or when the project names
    // none.
    wxString CheckProjectSiteFolder() const;
    // Says so when the site folder of the project just opened cannot be
    // used: the panes would stay empty without a word.
    void TellSiteFolderProblem() const;

    // Build (MainFrameBuild.cpp).
    void OnBuild(wxCommandEvent& event);
    // WM_BUILD_PROGRESS: wParam 1 and the text, valid during the call.
    long OnBuildProgress(unsigned long wParam, const wxString* lParam);
    // UI thread: shows the progress texts that the build worker has queued
    // since the last call, in order; the build dialog calls it on a timer.
    void DeliverBuildProgress();
    // Shows the last build's output program in the file manager.
    void ShowOutputInExplorer();

    // Test runs and the php.ini check (MainFrameTest.cpp).
    void OnTestProject(wxCommandEvent& event);
    void OnProjectStop(wxCommandEvent& event);
    void OnUpdateTestProject(wxUpdateUIEvent& event);
    void OnUpdateProjectStop(wxUpdateUIEvent& event);
    void OnCheckPhpIni(wxCommandEvent& event);
    // The launcher's stop: Project stop.
    bool Stop() override;
    // F6 and Shift+F6, when no view takes them: the focus to the next or
    // previous of the shown panes and the active document.
    void OnNextPane(wxCommandEvent& event);

protected:
    // A progress text of the build. On the UI thread it is shown at once;
    // the worker queues it for DeliverBuildProgress and goes on without
    // waiting, as one hand-over per packed file would make the build wait
    // for the list far longer than it packs.
    void SendBuildProgress(const wxString& strText) override;

private:
    // The status bar and the build dialog's list take these texts; the last
    // is the status.
    void ShowBuildProgress(const wxArrayString& texts);

    std::mutex m_buildProgressLock;
    wxArrayString m_buildProgressQueue; // under m_buildProgressLock

    wxMenuBar* CreateMenuBar();
    bool CreateToolBar();
    void CreatePanes();
    // Makes the windows of the two project panes inside their borders.
    void CreatePaneWindows();
    void SaveBarState() const;
    void LoadBarState();

    // Comes forward: the files changed elsewhere are read again once the
    // activation is over.
    void OnActivateFrame(wxActivateEvent& event);
    // Counts the modal dialogs that are up, korvane's own message boxes and
    // file dialogs included.
    class CModalDialogCount;
    int m_nOpenModalDialogs = 0;
    std::unique_ptr<CModalDialogCount> m_pModalDialogCount;
    bool m_bChangeCheckQueued = false;

    wxPanel* m_pProjectTreeBorder = nullptr;
    wxPanel* m_pProjectListBorder = nullptr;
    wxMenu* m_pFileMenu = nullptr;

    wxDECLARE_EVENT_TABLE();
};
