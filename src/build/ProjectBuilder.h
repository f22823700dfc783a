// The build: turns the current project into an output folder.
//
// CProjectBuilder holds the build fields and operations of korvane's main
// frame, which takes it as a base (as it takes CSwitchObject); the build
// itself stays free of GUI code so that it runs in tests without a frame.
// BuildProgram runs on the build worker thread. It reads the project and
// the IDE folder given to it and reaches the user through two seams only:
// SendBuildProgress (the progress texts for the main frame) and the
// platform message box.
//
// Output folder <destination>/<title>:
//   <title>             copy of the IDE's Lumbrex, resources rewritten
//   Resource/Halvex     copy of the IDE's web server program
//   Resource/Velloc.dll the site archive with FileList.xml and CRC trailer
//   Resource/Data/      the excluded files, as plain copies
//   Resource/bin/       copy of the IDE's PHP runtime
//   Resource/BuildOutput.txt  marks the folder as a build's output
//
// How the output is put in place, locked and cleaned up after: see
// COutputPlacement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

#include "build/BuildRefusal.h"
#include "build/OutputPlacement.h"

class CPhpProject;
class CDlgBuilding;
struct ZipWriter;
struct SiteFolder;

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
    // in a message box by then; nothing is thrown (running out of memory, or
    // anything else thrown, is a failed build with a message).
    bool BuildProgram();

    // Packs the site folder into the archive; false with m_strBuildError set
    // when the archive cannot be created or a file cannot be added.
    bool PackSite(const wxString& strSiteFolder, const wxString& strArchivePath);

    // Copies the excluded files into Resource/Data, replacing what is there,
    // and makes there every folder without a packed file. False with
    // m_strBuildError at the first file that cannot be copied (a listed file
    // missing from the site is passed over) or folder that cannot be made.
    bool CopyExcludedFiles();
    // Copies the IDE's Resource/bin tree into Resource/bin, never replacing.
    // False with m_strBuildError when any of it could not be copied.
    bool CopyPhpRuntime();

    // <destination>/<title>, separators folded.
    wxString GetOutputFolder() const;
    // Beside the output folder: "<destination>/.<title><suffix>" for the
    // suffixes of COutputPlacement.
    wxString GetWorkPath(const char* suffix) const;
    // Refused unless the output folder may be deleted and rewritten, with
    // the text that explains why.
    CBuildRefusal CheckOutputFolder() const;
    // Refused unless the destination folder is a full path.
    CBuildRefusal CheckDestinationFolder() const;
    // Refused unless the site folder is a folder that can be read.
    CBuildRefusal CheckSiteFolder() const;
    // Refused unless every value that the output program's resources carry
    // fits there (string-table entries, the version block) and the icon file
    // and splash image, when named, are not named pipes, devices or folders;
    // the text says which value or file stands in the way, and why.
    CBuildRefusal CheckResourceValues() const;
    // Every refusal above, in the order the build checks them: all that can
    // refuse a build before anything is written.
    CBuildRefusal CheckBeforeWriting() const;

    // The caption of the build's own message boxes (the IDE's name).
    void SetMessageCaption(const wxString& strCaption) { m_strMessageCaption = strCaption; }

    // Build fields of the main frame.
    std::string m_strArchivePassword;           // ANSI; new for every build
    std::uint16_t m_wVersion[4] = {0, 0, 0, 0}; // set by the Build command
    CDlgBuilding* m_pDlgBuilding = nullptr;     // the dialog while it is up
    wxString m_strOutputProgram;                // the last build's output program
    // The last build put its new output in place but failed to delete all
    // of the old one: a failed build whose output is in place all the same.
    bool m_bOldOutputKept = false;
    // The last build's failure while it wrote its output, as it is shown.
    wxString m_strBuildError;

protected:
    // WM_BUILD_PROGRESS: hands the text, valid only during the call, to the
    // UI side. The main frame overrides this: it queues the worker's texts
    // for its build dialog, which shows them in batches.
    virtual void SendBuildProgress(const wxString& strText);

    // Called after each step that changes the disk, named for a reader; a
    // test ends the process here to see what a killed build leaves.
    virtual void OnBuildStep(const char* /*step*/) {}
    // Swaps the staging folder with the old output; an errno value on
    // failure (see platform::ExchangePaths).
    virtual int ExchangeFolders(const wxString& strFirst, const wxString& strSecond);

private:
    // Each adding step returns the writer's code (0 when the entry was
    // accepted).
    int WriteFileList(ZipWriter* pZip, const SiteFolder& site);
    void WriteFileListFolder(std::string& strList, const SiteFolder& folder);
    int AddSiteFolders(ZipWriter* pZip, const SiteFolder& folder);
    bool AddSiteFiles(ZipWriter* pZip, const SiteFolder& folder);
    bool BuildProgramSteps();
    bool RewriteProgramResources(const wxString& strProgram);
    bool WriteBuildFolder(const wxString& strFolder);
    // The placement of this project's output, stepping and swapping through
    // this builder's hooks.
    COutputPlacement MakePlacement();
    CBuildRefusal CheckTitle() const;
    // The folder the copies write: the staging folder during a build, else
    // the output folder.
    wxString GetWriteFolder() const;
    // Shows a failure's text, formed where the failure happened.
    void ShowBuildMessage(const wxString& strText);
    // A path below the folder this build writes, as the user knows it: the
    // staging folder by its name rather than the path of its open folder.
    wxString ShownPath(const wxString& strPath) const;
    bool IsPackedFile(const wxString& strFolder, const wxString& strName) const;
    // Makes in strTarget (below Resource/Data) each folder of the walked site
    // folder that holds no packed file at any depth; false with
    // m_strBuildError when one cannot be made.
    bool MakeDataFolders(const SiteFolder& folder, const wxString& strTarget, bool& bHoldsPackedFile);
    // Walks the site folder strFolder into site.
    void ReadSite(SiteFolder& site, const wxString& strFolder) const;

    CPhpProject* m_pBuildProject;
    wxString m_strBuildIdeFolder;
    // The folder this build writes: the staging folder while a build runs,
    // through its open folder, and the same folder by its name.
    wxString m_strWriteFolder;
    wxString m_strShownWriteFolder;
    // The archive's CRC-32 as the writer computed it while writing, for the
    // trailer; set when packing succeeded.
    std::uint32_t m_nArchiveCrc = 0;
    // The site as the last packing walked it, until the folders of
    // Resource/Data are made from it.
    std::shared_ptr<SiteFolder> m_pPackedSite;
    ProgressSink m_progressSink;
    wxString m_strMessageCaption;
};

// Writes one string-table entry of the program in an update cycle of its
// own; false when the program cannot be opened for update or the entry
// cannot be written or committed. The failure to open or commit is
// described in pFailure when given (naming the program strNamed when that
// is given), else a failed commit shows its own message box.
bool SetProgramString(const wxString& strProgram, unsigned id, const wxString& strText,
                      wxString* pFailure = nullptr, const wxString& strNamed = wxString());
