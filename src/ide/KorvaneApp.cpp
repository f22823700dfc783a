#include "ide/KorvaneApp.h"

#include <wx/config.h>
#include <wx/docview.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mimetype.h>
#include <wx/utils.h>

#include "ide/AboutDlg.h"
#include "ide/CommandIds.h"
#include "ide/DocumentActivation.h"
#include "ide/FileExtInfoList.h"
#include "ide/FirewallControl.h"
#include "ide/HexDocument.h"
#include "ide/HexView.h"
#include "ide/IdeMessageBox.h"
#include "ide/ImageDocument.h"
#include "ide/ImageView.h"
#include "ide/MainFrame.h"
#include "ide/ResString.h"
#include "ide/SetupDoc.h"
#include "ide/SetupView.h"
#include "ide/SiteFileTemplate.h"
#include "ide/TxtEditDoc.h"
#include "ide/TxtEditView.h"
#include "ide/core/FileKindRules.h"
#include "platform/Dialogs.h"
#include "platform/PathRules.h"
#include "platform/Process.h"
#include "platform/WholeFile.h"
#include "platform/gui/FileChooser.h"
#include "platform/gui/GuiDialogs.h"
#include "project/PhpProject.h"

CKorvaneApp& wxGetApp()
{
    return *static_cast<CKorvaneApp*>(wxApp::GetInstance());
}

namespace {

constexpr size_t kRecentFileCount = 4;
const wxString kRecentFileSection = "/Recent File List";
const wxString kProjectFileEntry = "/Setting/ProjectFile";

// The recent-file list: four entries whose commands are 57616 to 57619.
// The main frame's File menu shows them and is rebuilt on every change.
class CRecentFileHistory : public wxFileHistory
{
public:
    CRecentFileHistory() : wxFileHistory(kRecentFileCount, ide::ID_FILE_MRU_FILE1) {}

    void AddFileToHistory(const wxString& file) override
    {
        wxFileHistory::AddFileToHistory(file);
        Changed();
    }
    void RemoveFileFromHistory(size_t i) override
    {
        wxFileHistory::RemoveFileFromHistory(i);
        Changed();
    }

private:
    static void Changed()
    {
        if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()))
            frame->RefreshRecentFileMenu();
    }
};

class CKorvaneDocManager : public wxDocManager
{
public:
    // Initialize() makes the file history through the virtual below, which a
    // base constructor cannot reach yet.
    CKorvaneDocManager() : wxDocManager(0, false) { Initialize(); }

    wxFileHistory* OnCreateFileHistory() override { return new CRecentFileHistory; }
};

// The profile keeps the list as "File1" (newest) to "File4".
void LoadRecentFiles(wxFileHistory& history, wxConfigBase& config)
{
    for (size_t i = kRecentFileCount; i >= 1; --i) {
        wxString path;
        if (config.Read(wxString::Format("%s/File%zu", kRecentFileSection, i), &path) && !path.empty())
            history.AddFileToHistory(path);
    }
}

void SaveRecentFiles(const wxFileHistory& history, wxConfigBase& config)
{
    for (size_t i = 1; i <= kRecentFileCount; ++i) {
        const wxString key = wxString::Format("%s/File%zu", kRecentFileSection, i);
        if (i <= history.GetCount())
            config.Write(key, history.GetHistoryFile(i - 1));
        else
            config.DeleteEntry(key);
    }
}

} // namespace

wxBEGIN_EVENT_TABLE(CKorvaneApp, wxApp)
    EVT_MENU(ide::ID_APP_ABOUT, CKorvaneApp::OnAppAbout)
    EVT_MENU(ide::ID_FILE_NEW, CKorvaneApp::OnFileNew)
    EVT_MENU(ide::ID_FILE_OPEN, CKorvaneApp::OnFileOpen)
    EVT_MENU(ide::ID_FILE_SAVE, CKorvaneApp::OnFileSaveUnclaimed)
    EVT_MENU(ide::ID_FILE_SAVE_AS, CKorvaneApp::OnFileSaveUnclaimed)
    EVT_MENU_RANGE(ide::ID_FILE_MRU_FILE1, ide::ID_FILE_MRU_FILE4, CKorvaneApp::OnRecentProject)
    EVT_MENU(ide::ID_HELP_TOPICS, CKorvaneApp::OnHelp)
