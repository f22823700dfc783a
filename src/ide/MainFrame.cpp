#include "ide/MainFrame.h"

#include <wx/accel.h>
#include <wx/arrstr.h>
#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "ide/CommandIds.h"
#include "ide/CustomizeDlg.h"
#include "ide/KorvaneApp.h"
#include "ide/ProjectList.h"
#include "ide/ProjectTree.h"
#include "ide/ResImages.h"
#include "ide/ResString.h"

using namespace ide;

namespace {

const wxString kBarStateGroup = "/CommandBars";
const wxString kLayoutEntry = "/NormalLayout/Layout";
const wxString kPaneNameFolder = "ProjectFolder";
const wxString kPaneNameFiles = "ProjectFiles";
constexpr int kPaneWidth = 200;
constexpr int kPaneHeight = 120;

// A menu item whose status prompt is the string of its command, with the
// command's image when it has one.
void AppendCommand(wxMenu* menu, int id, const wxString& text)
{
    auto* item = new wxMenuItem(menu, id, text, CommandPrompt(id));
    const wxBitmap bitmap = CommandBitmap(id);
    if (bitmap.IsOk())
        item->SetBitmap(bitmap);
    menu->Append(item);
}

void AddTool(wxToolBar* bar, int id)
{
    // A disabled tool shows its image in grey, not merely paler: a coloured
    // image must not look usable when it is not.
    const wxBitmap bitmap = CommandBitmap(id);
    bar->AddTool(id, wxString(), bitmap, bitmap.IsOk() ? bitmap.ConvertToDisabled() : wxNullBitmap,
                 wxITEM_NORMAL, CommandTip(id));
    bar->SetToolLongHelp(id, CommandPrompt(id));
}

// A path shortened to at most maxLength characters for a menu: its first
// folder, "...", then as many of its last folders as fit and its file name
// ("/home/.../sites/demo.phf"); the file name alone when even that is too
// long.
wxString AbbreviateName(const wxString& path, size_t maxLength)
{
    if (path.length() <= maxLength)
        return path;
    wxArrayString parts = wxSplit(path, '/', '\0');
    const wxString name = parts.Last();
    const wxString head = parts.size() > 2 ? parts[0] + "/" + parts[1] : wxString();
    const wxString ellipsis = "/...";
    wxString tail = "/" + name;
    if (head.empty() || head.length() + ellipsis.length() + tail.length() > maxLength)
        return name;
    for (size_t i = parts.size() - 2; i > 1; --i) {
        if (head.length() + ellipsis.length() + parts[i].length() + 1 + tail.length() > maxLength)
            break;
        tail = "/" + parts[i] + tail;
    }
    return head + ellipsis + tail;
}

} // namespace

