// What a user waits for in korvane's panes and editor, measured in korvane's
// own windows (run it under Xvfb):
//
//  - bulk exclusion: a folder of N files shown in the Project Files pane,
//    every row selected, "Excluded from build"; every row selected again,
//    now that all are excluded; then every row of the excluded-files view
//    selected and "Don't excluded from build";
//  - typing in a large file: one character typed into a text document of
//    the given size, with the modified state and caption that follow it;
//  - the Build command on a project file: from the command until the new
//    output is in place, until the success message is up (every line in
//    the dialog's list by then) and until the dialog has closed;
//  - the start-page box of the property form on a site with N files in its
//    top folder: the form made and shown as at start-up, then the first
//    opening of the box's list.
//
//   ide_bench [--files N]... [--megabytes M]... [--build project.phf]...
//             [--top-files N]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/odcombo.h>

#include "common/TempFolder.h"
#include "ide/CommandIds.h"
#include "ide/DlgBuilding.h"
#include "ide/FileListView.h"
#include "ide/KorvaneApp.h"
#include "ide/MainFrame.h"
#include "ide/ProjectList.h"
#include "ide/ScintillaWnd.h"
#include "ide/SetupDoc.h"
#include "ide/SetupView.h"
#include "ide/TxtEditDoc.h"
#include "ide/TxtEditView.h"
#include "platform/Dialogs.h"
#include "platform/FileManager.h"
#include "project/PhpProject.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// korvane's application object without its start-up: each measurement sets
// up what it needs.
class CBenchApp : public CKorvaneApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

wxAppConsole* CreateBenchApp()
{
    return new CBenchApp;
}

wxAppInitializer g_benchAppInitializer(CreateBenchApp);

// CPU time of the calling thread, user and system.
double ThreadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

