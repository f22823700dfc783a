#include <gtest/gtest.h>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "shell/LumbrexApp.h"

namespace {

TEST(LoadWindowIcons, TakesTheProjectsIconFileAtBothSizes)
{
    // Without these handlers, wxImage can neither write nor read ICO and PNG files.
    wxInitAllImageHandlers();
    // Creating a uniquely named temporary file, removing it and making a folder under that name
    // gives a folder of the test's own.
    const wxString folder = wxFileName::CreateTempFileName("lumbrex-icon");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    wxImage picture(48, 48);
    picture.SetRGB(wxRect(0, 0, 48, 48), 200, 40, 40);
    const wxString icoFile = folder + "/shop.ico";
    const wxString pngFile = folder + "/shop.png";
    ASSERT_TRUE(picture.SaveFile(icoFile, wxBITMAP_TYPE_ICO));
    ASSERT_TRUE(picture.SaveFile(pngFile, wxBITMAP_TYPE_PNG));

    // In these tests the application object is the CLumbrexTestApp that g_testAppInitializer
    // creates, whose OnInit does nothing.
    CLumbrexApp& app = wxGetApp();
    for (const wxString& file : {icoFile, pngFile}) {
        // Icons are reset before each pass so that icons left from the previous file cannot
        // satisfy the checks.
        app.m_hSmallIcon = app.m_hBigIcon = wxIcon();
        app.m_strIconFile = file;
        app.LoadWindowIcons();
        ASSERT_TRUE(app.m_hSmallIcon.IsOk()) << file;
        ASSERT_TRUE(app.m_hBigIcon.IsOk()) << file;
        EXPECT_EQ(app.m_hSmallIcon.GetSize(), wxSize(16, 16)) << file;
        EXPECT_EQ(app.m_hBigIcon.GetSize(), wxSize(32, 32)) << file;
    }

    // A file that is missing or no picture leaves the window with the
    // program's icon, without a message.
    wxFile(folder + "/bad.ico", wxFile::write).Write("not an icon");
    // A missing file and one whose bytes are text both have to leave the icons unset.
    for (const wxString& file : {folder + "/missing.ico", folder + "/bad.ico"}) {
        app.m_hSmallIcon = app.m_hBigIcon = wxIcon();
        app.m_strIconFile = file;
        app.LoadWindowIcons();
        EXPECT_FALSE(app.m_hSmallIcon.IsOk()) << file;
        EXPECT_FALSE(app.m_hBigIcon.IsOk()) << file;
    }
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
