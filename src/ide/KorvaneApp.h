// korvane's application object: the one CKorvaneApp of the program, reached
// as theApp.
//
// It runs the IDE's start-up and exit steps, owns the current project, the
// file-type icon cache, the document manager (and through it the four
// document templates, which it keeps pointers to) and the paths derived from
// the program's own location, reads the file-type masks of the profile, and
// handles the application-level commands: About, Help, the recent projects
// and the standard File New and File Open.
#pragma once

#include <string>
#include <wx/app.h>
#include <wx/string.h>

class CFileExtInfoList;
class CPhpProject;
class wxDocManager;
class wxDocTemplate;
class wxDocument;

class CKorvaneApp : public wxApp
{
public:
    CKorvaneApp();
    ~CKorvaneApp() override;

    bool OnInit() override;
    int OnExit() override;

    // The start-up; false ends the program (the exit steps still run).
    virtual bool InitInstance();
    // The exit steps; they run once, after the main loop or a failed start-up.
    virtual int ExitInstance();

    // Passes the path to the recent-file list unchanged; an empty path is
    // left out.
    void AddToRecentFileList(const wxString& strPath);

    // Saves the current project when it has changes (asking for a file when
    // it has none), or always with bEvenUnchanged (File > Save). When the
    // file cannot be written the user is told which file and why, and the
    // project stays as it is in memory, its file with it. True when the
    // project's file holds the project now.
    bool SaveProject(bool bEvenUnchanged = false);
    // Save As: writes the project to the file, which becomes the project's
    // file only once it is written; a failed save is told and leaves the
    // project's file as it was.
    bool SaveProjectAs(const wxString& strPath);
    // The save before another project takes the current one's place (New,
    // Open, a recent project): false when the project could not be saved,
    // after telling why, or when the user cancelled; the command then stops,
    // so that no edit is lost. A project that has no file yet is first asked
    // about (Yes / No / Cancel): only No lets it go unsaved. An unchanged
    // project is not written; one without a site folder lets the command go
    // on.
    bool SaveProjectBeforeChange();
    // The save before a test run, whose lumbrex reads the project's file:
    // false when that file could not be written, after telling why; it
    // would still hold the project's earlier settings.
    bool SaveProjectBeforeRun();
    // The save of the exit, run while the main window can still stay open:
    // false when the user cancelled the file dialog of a project that has no
    // file yet, or when the save failed and the user chose to keep korvane
    // open (the default answer). The exit steps then save nothing again.
    bool SaveProjectBeforeExit();
    // The save before a test run or a build uses the project: as SaveProject,
    // after reading the project again when korvane has not changed it and
    // another program has changed its file. False only when the user
    // stopped the command at the question about a file changed elsewhere.
    bool SaveProjectBeforeUse();
    // Reads the project again from its file when korvane has not changed it
    // and another program has changed the file since korvane read or wrote
    // it; the panes and the form then show it. True when it was read again.
    // The property form is to be committed first.
    bool ReloadProjectIfChangedElsewhere();
    // Reads the project file in place of the current project (which is reset
    // first) and takes it as what its file holds; false, with the project
    // left as the reader leaves it, when it does not read as a project.
    bool ReadProjectFile(const wxString& strPath);
    // Whether the project has changes that its file does not hold. A project
    // with a site folder but no file has.
    bool IsProjectModified() const;
    // Takes the project as it stands as what its file holds; after the file
    // was read.
    void MarkProjectSaved();
    // The save dialog for a project file, offering "<title>.phf"; false on
    // Cancel.
    bool AskProjectFileName(wxString& strPath) const;
    // Whether the path names the current project's file.
    bool IsProjectFile(const wxString& strPath) const;