void SelectAll(wxListCtrl* list)
{
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// korvane's main frame and property document on a project, as start-up
// leaves them, with a profile of its own; all of it goes with the object.
class BenchIde
{
public:
    BenchIde(CPhpProject* project, const wxString& profile, CMainFrame* (*makeFrame)(wxDocManager*))
        : m_project(project)
    {
        m_oldConfig = wxConfigBase::Set(new wxFileConfig("Korvane", "Tarnwell Applications", profile,
                                                         wxString(), wxCONFIG_USE_LOCAL_FILE));
        theApp.m_pProject = project;
        m_manager = new wxDocManager;
        theApp.m_pDocManager = m_manager;
        theApp.m_pSetupTemplate =
            new wxDocTemplate(m_manager, "Project property", wxString(), wxString(), wxString(), "Setup",
                              "Setup", CLASSINFO(CSetupDoc), CLASSINFO(CSetupView), wxTEMPLATE_INVISIBLE);
        m_frame = makeFrame(m_manager);
        m_frame->Create();
        theApp.SetTopWindow(m_frame);
        m_frame->Show();
        Pump();
    }
    ~BenchIde()
    {
        m_manager->CloseDocuments(true);
        Pump();
        m_frame->Destroy();
        Pump();
        theApp.SetTopWindow(nullptr);
        theApp.m_pSetupTemplate = nullptr;
        theApp.m_pDocManager = nullptr;
        delete m_manager;
        theApp.m_pProject = nullptr;
        delete m_project;
        delete wxConfigBase::Set(m_oldConfig);
    }
    BenchIde(const BenchIde&) = delete;
    BenchIde& operator=(const BenchIde&) = delete;

    // The property document, made as start-up makes it.
    wxDocument* OpenProperty()
    {
        wxDocument* doc = theApp.OpenProjectProperty();
        Pump();
        return doc;
    }
    CMainFrame* Frame() const { return m_frame; }

private:
    CPhpProject* m_project;
    wxConfigBase* m_oldConfig = nullptr;
    wxDocManager* m_manager = nullptr;
    CMainFrame* m_frame = nullptr;
};

CMainFrame* MakeMainFrame(wxDocManager* manager)
{
    return new CMainFrame(manager);
}

// A project on a site folder of N pages, all in its top folder.
CPhpProject* MakeFlatSite(const korvtest::TempFolder& temp, int files)
{
    const wxString site = temp / "site";
    wxFileName::Mkdir(site, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (int i = 0; i < files; ++i)
        wxFFile(wxString::Format("%s/page%05d.php", site, i), "w").Write(wxString("x"));
    auto* project = new CPhpProject;
    project->m_strFolder = site;
    project->m_strTitle = "Bench";
    return project;
}

// Excludes every file of an N-file folder through the pane, then includes
// them all back through the excluded-files view.
void BenchExclusion(int files)
{
    korvtest::TempFolder temp;
    CPhpProject* project = MakeFlatSite(temp, files);
    const wxString site = project->m_strFolder;
    BenchIde ide(project, temp / "profile.ini", MakeMainFrame);
    wxDocument* doc = ide.OpenProperty();
    CFileListView* view = nullptr;
    for (wxView* v : doc->GetViewsVector())
        if (auto* found = dynamic_cast<CFileListView*>(v))
            view = found;

    CProjectList* list = ide.Frame()->m_wndProjectList;
    list->ShowFolder(site);
    SelectAll(list);
    Clock::time_point start = Clock::now();
    list->SetSelectionExcluded(true);
    const double exclude = MsSince(start);
    const long viewRows = view->m_pList->GetItemCount();

    // Selecting every excluded row again, as a select-all does, row by row.
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    start = Clock::now();
    SelectAll(list);
    const double reselect = MsSince(start);

    SelectAll(view->m_pList);
    wxCommandEvent include(wxEVT_MENU, ide::ID_DONT_EXCLUDED_VIEW);
    start = Clock::now();
    view->OnIncludeInBuild(include);
    const double includeBack = MsSince(start);

    std::printf("exclusion  %6d files  exclude %9.1f ms (%ld rows in the view)  select all again %9.1f ms  "
                "include back %9.1f ms (%d rows left)\n",
                files, exclude, viewRows, reselect, includeBack, view->m_pList->GetItemCount());
}

// The main frame that notes when the build has put its output in place: a
// first build renames it there, a rebuild swaps it with the old output.
class CTimedMainFrame : public CMainFrame
{
public:
    using CMainFrame::CMainFrame;
    Clock::time_point m_placed{};

protected:
    void OnBuildStep(const char* step) override
    {
        if (m_placed == Clock::time_point{} &&
            (std::string(step) == "placed" || std::string(step) == "exchanged"))
            m_placed = Clock::now();
    }
};

CMainFrame* MakeTimedMainFrame(wxDocManager* manager)
{
    return new CTimedMainFrame(manager);
}

// The Build command on a project file, three times (the first also warms
// the page cache when no other benchmark has): click to output in place,
// to the success message and to the dialog closed, and the lines the
// dialog's list held at the success message.
void BenchBuild(const wxString& projectFile)
{
    auto* project = new CPhpProject;
    if (!project->LoadProjectFile(projectFile)) {
        std::printf("build: cannot read %s\n", static_cast<const char*>(projectFile.utf8_str()));
        delete project;
        return;
    }
    korvtest::TempFolder temp;
    theApp.m_strIdeFolder = KORV_IDE_DIR "/";
    BenchIde ide(project, temp / "profile.ini", MakeTimedMainFrame);
    ide.OpenProperty();
    auto* frame = static_cast<CTimedMainFrame*>(ide.Frame());
    const platform::FileManagerHandler oldFileManager =
        platform::SetFileManagerHandler([](const wxString&) { return true; });

    for (int run = 1; run <= 3; ++run) {
        Clock::time_point box{};
        size_t lines = 0;
        bool success = false;
        const platform::MessageBoxHandler oldBox =
            platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
                if (wxIsMainThread() && frame->m_pDlgBuilding) {
                    box = Clock::now();
                    lines = frame->m_pDlgBuilding->m_pFileList->GetCount();
                    success = true;
                } else {
                    std::printf("build: %s\n", static_cast<const char*>(text.utf8_str()));
                }
                return wxOK;
            });
        frame->m_placed = {};
        wxCommandEvent click(wxEVT_MENU, ide::ID_BUILD_PROJECT);
        const double uiCpuBefore = ThreadCpuMs();
        const Clock::time_point start = Clock::now();
        frame->GetEventHandler()->ProcessEvent(click);
        const double closed = MsSince(start);
        const double uiCpu = ThreadCpuMs() - uiCpuBefore;
        platform::SetMessageBoxHandler(oldBox);
        if (!success || frame->m_placed == Clock::time_point{}) {
            std::printf("build: run %d failed\n", run);
            break;
        }
        const auto ms = [&](Clock::time_point at) {
            return std::chrono::duration<double, std::milli>(at - start).count();
        };
        std::printf(
            "build      run %d  output in place %9.1f ms  success message %9.1f ms (%zu lines in the list)  "
            "dialog closed %9.1f ms  UI thread's CPU %7.1f ms\n",
            run, ms(frame->m_placed), ms(box), lines, closed, uiCpu);
        Pump();
    }
    platform::SetFileManagerHandler(oldFileManager);
}