wxEND_EVENT_TABLE()

CKorvaneApp::CKorvaneApp() = default;

CKorvaneApp::~CKorvaneApp() = default;

bool CKorvaneApp::OnInit()
{
    platform::InstallGuiDialogs();
    // wxWidgets skips OnExit when OnInit fails; the exit steps must still
    // run then, so that the project is saved.
    if (InitInstance())
        return true;
    ExitInstance();
    return false;
}

int CKorvaneApp::OnExit()
{
    return ExitInstance();
}

wxString CKorvaneApp::GetProgramPath() const
{
    return platform::OwnProgramPath();
}

bool CKorvaneApp::InitInstance()
{
    m_bExitDone = false;
    m_nExitSave = -1;

    const wxString programPath = GetProgramPath();
    m_strIdeFolder = platform::BaseFolder(programPath);
    m_strHelpFile = m_strIdeFolder + wxFileName(programPath).GetName() + ".chm";

    const wxString appName = LoadResString(AFX_IDS_APP_TITLE);
    AuthorizeOwnProgram(appName);

    // Every image format the viewers, the splash choice and the icons need.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxInitAllImageHandlers();

    // The icon cache must exist before any pane or document frame.
    m_pFileExtInfoList = new CFileExtInfoList;
    m_pFileExtInfoList->CreateImageList(0);

    // The profile: "Tarnwell Applications/Korvane".
    SetVendorName("Tarnwell Applications");
    SetAppName(appName);
    wxConfigBase* config = wxConfigBase::Get();

    // The project is loaded before the main frame, which shows it.
    m_pProject = new CPhpProject;
    m_pProject->m_strFilter = LoadResString(IDS_PROJECT_FILTER);
    wxString projectFile = config->Read(kProjectFileEntry, wxString());
    const bool fromProfile = !projectFile.empty();
    if (!fromProfile)
        projectFile = m_strIdeFolder + "Examples/demo.phf";
    // The project that the user had open last time, moved or deleted since,
    // is told once the window shows; the empty project in its place would
    // say nothing of it.
    const bool lastProjectLost = !ReadProjectFile(projectFile) && fromProfile;

    m_pDocManager = new CKorvaneDocManager;
    LoadRecentFiles(*m_pDocManager->GetFileHistory(), *config);

    // Values that exist but are empty stay empty.
    m_strHtmlMask = config->Read("/FileExt/HTML", CFileKindRules::kDefaultHtmlMask);
    m_strTxtMask = config->Read("/FileExt/Txt", CFileKindRules::kDefaultTxtMask);
    m_strImageMask = config->Read("/FileExt/Image", CFileKindRules::kDefaultImageMask);

    if (!AddDocTemplates())
        return false;

    // Files named on the command line are not opened.
    auto* frame = new CMainFrame(m_pDocManager);
    if (!frame->Create()) {
        delete frame;
        return false;
    }
    SetTopWindow(frame);

    OpenProjectProperty();

    // Setting the client size before the first show keeps wx from realizing
    // the frame at a width of two pixels while it waits for the window
    // manager's frame extents: its toolbar, laid out at that width, makes GTK
    // complain about a negative width.
    frame->SetClientSize(frame->GetClientSize());
    frame->Show();
    frame->Update();
    if (lastProjectLost)
        IdeMessageBox(wxString::Format(LoadResString(IDS_LAST_PROJECT_NOT_OPENED), projectFile));
    frame->TellSiteFolderProblem();
    return true;
}