    // Document routing (KorvaneAppDocuments.cpp).
    // Opens a file in the document type of its kind, or activates the
    // document that has it open already.
    wxDocument* OpenDocumentFile(const wxString& strPath);
    // The FileKind of a file by the profile's masks (ide/core/FileKindRules.h).
    int ClassifyFile(const wxString& strPath) const;
    // Open-or-activate in one template each.
    wxDocument* OpenWithTextTemplate(const wxString& strPath);
    wxDocument* OpenWithImageTemplate(const wxString& strPath);
    wxDocument* OpenWithHexTemplate(const wxString& strPath);
    // Makes the frame of the document's first view the active tab.
    void ActivateDocumentFrame(wxDocument* pDocument);
    // Opens or activates the project property document.
    wxDocument* OpenProjectProperty();
    // The project property document when it is open, else null.
    wxDocument* FindSetupDocument() const;
    // Closes the site-file documents open on the file, each asking about its
    // unsaved changes first: the file is to become the project's, which only
    // the property document edits. False when one was kept open (Cancel).
    bool ReleaseDocumentsOf(const wxString& strPath);
    // Recent-file entries 57616 to 57619.
    void OnRecentProject(wxCommandEvent& event);

    // Application commands.
    void OnAppAbout(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnFileSaveUnclaimed(wxCommandEvent& event);

    // The document templates, owned by m_pDocManager once added.
    wxDocTemplate* m_pSetupTemplate = nullptr; // 132, the project property document
    wxDocTemplate* m_pTextTemplate = nullptr;  // 129
    wxDocTemplate* m_pImageTemplate = nullptr; // 130
    wxDocTemplate* m_pHexTemplate = nullptr;   // 131
    // <IDE folder><program name>.chm
    wxString m_strHelpFile;
    // The file-type icon cache, owned.
    CFileExtInfoList* m_pFileExtInfoList = nullptr;
    // Reload documents changed on disk without asking; nothing sets it.
    bool m_bAutoReload = false;
    // The folder of the program file, ending in a separator.
    wxString m_strIdeFolder;
    // Profile values FileExt/HTML, FileExt/Txt and FileExt/Image.
    wxString m_strHtmlMask;
    wxString m_strTxtMask;
    wxString m_strImageMask;
    // The current project, owned; the same object for the whole session.
    CPhpProject* m_pProject = nullptr;
    // Owns the templates, the documents and the recent-file list.
    wxDocManager* m_pDocManager = nullptr;

protected:
    // The program file whose folder is the IDE folder; tests put the IDE
    // folder elsewhere.
    virtual wxString GetProgramPath() const;
    // Makes and adds the four templates; false when one cannot be made.
    virtual bool AddDocTemplates();

private:
    // Stopped: the user stopped the command at the question about a file
    // changed elsewhere.
    enum class SaveOutcome { Saved, NotAsked, Cancelled, Failed, Stopped };
    // Saves the current project: NotAsked when it has no site folder;
    // Cancelled when the user declined to give a file name; Failed when it
    // was refused or could not be written (error: the system's code, 0 when
    // refused with a message). strPath: the file it was saved to or tried.
    SaveOutcome TrySaveProject(bool bEvenUnchanged, int& error, wxString& strPath);
    // Writes the project to strPath, which becomes its file when written.
    SaveOutcome WriteProjectTo(const wxString& strPath, int& error);
    // Tells why a save to strPath failed, in the text of the id.
    void TellSaveFailed(int nTextId, const wxString& strPath, int error) const;

    // Whether the project's file no longer holds the bytes that korvane last
    // read from it or wrote to it; onDisk: what it holds. False when korvane
    // knows no such bytes or the file cannot be read (nothing to lose).
    bool IsProjectFileChangedElsewhere(std::string& onDisk) const;
    // The project file as the other program left it, in place of korvane's
    // version; false when it does not read as a project (said in a message
    // with bTellNotAProject), the project then kept.
    bool TakeProjectFromFile(const wxString& strPath, bool bTellNotAProject);

    // The project file's text as last read or written.
    std::string m_strSavedProject;
    // The bytes of the project's file as korvane last read or wrote them;
    // m_bProjectFileKnown is false while there are none.
    std::string m_strProjectFileBytes;
    bool m_bProjectFileKnown = false;
    bool m_bExitDone = false;
    // Whether the main window's close saved the project already (-1: not
    // tried; 0: not saved; 1: saved).
    int m_nExitSave = -1;

    wxDECLARE_EVENT_TABLE();
};

CKorvaneApp& wxGetApp();

// The application object, as the rest of the IDE names it.
#define theApp (wxGetApp())
