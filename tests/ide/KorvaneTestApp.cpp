/*
 * Registers CKorvaneTestApp as the wx application and, in OnInit, turns wx assertions into test
 * failures and sends logs to stderr. The program path follows the test's IDE folder when one is
 * set.
 */
#include "KorvaneTestApp.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace {

wxAppConsole* CreateTestApp()
{
    return new CKorvaneTestApp;
}

wxAppInitializer g_testAppInitializer(CreateTestApp);

} // namespace

bool CKorvaneTestApp::OnInit()
{
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
            ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion " << cond << " in " << func << ": " << msg;
        });
    // Logged errors go to the test output, never into a message box.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return true;
}

wxString CKorvaneTestApp::GetProgramPath() const
{
    if (m_strTestIdeFolder.empty())
        return CKorvaneApp::GetProgramPath();
    // For example, "<tmp>/ide/" gives "<tmp>/ide/korvane".
    return m_strTestIdeFolder + "korvane";
}

CKorvaneTestApp& TestApp()
{
    return static_cast<CKorvaneTestApp&>(wxGetApp());
}