wxBEGIN_EVENT_TABLE(CMainFrame, CMainFrameBase)
    EVT_CLOSE(CMainFrame::OnClose)
    EVT_MENU(ID_CUSTOMIZE, CMainFrame::OnCustomize)
    EVT_MENU(ID_PROJECT_PROPERTY, CMainFrame::OnProjectProperty)
    EVT_MENU(ID_TEST_DOCUMENT, CMainFrame::OnCommandDoesNothing)
    EVT_MENU(ID_DOCUMENT_STOP, CMainFrame::OnCommandDoesNothing)
    EVT_MENU(IDR_PANE_PROJECT_FOLDER, CMainFrame::OnViewProjectFolder)
    EVT_MENU(IDR_PANE_PROJECT_FILES, CMainFrame::OnViewProjectFiles)
    EVT_MENU(ID_VIEW_TOOLBAR, CMainFrame::OnViewToolbar)
    EVT_MENU(ID_VIEW_STATUS_BAR, CMainFrame::OnViewStatusBar)
    EVT_UPDATE_UI(ID_VIEW_TOOLBAR, CMainFrame::OnUpdateViewToolbar)
    EVT_UPDATE_UI(ID_VIEW_STATUS_BAR, CMainFrame::OnUpdateViewStatusBar)
    EVT_IDLE(CMainFrame::OnIdle)
    EVT_MENU(ID_NEW_PROJECT, CMainFrame::OnNewProject)
    EVT_MENU(ID_OPEN_PROJECT, CMainFrame::OnOpenProject)
    EVT_MENU(ID_SAVE_PROJECT, CMainFrame::OnSaveProject)
    EVT_MENU(ID_SAVE_PROJECT_AS, CMainFrame::OnSaveProjectAs)
    EVT_MENU(ID_SETUP_GLOBAL_PARAMS, CMainFrame::OnSetupGlobalParams)
    EVT_MENU(ID_BUILD_PROJECT, CMainFrame::OnBuild)
    EVT_MENU(ID_TEST_PROJECT, CMainFrame::OnTestProject)
    EVT_MENU(ID_PROJECT_STOP, CMainFrame::OnProjectStop)
    EVT_UPDATE_UI(ID_TEST_PROJECT, CMainFrame::OnUpdateTestProject)
    EVT_UPDATE_UI(ID_PROJECT_STOP, CMainFrame::OnUpdateProjectStop)
    EVT_MENU(ID_CHECK_PHP_INI, CMainFrame::OnCheckPhpIni)
    EVT_MENU(ID_NEXT_PANE, CMainFrame::OnNextPane)
    EVT_MENU(ID_PREV_PANE, CMainFrame::OnNextPane)
    EVT_UPDATE_UI(ID_EDIT_UNDO, CMainFrame::OnUpdateUnhandledCommand)
    EVT_UPDATE_UI(ID_EDIT_REDO, CMainFrame::OnUpdateUnhandledCommand)
    EVT_UPDATE_UI(ID_EDIT_CUT, CMainFrame::OnUpdateUnhandledCommand)
    EVT_UPDATE_UI(ID_EDIT_COPY, CMainFrame::OnUpdateUnhandledCommand)
    EVT_UPDATE_UI(ID_EDIT_PASTE, CMainFrame::OnUpdateUnhandledCommand)
wxEND_EVENT_TABLE()

class CMainFrame::CModalDialogCount : public wxModalDialogHook
{
public:
    explicit CModalDialogCount(int& count) : m_count(count) { Register(); }
    ~CModalDialogCount() override { Unregister(); }

protected:
    int Enter(wxDialog*) override
    {
        ++m_count;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { --m_count; }

private:
    int& m_count;
};

CMainFrame::CMainFrame(wxDocManager* pDocManager)
    : CProjectBuilder(theApp.m_pProject, theApp.m_strIdeFolder),
      m_pModalDialogCount(std::make_unique<CModalDialogCount>(m_nOpenModalDialogs))
{
    m_docManager = pDocManager;
    // Every test run starts the lumbrex beside korvane.
    m_strProgramPath = theApp.m_strIdeFolder + "Lumbrex";
    // The watch thread's news reaches the UI thread as a queued call.
    m_ui.postToUiThread = [this](unsigned int message) {
        CallAfter([this, message] { FilterMessage(message); });
    };
    m_ui.bringToFront = [](wxWindow* owner) {
        if (!owner)
            return false;
        owner->Raise();
        return true;
    };
}

CMainFrame::~CMainFrame()
{
    // The running lumbrex ends with the frame. This is done here, not on the
    // frame's destroy event: wx sends that from the base window's destructor,
    // when this object is already gone.
    m_bStopped = true;
    CSwitchObject::Stop();
    m_bTestRunning = false;
    m_paneManager.UnInit();
}

bool CMainFrame::Create()
{
    if (!CMainFrameBase::Create(m_docManager, nullptr, IDR_MAINFRAME, LoadResString(AFX_IDS_APP_TITLE),
                                wxDefaultPosition, wxSize(1024, 720),
                                wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN))
        return false;

    // Bound after the document frame's own close handler, so it runs first.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseAskDocuments, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivateFrame, this);

    SetIcons(LoadResIcons(IDR_MAINFRAME));

    m_wndStatusBar = CMainFrameBase::CreateStatusBar(1, wxSTB_DEFAULT_STYLE);
    if (!m_wndStatusBar)
        return false;
    SetStatusBarPane(0);
    m_wndStatusBar->SetStatusText(LoadResString(AFX_IDS_IDLEMESSAGE));

    wxMenuBar* menuBar = CreateMenuBar();
    if (!menuBar)
        return false;
    // The document windows are reached through their tabs: no Window menu.
    SetWindowMenu(nullptr);
    SetMenuBar(menuBar);
    RefreshRecentFileMenu();
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ID_APP_EXIT);