bool CKorvaneApp::AddDocTemplates()
{
    // Templates 132, 129, 131 and 130 are added here, in that order, as
    // their documents come in. The property document takes the project
    // file's path, which enters the recent-file list; the site files never
    // do.
    m_pSetupTemplate = new wxDocTemplate(m_pDocManager, "", "", "", "", "", "", CLASSINFO(CSetupDoc),
                                         CLASSINFO(CSetupView), wxTEMPLATE_INVISIBLE);
    m_pTextTemplate = new CSiteFileTemplate(m_pDocManager, CLASSINFO(CTxtEditDoc), CLASSINFO(CTxtEditView));
    m_pHexTemplate = new CSiteFileTemplate(m_pDocManager, CLASSINFO(CHexDocument), CLASSINFO(CHexView));
    m_pImageTemplate = new CSiteFileTemplate(m_pDocManager, CLASSINFO(CImageDocument), CLASSINFO(CImageView));
    return true;
}

int CKorvaneApp::ExitInstance()
{
    if (m_bExitDone)
        return 0;
    m_bExitDone = true;

    delete m_pFileExtInfoList;
    m_pFileExtInfoList = nullptr;

    wxConfigBase* config = wxConfigBase::Get();
    if (m_pProject) {
        // Saves a changed project, asking for a file name when it has none;
        // saves nothing when it has no site folder. Done already when the
        // main window's close saved it. The project opens again at the next
        // start when its file holds it, written now or unchanged.
        const bool saved = m_nExitSave >= 0 ? m_nExitSave == 1 : SaveProject();
        m_nExitSave = -1;
        if (saved && !m_pProject->m_strFilePath.empty())
            config->Write(kProjectFileEntry, m_pProject->m_strFilePath);
        delete m_pProject;
        m_pProject = nullptr;
    }

    if (m_pDocManager) {
        SaveRecentFiles(*m_pDocManager->GetFileHistory(), *config);
        delete m_pDocManager;
        m_pDocManager = nullptr;
    }
    m_pSetupTemplate = m_pTextTemplate = m_pImageTemplate = m_pHexTemplate = nullptr;
    config->Flush();
    return wxApp::OnExit();
}

bool CKorvaneApp::IsProjectModified() const
{
    if (m_pProject->m_strFilePath.empty())
        return !m_pProject->m_strFolder.empty();
    return m_pProject->FormatProjectFile() != m_strSavedProject;
}

void CKorvaneApp::MarkProjectSaved()
{
    m_strSavedProject = m_pProject->FormatProjectFile();
}

bool CKorvaneApp::ReadProjectFile(const wxString& strPath)
{
    m_pProject->ResetToDefaults();
    m_bProjectFileKnown = m_pProject->LoadProjectFile(strPath, m_strProjectFileBytes);
    MarkProjectSaved();
    return m_bProjectFileKnown;
}

bool CKorvaneApp::IsProjectFileChangedElsewhere(std::string& onDisk) const
{
    const wxString& path = m_pProject->m_strFilePath;
    if (!m_bProjectFileKnown || path.empty() || !platform::ReadWholeFile(path, onDisk))
        return false;
    return onDisk != m_strProjectFileBytes;
}

bool CKorvaneApp::TakeProjectFromFile(const wxString& strPath, bool bTellNotAProject)
{
    // A file that no longer reads as a project (half written, or not one at
    // all) would leave a reset project under its path.
    {
        CPhpProject probe;
        if (!probe.LoadProjectFile(strPath)) {
            if (bTellNotAProject)
                IdeMessageBox(wxString::Format(LoadResString(IDS_NOT_A_PROJECT), strPath));
            return false;
        }
    }
    ReadProjectFile(strPath);
    if (auto* frame = dynamic_cast<CMainFrame*>(GetTopWindow()))
        frame->ShowReloadedProject();
    return true;
}

bool CKorvaneApp::ReloadProjectIfChangedElsewhere()
{
    std::string onDisk;
    if (IsProjectModified() || !IsProjectFileChangedElsewhere(onDisk))
        return false;
    // A file that does not read as a project now may be in the middle of
    // being written: it is looked at again later, and a save asks first.
    return TakeProjectFromFile(m_pProject->m_strFilePath, false);
}

bool CKorvaneApp::AskProjectFileName(wxString& strPath) const
{
    platform::SaveFileRequest request;
    request.defaultExtension = "phf";
    request.defaultFileName = wxString::Format("%s.phf", m_pProject->m_strTitle);
    request.filter = LoadResString(IDS_PROJECT_FILTER);
    request.overwritePrompt = true;
    return platform::AskSaveFileName(request, strPath);
}

