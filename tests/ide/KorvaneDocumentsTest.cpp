// Documents opened in the real korvane, as a user opens them: Ctrl+O and
// GTK's file chooser, or a row of the Files pane, on a display with a
// window manager; what is typed next lands in the new document.
#include <gtest/gtest.h>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "KorvaneOnDisplay.h"

namespace {

class KorvaneDocumentsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_korvane.IsReady());
        m_strSite = m_korvane.m_folder / "work/site";
        ASSERT_TRUE(wxFileName::Mkdir(m_strSite, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        wxFile(m_strSite + "/notes.txt", wxFile::write).Write("first\n");
        wxFile(m_strSite + "/other.txt", wxFile::write).Write("second\n");
        wxFile(m_strSite + "/data.bin", wxFile::write).Write(wxString("a\0b", 3));
        ASSERT_TRUE(wxImage(8, 8).SaveFile(m_strSite + "/logo.bmp", wxBITMAP_TYPE_BMP));
        const wxString project = m_korvane.m_folder / "work/shop.phf";
        wxFile(project, wxFile::write)
            .Write("<?xml version=\"1.0\" ?>\r\n<Root>\r\n<Title>Shop</Title>\r\n"
                   "<Folder>site</Folder>\r\n</Root>\r\n");
        m_korvane.SetProjectFile(project);
    }

    // Ctrl+O, then the file's path typed into the chooser.
    void OpenByCtrlO(const wxString& path)
    {
        m_korvane.Key(m_korvane.m_mainWindow, "ctrl+o");
        const unsigned long chooser = m_korvane.WaitForWindow("Open");
        ASSERT_NE(chooser, 0u);
        m_korvane.Key(chooser, "ctrl+l");
        m_korvane.Type(chooser, path.ToStdString());
        m_korvane.Key(chooser, "Return");
    }

    // The main window's title names the active document, and no chooser is
    // left.
    bool Shows(const wxString& name)
    {
        return m_korvane.WaitForWindow(("Korvane - " + name).ToStdString()) != 0 &&
               privatedisplay::WaitUntil([&] { return m_korvane.WaitForWindow("Open", 0) == 0; }, 5000);
    }

    // Types into whatever korvane's window has focused, then saves with
    // Ctrl+S; true when the text reached the file.
    bool TypedTextReaches(const wxString& path, const std::string& text)
    {
        m_korvane.Type(m_korvane.m_mainWindow, text);
        m_korvane.Key(m_korvane.m_mainWindow, "ctrl+s");
        return privatedisplay::WaitUntil([&] { return ReadAll(path).StartsWith(text); }, 5000);
    }

    KorvaneOnDisplay m_korvane;
    wxString m_strSite;
};

// The keyboard goes to the document that has just opened, whether the
// chooser of Ctrl+O or the Files pane opened it; no tab that opens makes
// GTK or GLib complain.
TEST_F(KorvaneDocumentsTest, ANewDocumentTakesTheKeyboardAndOpensWithoutComplaints)
{
    ASSERT_TRUE(m_korvane.Start());

    OpenByCtrlO(m_strSite + "/notes.txt");
    ASSERT_TRUE(Shows("notes.txt"));
    EXPECT_TRUE(TypedTextReaches(m_strSite + "/notes.txt", "typed ")) << ReadAll(m_strSite + "/notes.txt");

    // F6 goes to the Folder pane, then to the Files pane, which lists the
    // site's files by name; Return opens the row, as a double-click does.
    m_korvane.Key(m_korvane.m_mainWindow, "F6");
    m_korvane.Key(m_korvane.m_mainWindow, "F6");
    m_korvane.Key(m_korvane.m_mainWindow, "End");
    m_korvane.Key(m_korvane.m_mainWindow, "Return");
    ASSERT_TRUE(Shows("other.txt"));
    EXPECT_TRUE(TypedTextReaches(m_strSite + "/other.txt", "more ")) << ReadAll(m_strSite + "/other.txt");

    OpenByCtrlO(m_strSite + "/data.bin");
    EXPECT_TRUE(Shows("data.bin"));
    OpenByCtrlO(m_strSite + "/logo.bmp");
    EXPECT_TRUE(Shows("logo.bmp"));

    m_korvane.CloseMainWindow();
    EXPECT_TRUE(m_korvane.EndsNormally());
    const std::string complaints = m_korvane.StandardError();
    for (const char* about : {"-CRITICAL", "-WARNING"})
        EXPECT_EQ(complaints.find(about), std::string::npos) << complaints;
}

} // namespace