// The property form on a site of N files in its top folder: made and shown
// as start-up makes it, then its start-page box opened for the first time
// and closed again.
void BenchStartPage(int files)
{
    korvtest::TempFolder temp;
    CPhpProject* project = MakeFlatSite(temp, files);
    project->m_strDefault = "page00000.php";
    BenchIde ide(project, temp / "profile.ini", MakeMainFrame);

    Clock::time_point start = Clock::now();
    wxDocument* doc = ide.OpenProperty();
    const double startUp = MsSince(start);
    CSetupView* form = nullptr;
    for (wxView* v : doc->GetViewsVector())
        if (auto* found = dynamic_cast<CSetupView*>(v))
            form = found;

    auto* box = form->m_comboStartPage;
    bool opened = false;
    box->Bind(wxEVT_COMBOBOX_DROPDOWN, [&](wxCommandEvent& event) {
        opened = true;
        event.Skip();
    });
    start = Clock::now();
    box->Popup();
    while (!opened && MsSince(start) < 120000)
        Pump();
    Pump();
    const double firstOpening = MsSince(start);
    box->Dismiss();
    Pump();
    std::printf("start page %6d files  start-up %9.1f ms (%u pages in the box)  first opening %9.1f ms\n",
                files, startUp, box->GetCount(), firstOpening);
}

// Types characters into a text document of the given size, as the keyboard
// does; the median time of one keystroke, and of the modified state alone.
void BenchTyping(int megabytes)
{
    korvtest::TempFolder temp;
    const wxString path = temp / "big.php";
    {
        const std::string line = "<?php echo 'a line of a large page'; ?>\n";
        std::string text;
        text.reserve(static_cast<size_t>(megabytes) * 1024 * 1024 + line.size());
        while (text.size() < static_cast<size_t>(megabytes) * 1024 * 1024)
            text += line;
        wxFFile(path, "wb").Write(text.data(), text.size());
    }
    auto* manager = new wxDocManager;
    new wxDocTemplate(manager, "Text", "*.*", "", "", "Text", "Text", CLASSINFO(CTxtEditDoc),
                      CLASSINFO(CTxtEditView));
    using ParentFrame = wxDocParentFrameAny<wxAuiMDIParentFrame>;
    auto* main = new ParentFrame(manager, nullptr, wxID_ANY, "korvane", wxDefaultPosition, wxSize(700, 500));
    theApp.SetTopWindow(main);
    main->Show();
    auto* doc = wxDynamicCast(manager->CreateDocument(path, wxDOC_SILENT), CTxtEditDoc);
    auto* editor = wxDynamicCast(doc->GetFirstView(), CTxtEditView)->m_pEditor.get();
    Pump();

    std::vector<double> keystrokes, states;
    for (int i = 0; i < 21; ++i) {
        editor->GotoPos(static_cast<int>(editor->GetLength() / 2));
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = event.m_uniChar = 'x';
        event.SetEventObject(editor);
        Clock::time_point start = Clock::now();
        editor->GetEventHandler()->ProcessEvent(event);
        keystrokes.push_back(MsSince(start));
        start = Clock::now();
        const bool modified = doc->IsModified();
        states.push_back(MsSince(start));
        if (!modified)
            std::printf("typing: the document does not count as modified\n");
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::sort(states.begin(), states.end());
    std::printf("typing     %6d MB     keystroke %9.2f ms (median of %zu)  modified state %9.3f ms\n",
                megabytes, keystrokes[keystrokes.size() / 2], keystrokes.size(), states[states.size() / 2]);

    // The typed text is not kept.
    platform::SetMessageBoxHandler([](const wxString&, const wxString&, long) { return wxNO; });
    manager->CloseDocuments(true);
    main->Destroy();
    Pump();
    theApp.SetTopWindow(nullptr);
    delete manager;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> files, megabytes, topFiles;
    std::vector<wxString> builds;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--files")
            files.push_back(std::max(1, std::atoi(argv[i + 1])));
        else if (arg == "--megabytes")
            megabytes.push_back(std::max(1, std::atoi(argv[i + 1])));
        else if (arg == "--top-files")
            topFiles.push_back(std::max(1, std::atoi(argv[i + 1])));
        else if (arg == "--build")
            builds.push_back(wxString::FromUTF8(argv[i + 1]));
    }
    if (files.empty() && megabytes.empty() && topFiles.empty() && builds.empty()) {
        files = {1000, 5000};
        megabytes = {50};
    }
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
        return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    for (int n : files)
        BenchExclusion(n);
    for (int mb : megabytes)
        BenchTyping(mb);
    for (const wxString& project : builds)
        BenchBuild(project);
    for (int n : topFiles)
        BenchStartPage(n);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