    if (!CreateToolBar())
        return false;

    // Ctrl+N, Ctrl+O and Ctrl+S are the standard document commands, not the
    // project commands whose menu texts show the same keys.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'N', ID_FILE_NEW},       {wxACCEL_CTRL, 'O', ID_FILE_OPEN},
        {wxACCEL_CTRL, 'S', ID_FILE_SAVE},      {wxACCEL_CTRL, 'P', ID_FILE_PRINT},
        {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE}, {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
    };
    SetAcceleratorTable(wxAcceleratorTable(WXSIZEOF(keys), keys));

    LoadBarState();
    CreatePanes();
    return true;
}

wxMenuBar* CMainFrame::CreateMenuBar()
{
    m_pFileMenu = new wxMenu;
    AppendCommand(m_pFileMenu, ID_NEW_PROJECT, "&New\tCtrl+N");
    AppendCommand(m_pFileMenu, ID_OPEN_PROJECT, "&Open...\tCtrl+O");
    AppendCommand(m_pFileMenu, ID_SAVE_PROJECT, "&Save\tCtrl+S");
    AppendCommand(m_pFileMenu, ID_SAVE_PROJECT_AS, "Save &As...");
    m_pFileMenu->AppendSeparator();
    m_pFileMenu->Append(ID_FILE_MRU_FILE1, "Recent File")->Enable(false);
    m_pFileMenu->AppendSeparator();
    AppendCommand(m_pFileMenu, ID_APP_EXIT, "E&xit");

    auto* editMenu = new wxMenu;
    AppendCommand(editMenu, ID_EDIT_UNDO, "&Undo\tCtrl+Z");
    AppendCommand(editMenu, ID_EDIT_REDO, "&Redo\tCtrl+Y");
    editMenu->AppendSeparator();
    AppendCommand(editMenu, ID_EDIT_CUT, "Cu&t\tCtrl+X");
    AppendCommand(editMenu, ID_EDIT_COPY, "&Copy\tCtrl+C");
    AppendCommand(editMenu, ID_EDIT_PASTE, "&Paste\tCtrl+V");

    auto* toolbarsMenu = new wxMenu;
    toolbarsMenu->AppendCheckItem(ID_VIEW_TOOLBAR, "&Toolbar");
    toolbarsMenu->AppendSeparator();
    AppendCommand(toolbarsMenu, ID_CUSTOMIZE, "&Customize...");
    auto* viewMenu = new wxMenu;
    viewMenu->AppendSubMenu(toolbarsMenu, "&Toolbars");
    AppendCommand(viewMenu, IDR_PANE_PROJECT_FOLDER, "Project Folder");
    AppendCommand(viewMenu, IDR_PANE_PROJECT_FILES, "Project Files");
    viewMenu->AppendSeparator();
    viewMenu->AppendCheckItem(ID_VIEW_STATUS_BAR, "&Status Bar");

    auto* projectMenu = new wxMenu;
    AppendCommand(projectMenu, ID_TEST_PROJECT, "&Test Project");
    AppendCommand(projectMenu, ID_CHECK_PHP_INI, "&Check PHP.INI");
    AppendCommand(projectMenu, ID_PROJECT_PROPERTY, "&Property");
    projectMenu->AppendSeparator();
    AppendCommand(projectMenu, ID_BUILD_PROJECT, "&Build");

    auto* helpMenu = new wxMenu;
    AppendCommand(helpMenu, ID_HELP_TOPICS, "&Help");
    helpMenu->AppendSeparator();
    AppendCommand(helpMenu, ID_APP_ABOUT, "&About Korvane...");

    auto* bar = new wxMenuBar;
    bar->Append(m_pFileMenu, "&File");
    bar->Append(editMenu, "&Edit");
    bar->Append(viewMenu, "&View");
    bar->Append(projectMenu, "&Project");
    bar->Append(helpMenu, "&Help");
    return bar;
}

