// The build: turns the current project into an output folder.
//
// CProjectBuilder holds the build fields and operations of korvane's main
// frame, which takes it as a base (as it takes CSwitchObject); the build
// itself stays free of GUI code so that it runs in tests without a frame.
// BuildProgram runs on the build worker thread. It reads the project and
// the IDE folder given to it and reaches the user through two seams only:
// SendBuildProgress (the synchronous progress message to the main frame)
// and the platform message box.
//
// Output folder <destination>/<title>:
//   <title>             copy of the IDE's Lumbrex, resources rewritten
//   Resource/Halvex     copy of the IDE's web server program
//   Resource/Velloc.dll the site archive with FileList.xml and CRC trailer
//   Resource/Data/      the excluded files, as plain copies
//   Resource/bin/       copy of the IDE's PHP runtime
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <wx/string.h>

class CPhpProject;
class CDlgBuilding;
struct ZipWriter;

class CProjectBuilder
{
public:
    using ProgressSink = std::function<void(const wxString& text)>;

    // The project is read (never written) by every build; the IDE folder
    // holds Lumbrex, Resource/Halvex and Resource/bin.
    explicit CProjectBuilder(CPhpProject* pProject = nullptr, const wxString& strIdeFolder = wxString());
    virtual ~CProjectBuilder();

    CProjectBuilder(const CProjectBuilder&) = delete;
    CProjectBuilder& operator=(const CProjectBuilder&) = delete;

    void SetBuildProject(CPhpProject* pProject) { m_pBuildProject = pProject; }
    void SetBuildIdeFolder(const wxString& strIdeFolder) { m_strBuildIdeFolder = strIdeFolder; }

    // Receives the progress texts when SendBuildProgress is not overridden.
    void SetProgressSink(ProgressSink sink) { m_progressSink = std::move(sink); }

    // The whole build; true when it ran to its end. Failures have been shown
    // in a message box by then.
    bool BuildProgram();

    // Packs the site folder into the archive; false with m_strBuildError set
    // when the archive cannot be created or a file cannot be added.
    bool PackSite(const wxString& strSiteFolder, const wxString& strArchivePath);

    // Copies the excluded files into Resource/Data, replacing what is there.
    void CopyExcludedFiles();
    // Copies the IDE's Resource/bin tree into Resource/bin, never replacing.
    void CopyPhpRuntime();

    // <destination>/<title>, separators folded.
    wxString GetOutputFolder() const;
    // Empty when the output folder may be deleted and rewritten; else the
    // text that explains why the build refuses it.
    wxString CheckOutputFolder() const;

    // Build fields of the main frame.
    std::string m_strArchivePassword;           // ANSI; new for every build
    std::uint16_t m_wVersion[4] = {0, 0, 0, 0}; // set by the Build command
    CDlgBuilding* m_pDlgBuilding = nullptr;     // the dialog while it is up
    wxString m_strOutputProgram;                // the last build's output program
    wxString m_strBuildError;                   // the last packing failure

protected:
    // WM_BUILD_PROGRESS: hands the text to the UI side and returns once it
    // has been handled; the text is valid only during the call. The main
    // frame overrides this with its synchronous hand-over.
    virtual void SendBuildProgress(const wxString& strText);

private:
    void WriteFileList(ZipWriter* pZip);
    void WriteFileListFolder(std::string& strList, const wxString& strFolder, const wxString& strName);
    void AddSiteFolders(ZipWriter* pZip, const wxString& strFolder, const wxString& strName);
    bool AddSiteFiles(ZipWriter* pZip, const wxString& strFolder, const wxString& strName);
    void RewriteProgramResources();
    bool IsPackedFile(const wxString& strFolder, const wxString& strName) const;

    CPhpProject* m_pBuildProject;
    wxString m_strBuildIdeFolder;
    ProgressSink m_progressSink;
};

// Writes one string-table entry of the program in an update cycle of its
// own; false when the program cannot be opened for update.
bool SetProgramString(const wxString& strProgram, unsigned id, const wxString& strText);