bool CKorvaneApp::IsProjectFile(const wxString& strPath) const
{
    const wxString& file = m_pProject->m_strFilePath;
    return !file.empty() && IsSameDocumentFile(DocumentPathOf(file), strPath);
}

CKorvaneApp::SaveOutcome CKorvaneApp::TrySaveProject(bool bEvenUnchanged, int& error, wxString& strPath)
{
    error = 0;
    strPath = m_pProject->m_strFilePath;
    if (m_pProject->m_strFolder.empty())
        return SaveOutcome::NotAsked;
    // A project that its file holds as it is is not written: an installed
    // example that the user cannot write is no obstacle until it changes.
    if (!bEvenUnchanged && !IsProjectModified())
        return SaveOutcome::Saved;
    if (strPath.empty() && !AskProjectFileName(strPath))
        return SaveOutcome::Cancelled;
    return WriteProjectTo(strPath, error);
}

CKorvaneApp::SaveOutcome CKorvaneApp::WriteProjectTo(const wxString& strPath, int& error)
{
    error = 0;
    // Another program's changes to the project's file are not written over
    // without a word. Another file that the user chose to replace has been
    // asked about by the file dialog.
    std::string onDisk;
    if (IsProjectFile(strPath) && IsProjectFileChangedElsewhere(onDisk)) {
        const wxString text = wxString::Format(LoadResString(IDS_PROJECT_CHANGED_ELSEWHERE), strPath);
        switch (IdeMessageBox(text, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_EXCLAMATION)) {
        case wxYES:
            break;
        case wxNO:
            return TakeProjectFromFile(strPath, true) ? SaveOutcome::Saved : SaveOutcome::Stopped;
        default:
            return SaveOutcome::Stopped;
        }
    }
    if (!ReleaseDocumentsOf(strPath))
        return SaveOutcome::Cancelled;
    // The project takes the new file only once it is written: a failed save
    // leaves the file (and the folder that the site folder is written
    // relative to) as they were.
    const wxString oldPath = m_pProject->m_strFilePath;
    const wxString oldBase = m_pProject->m_strBaseFolder;
    m_pProject->m_strFilePath = strPath;
    if (m_pProject->SaveProjectFile(error)) {
        MarkProjectSaved();
        // What was written is the text just formatted.
        m_strProjectFileBytes = m_strSavedProject;
        m_bProjectFileKnown = true;
        return SaveOutcome::Saved;
    }
    m_pProject->m_strFilePath = oldPath;
    m_pProject->m_strBaseFolder = oldBase;
    return SaveOutcome::Failed;
}

void CKorvaneApp::TellSaveFailed(int nTextId, const wxString& strPath, int error) const
{
    // A refusal has told its reason already.
    if (error != 0)
        IdeMessageBox(wxString::Format(LoadResString(nTextId), strPath, wxSysErrorMsgStr(error)));
}

bool CKorvaneApp::SaveProject(bool bEvenUnchanged)
{
    int error = 0;
    wxString path;
    const SaveOutcome outcome = TrySaveProject(bEvenUnchanged, error, path);
    if (outcome == SaveOutcome::Failed)
        TellSaveFailed(IDS_PROJECT_SAVE_FAILED, path, error);
    return outcome == SaveOutcome::Saved;
}

bool CKorvaneApp::SaveProjectAs(const wxString& strPath)
{
    int error = 0;
    const SaveOutcome outcome = WriteProjectTo(strPath, error);
    if (outcome == SaveOutcome::Failed)
        TellSaveFailed(IDS_PROJECT_SAVE_FAILED, strPath, error);
    return outcome == SaveOutcome::Saved;
}

bool CKorvaneApp::SaveProjectBeforeUse()
{
    ReloadProjectIfChangedElsewhere();
    int error = 0;
    wxString path;
    const SaveOutcome outcome = TrySaveProject(false, error, path);
    if (outcome == SaveOutcome::Failed)
        TellSaveFailed(IDS_PROJECT_SAVE_FAILED, path, error);
    return outcome != SaveOutcome::Stopped;
}