bool CMainFrame::CreateToolBar()
{
    m_pToolBar = CMainFrameBase::CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, wxID_ANY, "Standard");
    if (!m_pToolBar)
        return false;
    m_pToolBar->SetToolBitmapSize(wxSize(16, 16));
    AddTool(m_pToolBar, ID_NEW_PROJECT);
    AddTool(m_pToolBar, ID_OPEN_PROJECT);
    AddTool(m_pToolBar, ID_SAVE_PROJECT);
    m_pToolBar->AddSeparator();
    AddTool(m_pToolBar, ID_EDIT_CUT);
    AddTool(m_pToolBar, ID_EDIT_COPY);
    AddTool(m_pToolBar, ID_EDIT_PASTE);
    m_pToolBar->AddSeparator();
    AddTool(m_pToolBar, ID_EDIT_UNDO);
    AddTool(m_pToolBar, ID_EDIT_REDO);
    m_pToolBar->AddSeparator();
    AddTool(m_pToolBar, ID_TEST_PROJECT);
    AddTool(m_pToolBar, ID_PROJECT_STOP);
    m_pToolBar->AddSeparator();
    AddTool(m_pToolBar, ID_BUILD_PROJECT);
    m_pToolBar->AddSeparator();
    AddTool(m_pToolBar, ID_PROJECT_PROPERTY);
    AddTool(m_pToolBar, ID_CHECK_PHP_INI);
    m_pToolBar->AddSeparator();
    AddTool(m_pToolBar, ID_APP_ABOUT);
    return m_pToolBar->Realize();
}

void CMainFrame::CreatePanes()
{
    m_paneManager.SetManagedWindow(this);
    // A see-through hint where a dragged pane would dock, with the pane's
    // contents shown while it moves.
    m_paneManager.SetFlags(wxAUI_MGR_DEFAULT | wxAUI_MGR_TRANSPARENT_HINT | wxAUI_MGR_LIVE_RESIZE);

    m_pProjectTreeBorder = new wxPanel(this, wxID_ANY);
    m_pProjectTreeBorder->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_pProjectListBorder = new wxPanel(this, wxID_ANY);
    m_pProjectListBorder->SetSizer(new wxBoxSizer(wxVERTICAL));

    const wxSize paneSize(kPaneWidth, kPaneHeight);
    m_paneManager.AddPane(GetClientWindow(),
                          wxAuiPaneInfo().Name("Documents").CenterPane().PaneBorder(false));
    // Project Folder at the left, Project Files below it.
    auto sidePane = [&](const wxString& name, int position) {
        return wxAuiPaneInfo()
            .Name(name)
            .Left()
            .Layer(0)
            .Row(0)
            .Position(position)
            .BestSize(paneSize)
            .MinSize(wxSize(80, 60))
            .CloseButton(true);
    };
    m_paneManager.AddPane(m_pProjectTreeBorder, sidePane(kPaneNameFolder, 0));
    m_paneManager.AddPane(m_pProjectListBorder, sidePane(kPaneNameFiles, 1));

    wxString layout;
    if (wxConfigBase::Get()->Read(kLayoutEntry, &layout) && !layout.empty())
        m_paneManager.LoadPerspective(layout, false);
    // A saved layout replaces each pane's settings, its icon (which it does
    // not hold) included: the captions and icons go on after it.
    GetPane(IDR_PANE_PROJECT_FOLDER)
        .Caption(LoadResString(IDS_PANE_PROJECT_FOLDER))
        .Icon(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_MENU));
    GetPane(IDR_PANE_PROJECT_FILES)
        .Caption(LoadResString(IDS_PANE_PROJECT_FILES))
        .Icon(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_MENU));
    m_paneManager.Update();

    CreatePaneWindows();
}

