/*
 * Builds, for each project window test, a main frame over a document manager and a project rooted
 * in a temporary site folder, with its layout profile kept in the test's own folder. SetUp
 * publishes the project, manager and invisible property template on the test application before
 * the frame is created; TearDown closes documents, destroys the frame, clears those pointers and
 * only then deletes the objects and restores the previous configuration.
 */
#include "ProjectWindowsFixture.h"

#include "KorvaneTestApp.h"
#include "ide/MainFrame.h"
#include "ide/SetupDoc.h"
#include "ide/SetupView.h"
#include "project/PhpProject.h"

#include <wx/aui/tabmdi.h>
#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

void ProjectWindowsTest::SetUp()
{
    // Logged errors go to the test output, never into a message box.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // Checking for the ICO handler first keeps later tests from adding every image handler again.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxInitAllImageHandlers();
    // The main frame reads and writes its layout in a profile of the test's
    // own.
    m_pOldConfig = wxConfigBase::Set(new wxFileConfig(
        "Korvane", "Tarnwell Applications", m_temp / "profile.ini", wxString(), wxCONFIG_USE_LOCAL_FILE));
    m_strSite = m_temp / "site";
    wxFileName::Mkdir(m_strSite, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    m_pProject = new CPhpProject;
    m_pProject->m_strFolder = m_strSite;
    m_pProject->m_strTitle = "Demo site";
    TestApp().m_pProject = m_pProject;

    m_pDocManager = new wxDocManager;
    TestApp().m_pDocManager = m_pDocManager;
    TestApp().m_pSetupTemplate =
        new wxDocTemplate(m_pDocManager, "Project property", wxString(), wxString(), wxString(), "Setup",
                          "Setup", CLASSINFO(CSetupDoc), CLASSINFO(CSetupView), wxTEMPLATE_INVISIBLE);
    m_pFrame = new CMainFrame(m_pDocManager);
    ASSERT_TRUE(m_pFrame->Create());
    TestApp().SetTopWindow(m_pFrame);
    m_pFrame->Show();
    Pump();
}

void ProjectWindowsTest::TearDown()
{
    // Documents close first, forced, and the loop runs so their views are gone before the frame
    // they live in is destroyed.
    m_pDocManager->CloseDocuments(true);
    Pump();
    m_pFrame->Destroy();
    Pump();
    // The application's pointers are cleared before each object is deleted, so nothing holds a
    // dangling one between tests.
    TestApp().SetTopWindow(nullptr);
    TestApp().m_pSetupTemplate = nullptr;
    TestApp().m_pDocManager = nullptr;
    delete m_pDocManager;
    TestApp().m_pProject = nullptr;
    delete m_pProject;
    delete wxConfigBase::Set(m_pOldConfig);
}

void ProjectWindowsTest::MakeFile(const wxString& relativePath, const char* content)
{
    // The site path has no trailing separator, so one "/" joins it to the relative path.
    const wxString path = m_strSite + "/" + relativePath;
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFFile(path, "w").Write(wxString(content));
}

void ProjectWindowsTest::MakeFolder(const wxString& relativePath)
{
    wxFileName::Mkdir(m_strSite + "/" + relativePath, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

wxDocument* ProjectWindowsTest::OpenPropertyDocument()
{
    wxDocument* doc = TestApp().m_pSetupTemplate->CreateDocument(wxString(), wxDOC_NEW);
    Pump();
    return doc;
}

void ProjectWindowsTest::Pump()
{
    // Several rounds let work queued while handling one round run in the next.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}