bool CKorvaneApp::SaveProjectBeforeChange()
{
    // Cancel in the file dialog of a project that has no file yet would let
    // it go without a word: whether to keep it is asked first, and only No,
    // chosen on purpose, lets it go.
    if (m_pProject->m_strFilePath.empty() && !m_pProject->m_strFolder.empty()) {
        const int answer =
            IdeMessageBox(wxString::Format(LoadResString(IDS_SAVE_NEW_PROJECT), m_pProject->m_strTitle),
                          wxYES_NO | wxCANCEL | wxICON_QUESTION);
        if (answer == wxNO)
            return true;
        if (answer != wxYES)
            return false;
    }
    int error = 0;
    wxString path;
    switch (TrySaveProject(false, error, path)) {
    case SaveOutcome::Saved:
    case SaveOutcome::NotAsked:
        return true;
    case SaveOutcome::Cancelled:
    case SaveOutcome::Stopped:
        return false;
    case SaveOutcome::Failed:
        break;
    }
    TellSaveFailed(IDS_PROJECT_SAVE_FAILED_KEPT, path, error);
    return false;
}

bool CKorvaneApp::SaveProjectBeforeRun()
{
    ReloadProjectIfChangedElsewhere();
    int error = 0;
    wxString path;
    const SaveOutcome outcome = TrySaveProject(false, error, path);
    if (outcome == SaveOutcome::Stopped)
        return false;
    if (outcome != SaveOutcome::Failed)
        return true;
    TellSaveFailed(IDS_TEST_PROJECT_NOT_SAVED, path, error);
    return false;
}

bool CKorvaneApp::SaveProjectBeforeExit()
{
    int error = 0;
    wxString path;
    const SaveOutcome outcome = TrySaveProject(false, error, path);
    m_nExitSave = outcome == SaveOutcome::Saved ? 1 : 0;
    if (outcome == SaveOutcome::NotAsked || outcome == SaveOutcome::Saved)
        return true;
    // Cancel in the file dialog of a project that has no file yet is a
    // Cancel of the exit: the project would be gone without a word. So is
    // Cancel to the question about a file changed elsewhere.
    if (outcome == SaveOutcome::Cancelled || outcome == SaveOutcome::Stopped) {
        m_nExitSave = -1;
        return false;
    }
    // Enter, Escape and the close box keep korvane open: only Yes, chosen
    // on purpose, lets the edits go.
    const wxString reason = error != 0 ? wxSysErrorMsgStr(error) : LoadResString(IDS_PROJECT_REFUSED);
    const wxString text = wxString::Format(LoadResString(IDS_PROJECT_SAVE_FAILED_EXIT), path, reason);
    if (IdeMessageBox(text, wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION) == wxYES)
        return true;
    m_nExitSave = -1;
    return false;
}

void CKorvaneApp::AddToRecentFileList(const wxString& strPath)
{
    // A project that has no file yet leaves nothing to reopen.
    if (strPath.empty())
        return;
    m_pDocManager->AddFileToHistory(strPath);
}

void CKorvaneApp::OnAppAbout(wxCommandEvent&)
{
    CAboutDlg dlg(GetTopWindow());
    dlg.ShowModal();
}

void CKorvaneApp::OnHelp(wxCommandEvent&)
{
    // A missing help file is not reported: there is nothing to show.
    if (wxFileExists(m_strHelpFile))
        wxLaunchDefaultApplication(m_strHelpFile);
}

void CKorvaneApp::OnFileNew(wxCommandEvent&)
{
    // No template has a document name, so there is no document type to
    // offer: nothing happens.
}

void CKorvaneApp::OnFileOpen(wxCommandEvent&)
{
    wxFileDialog dlg(GetTopWindow(), LoadResString(AFX_IDS_OPENFILE), wxString(), wxString(),
                     LoadResString(AFX_IDS_ALLFILTER) + "|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() == wxID_OK)
        OpenDocumentFile(platform::ChosenPath(dlg));
}

void CKorvaneApp::OnFileSaveUnclaimed(wxCommandEvent&)
{
    // Reached only when no active document takes Save or Save As.
}