void CMainFrame::CreatePaneWindows()
{
    // The project tree goes into m_pProjectTreeBorder and the file list into
    // m_pProjectListBorder; the tree then fills itself from the project.
    m_wndProjectTree = new CProjectTree;
    m_wndProjectTree->Create(m_pProjectTreeBorder);
    m_pProjectTreeBorder->GetSizer()->Add(m_wndProjectTree, 1, wxEXPAND);
    m_wndProjectList = new CProjectList;
    m_wndProjectList->Create(m_pProjectListBorder);
    m_pProjectListBorder->GetSizer()->Add(m_wndProjectList, 1, wxEXPAND);
    m_wndProjectTree->m_pProjectList = m_wndProjectList;
    m_wndProjectTree->FillProjectTree();
}

wxWindow* CMainFrame::GetPaneWindow(int nPaneId) const
{
    wxPanel* border = nPaneId == IDR_PANE_PROJECT_FOLDER  ? m_pProjectTreeBorder
                      : nPaneId == IDR_PANE_PROJECT_FILES ? m_pProjectListBorder
                                                          : nullptr;
    if (!border || border->GetChildren().empty())
        return nullptr;
    return border->GetChildren().front();
}

wxAuiPaneInfo& CMainFrame::GetPane(int nPaneId)
{
    return m_paneManager.GetPane(nPaneId == IDR_PANE_PROJECT_FOLDER ? kPaneNameFolder : kPaneNameFiles);
}

void CMainFrame::ShowPane(int nPaneId)
{
    wxAuiPaneInfo& pane = GetPane(nPaneId);
    if (!pane.IsOk())
        return;
    pane.Show();
    m_paneManager.Update();
    if (wxWindow* window = GetPaneWindow(nPaneId))
        window->SetFocus();
    else
        pane.window->SetFocus();
}

void CMainFrame::OnViewProjectFolder(wxCommandEvent&)
{
    ShowPane(IDR_PANE_PROJECT_FOLDER);
}

void CMainFrame::OnViewProjectFiles(wxCommandEvent&)
{
    ShowPane(IDR_PANE_PROJECT_FILES);
}

void CMainFrame::OnViewToolbar(wxCommandEvent&)
{
    m_pToolBar->Show(!m_pToolBar->IsShown());
    SendSizeEvent();
}

void CMainFrame::OnViewStatusBar(wxCommandEvent&)
{
    m_wndStatusBar->Show(!m_wndStatusBar->IsShown());
    SendSizeEvent();
}

void CMainFrame::OnUpdateViewToolbar(wxUpdateUIEvent& event)
{
    event.Check(m_pToolBar && m_pToolBar->IsShown());
}

void CMainFrame::OnUpdateViewStatusBar(wxUpdateUIEvent& event)
{
    event.Check(m_wndStatusBar && m_wndStatusBar->IsShown());
}

void CMainFrame::OnCommandDoesNothing(wxCommandEvent&)
{
}

void CMainFrame::OnUpdateUnhandledCommand(wxUpdateUIEvent& event)
{
    // Reached only when the active view and its document have not taken the
    // update: a view that handles one of these commands says when it is
    // enabled, so here no view handles it.
    event.Enable(false);
}

void CMainFrame::OnProjectProperty(wxCommandEvent&)
{
    theApp.OpenProjectProperty();
}

void CMainFrame::OnCustomize(wxCommandEvent&)
{
    CCustomizeDlg dlg(this);
    dlg.ShowModal();
}

void CMainFrame::OnNextPane(wxCommandEvent& event)
{
    std::vector<wxWindow*> stops;
    for (int pane : {IDR_PANE_PROJECT_FOLDER, IDR_PANE_PROJECT_FILES}) {
        const wxAuiPaneInfo& info = GetPane(pane);
        if (info.IsOk() && info.IsShown())
            stops.push_back(info.window);
    }
    if (wxAuiMDIChildFrame* child = GetActiveChild())
        stops.push_back(child);
    if (stops.empty())
        return;

    const int count = static_cast<int>(stops.size());
    const int step = event.GetId() == ID_NEXT_PANE ? 1 : count - 1;
    wxWindow* focus = FindFocus();
    int next = event.GetId() == ID_NEXT_PANE ? 0 : count - 1;
    for (int i = 0; i < count; ++i) {
        if (focus && (stops[i] == focus || stops[i]->IsDescendant(focus)))
            next = (i + step) % count;
    }
    stops[next]->SetFocus();
}

