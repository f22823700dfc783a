// What the project pane and property document tests share: a site folder of
// their own, a current project on the test application, korvane's main frame
// with its panes, and the property document template.
#pragma once

#include "common/TempFolder.h"

using korvtest::TempFolder;

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <wx/string.h>

class CPhpProject;
class CMainFrame;
class wxConfigBase;
class wxDocManager;
class wxDocument;

class ProjectWindowsTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the site folder (folders made as needed).
    void MakeFile(const wxString& relativePath, const char* content = "x");
    // Makes an (empty) folder below the site folder.
    void MakeFolder(const wxString& relativePath);

    // Opens the property document as korvane does; null when it fails.
    wxDocument* OpenPropertyDocument();
    // Lets the event loop run its pending work.
    static void Pump();

    TempFolder m_temp;
    wxString m_strSite; // no trailing separator
    CPhpProject* m_pProject = nullptr;
    CMainFrame* m_pFrame = nullptr;
    wxDocManager* m_pDocManager = nullptr;
    wxConfigBase* m_pOldConfig = nullptr;
};