void CMainFrame::OnIdle(wxIdleEvent& event)
{
    // Documents show maximised in their tabs, so the frame's title names the
    // active one, as a maximised child's caption joins its frame's.
    wxString title = LoadResString(AFX_IDS_APP_TITLE);
    if (wxAuiMDIChildFrame* child = GetActiveChild()) {
        if (!child->GetTitle().empty())
            title += " - " + child->GetTitle();
    }
    if (GetTitle() != title)
        SetTitle(title);
    event.Skip();
}

void CMainFrame::RefreshRecentFileMenu()
{
    // Rebuilt when the list changes, never while the menu opens: GTK has
    // sized the menu by then, and would cut off what was added.
    // The recent files stand where the "Recent File" item is, between the
    // two separators; without any, the greyed item stays.
    wxFileHistory* history = m_docManager->GetFileHistory();
    for (int id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE4; ++id) {
        if (m_pFileMenu->FindItem(id))
            m_pFileMenu->Destroy(id);
    }
    size_t position = 0;
    for (wxMenuItem* item : m_pFileMenu->GetMenuItems()) {
        if (item->IsSeparator())
            break;
        ++position;
    }
    ++position; // after the first separator
    if (history->GetCount() == 0) {
        m_pFileMenu->Insert(position, ID_FILE_MRU_FILE1, "Recent File")->Enable(false);
        return;
    }
    for (size_t i = 0; i < history->GetCount(); ++i) {
        wxString name = AbbreviateName(history->GetHistoryFile(i), 30);
        name.Replace("&", "&&");
        m_pFileMenu->Insert(position + i, ID_FILE_MRU_FILE1 + static_cast<int>(i),
                            wxString::Format("&%zu %s", i + 1, name));
    }
}

void CMainFrame::SaveBarState() const
{
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(kBarStateGroup + "/Standard", m_pToolBar && m_pToolBar->IsShown());
    config->Write(kBarStateGroup + "/StatusBar", m_wndStatusBar && m_wndStatusBar->IsShown());
}

void CMainFrame::LoadBarState()
{
    wxConfigBase* config = wxConfigBase::Get();
    bool shown = true;
    if (config->Read(kBarStateGroup + "/Standard", &shown) && !shown)
        m_pToolBar->Hide();
    if (config->Read(kBarStateGroup + "/StatusBar", &shown) && !shown)
        m_wndStatusBar->Hide();
}

void CMainFrame::OnCloseAskDocuments(wxCloseEvent& event)
{
    // The document manager would close the documents one by one, asking
    // each in turn, so a Cancel at the second would find the first already
    // gone. Ask them all first; once every one agrees, their contents are
    // let go and the manager's close that follows has nothing left to ask.
    if (event.CanVeto()) {
        const wxDocVector docs = m_docManager->GetDocumentsVector();
        for (wxDocument* doc : docs) {
            if (!doc->OnSaveModified()) {
                event.Veto();
                return;
            }
        }
        // The project is saved while korvane can still stay open, so that a
        // save that fails lets the user keep it open and save elsewhere.
        CommitSetupForm();
        if (!theApp.SaveProjectBeforeExit()) {
            event.Veto();
            return;
        }
        // The save may have closed documents already: one open on the file
        // that the project was saved to is let go before that file is
        // written. Only those still open are closed here.
        for (wxDocument* doc : m_docManager->GetDocumentsVector())
            doc->OnCloseDocument();
    }
    event.Skip();
}

void CMainFrame::OnActivateFrame(wxActivateEvent& event)
{
    event.Skip();
    // Another program may have changed a file while korvane was in the
    // background.
    if (event.GetActive() && !m_bChangeCheckQueued) {
        m_bChangeCheckQueued = true;
        CallAfter(&CMainFrame::ReadFilesChangedElsewhere);
    }
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    SaveBarState();
    wxConfigBase::Get()->Write(kLayoutEntry, m_paneManager.SavePerspective());
    event.Skip();
}
