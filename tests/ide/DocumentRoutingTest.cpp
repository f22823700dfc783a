// The application's document routing with the IDE up: each file goes to the
// template of its kind, an open file is brought forward, and the project
// property document is opened once; the recent projects.
#include <gtest/gtest.h>

#include <wx/docview.h>
#include <wx/image.h>

#include "DialogDriver.h"
#include "IdeSession.h"
#include "KorvaneTestApp.h"
#include "common/ResourceFixture.h"
#include "ide/ChildFrame.h"
#include "ide/CommandIds.h"
#include "ide/FileExtInfoList.h"
#include "ide/HexDocument.h"
#include "ide/ImageDocument.h"
#include "ide/ImageView.h"
#include "ide/MainFrame.h"
#include "ide/ScintillaWnd.h"
#include "ide/TxtEditDoc.h"
#include "ide/TxtEditView.h"
#include "ide/core/FileKindRules.h"
#include "platform/Text.h"
#include "project/PhpProject.h"
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filehistory.h>
#include <wx/filename.h>

namespace {

using korvtest::WriteBytes;

TEST(DocumentRouting, FilesGoToTheTemplateOfTheirKind)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    korvtest::TempFolder temp;
    WriteBytes(temp / "music.mid", {'M', 'T', 'h', 'd'});
    WriteBytes(temp / "data.mdb", {'a'});
    WriteBytes(temp / "blob", {'a', 0, 'b'});
    WriteBytes(temp / "INDEX.PHP", {'<', '?', 'p', 'h', 'p', '\n'});
    WriteBytes(temp / "README", {'h', 'i', '\n'});
    wxImage picture(8, 8);
    picture.SaveFile(wxString(temp / "logo.JPG"), wxBITMAP_TYPE_JPEG);

    EXPECT_EQ(app.ClassifyFile(temp / "logo.JPG"), kFileImage);
    EXPECT_EQ(app.ClassifyFile(temp / "blob"), kFileOther);

    const struct
    {
        const char* name;
        wxDocTemplate* expected;
    } cases[] = {
        {"INDEX.PHP", app.m_pTextTemplate}, {"README", app.m_pTextTemplate},
        {"music.mid", app.m_pHexTemplate},  {"data.mdb", app.m_pHexTemplate},
        {"blob", app.m_pHexTemplate},       {"missing.bin", app.m_pHexTemplate},
        {"logo.JPG", app.m_pImageTemplate},
    };
    for (const auto& c : cases) {
        wxDocument* doc = app.OpenDocumentFile(temp / c.name);
        ASSERT_NE(doc, nullptr) << c.name;
        EXPECT_EQ(doc->GetDocumentTemplate(), c.expected) << c.name;
        // Asked again, the open document comes forward.
        EXPECT_EQ(app.OpenDocumentFile(temp / c.name), doc) << c.name;
    }
    // Document frames carry their file type's icon once the desktop knows it.
    wxDocument* logo = app.OpenDocumentFile(temp / "logo.JPG");
    auto* frame = dynamic_cast<CChildFrame*>(logo->GetFirstView()->GetFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(app.m_pFileExtInfoList, nullptr);
    if (CFileExtInfo* entry = app.m_pFileExtInfoList->LookupExtensionIcon(temp / "logo.JPG")) {
        EXPECT_TRUE(frame->GetFrameIcon().IsSameAs(entry->m_hIcon));
        wxAuiMDIClientWindow* tabs = session.Frame()->GetClientWindow();
        const int page = tabs->GetPageIndex(frame);
        ASSERT_NE(page, wxNOT_FOUND);
        EXPECT_TRUE(tabs->GetPageBitmap(page).IsOk());
    }

    // The project property document, opened at start-up, is one document
    // however often it is asked for, and comes forward when asked.
    wxDocument* setup = app.OpenProjectProperty();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->GetDocumentTemplate(), app.m_pSetupTemplate);
    EXPECT_EQ(app.OpenProjectProperty(), setup);
    EXPECT_EQ(app.FindSetupDocument(), setup);
    EXPECT_EQ(session.Frame()->GetActiveChild(), setup->GetFirstView()->GetFrame());
    session.Exit();
}

// What the program writes to its standard error while it lives: GTK and
// GLib tell their complaints there.
class StandardErrorCapture
{
public:
    StandardErrorCapture() : m_saved(dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int fd = open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StandardErrorCapture() { Stop(); }
    // Restores standard error and gives what was written meanwhile.
    std::string Stop()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        const std::vector<std::uint8_t> bytes = korvtest::ReadBytes(m_file);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    korvtest::TempFolder m_folder;
    std::string m_file = m_folder / "stderr.txt";
    int m_saved;
};

// Each kind of document opens its tab in the shown main frame without a
// warning or critical message from GTK or GLib, the project property
// document included when it opens again after being closed.
TEST(DocumentRouting, DocumentsOfEveryKindOpenWithoutGtkComplaints)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    ASSERT_TRUE(PumpUntil([&] { return session.Frame()->IsShownOnScreen(); }));
    korvtest::TempFolder temp;
    WriteBytes(temp / "page.php", {'<', '?', 'p', 'h', 'p', '\n'});
    WriteBytes(temp / "blob.bin", {'a', 0, 'b'});
    wxImage picture(8, 8);
    ASSERT_TRUE(picture.SaveFile(wxString(temp / "logo.jpg"), wxBITMAP_TYPE_JPEG));

    StandardErrorCapture capture;
    const wxDocTemplate* expected[] = {app.m_pTextTemplate, app.m_pHexTemplate, app.m_pImageTemplate};
    const char* names[] = {"page.php", "blob.bin", "logo.jpg"};
    for (size_t i = 0; i < 3; ++i) {
        wxDocument* doc = app.OpenDocumentFile(temp / names[i]);
        ASSERT_NE(doc, nullptr) << names[i];
        EXPECT_EQ(doc->GetDocumentTemplate(), expected[i]) << names[i];
        PumpUntil([] { return false; }, 200);
    }
    wxDocument* setup = app.FindSetupDocument();
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(app.m_pDocManager->CloseDocument(setup));
    PumpUntil([&] { return app.FindSetupDocument() == nullptr; });
    ASSERT_NE(app.OpenProjectProperty(), nullptr);
    PumpUntil([] { return false; }, 200);

    const std::string complaints = capture.Stop();
    for (const char* about : {"-CRITICAL", "-WARNING"})
        EXPECT_EQ(complaints.find(about), std::string::npos) << complaints;
    session.Exit();
}

// A file that exists is one document whatever path reaches it: a second
// document would save over the first one's edits.
TEST(DocumentRouting, OneFileIsOneDocumentWhateverThePathThatReachesIt)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    korvtest::TempFolder temp;
    ASSERT_TRUE(wxFileName::Mkdir(temp / "site/inc", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteBytes(temp / "site/inc/page.php", {'<', '?', 'p', 'h', 'p', '\n'});
    WriteBytes(temp / "site/inc/blob.bin", {'a', 0, 'b'});
    ASSERT_EQ(symlink((temp / "site").c_str(), (temp / "linked").c_str()), 0);
    ASSERT_EQ(link((temp / "site/inc/page.php").c_str(), (temp / "site/hard.php").c_str()), 0);

    for (const char* name : {"page.php", "blob.bin"}) {
        wxDocument* doc = app.OpenDocumentFile(temp / "site/inc/" + name);
        ASSERT_NE(doc, nullptr) << name;
        for (const std::string& other : {temp / "linked/inc/" + name, temp / "site/inc/../inc/" + name}) {
            // Another document comes forward in between, so that the open
            // has to bring this one back.
            app.OpenProjectProperty();
            EXPECT_EQ(app.OpenDocumentFile(other), doc) << other;
            EXPECT_EQ(session.Frame()->GetActiveChild(), doc->GetFirstView()->GetFrame()) << other;
        }
    }
    wxDocument* page = app.OpenDocumentFile(temp / "site/inc/page.php");
    EXPECT_EQ(app.OpenDocumentFile(temp / "site/hard.php"), page);
    EXPECT_EQ(app.m_pDocManager->GetDocumentsVector().size(), 3u); // the two files and the property document

    // A path that names no file yet is still found by its text.
    wxDocument* missing = app.OpenDocumentFile(temp / "site/missing.bin");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(app.OpenDocumentFile(temp / "site/missing.bin"), missing);
    session.Exit();
}

// Names are bytes, and need not be UTF-8: such a file opens, shows and
// saves by its exact name in every viewer, and a pipe so named is refused
// as any pipe is. Captions and messages show the name as far as they can.
TEST(DocumentRouting, FilesWhoseNamesAreNotUtf8OpenByTheirExactNames)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    korvtest::TempFolder temp;
    const auto named = [&](const std::string& name) { return platform::FromPathBytes(temp / name); };
    WriteBytes(temp / "caf\xe9.php", {'<', '?', 'p', 'h', 'p', '\n'});
    WriteBytes(temp / "a_bin\xff.dat", {'a', 0, 'b'});
    wxImage picture(8, 6);
    ASSERT_TRUE(picture.SaveFile(wxString(temp / "plain.png"), wxBITMAP_TYPE_PNG));
    ASSERT_EQ(rename((temp / "plain.png").c_str(), (temp / "pic\xfe.png").c_str()), 0);
    app.m_strImageMask += ";*.png";
    ASSERT_EQ(mkfifo((temp / "pipe\xfd.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((temp / "pipe\xfd.php").c_str(), 0600), 0);
    MessageBoxRecorder boxes;

    auto* text = dynamic_cast<CTxtEditDoc*>(app.OpenDocumentFile(named("caf\xe9.php")));
    ASSERT_NE(text, nullptr) << (boxes.m_texts.empty() ? wxString() : boxes.m_texts[0]);
    CScintillaWnd* editor = dynamic_cast<CTxtEditView*>(text->GetFirstView())->m_pEditor.get();
    EXPECT_EQ(editor->wxStyledTextCtrl::GetText(), "<?php\n");
    EXPECT_EQ(dynamic_cast<CChildFrame*>(text->GetFirstView()->GetFrame())->GetTitle(),
              wxString("caf") + wxUniChar(0xFFFD) + ".php");
    editor->AppendText("echo 1;\n");
    ASSERT_TRUE(text->Save());
    EXPECT_EQ(
        korvtest::ReadBytes(temp / "caf\xe9.php"),
        (std::vector<std::uint8_t>{'<', '?', 'p', 'h', 'p', '\n', 'e', 'c', 'h', 'o', ' ', '1', ';', '\n'}));

    auto* hex = dynamic_cast<CHexDocument*>(app.OpenDocumentFile(named("a_bin\xff.dat")));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->m_nSize, 3u);
    uint8_t bytes[3] = {};
    EXPECT_EQ(hex->m_data.Read(0, bytes, 3), 3u);
    EXPECT_EQ(bytes[2], 'b');

    wxDocument* image = app.OpenDocumentFile(named("pic\xfe.png"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDocumentTemplate(), app.m_pImageTemplate);
    EXPECT_EQ(dynamic_cast<CImageView*>(image->GetFirstView())->m_nImageWidth, 8);
    EXPECT_TRUE(boxes.m_texts.empty());

    for (const char* pipe : {"pipe\xfd.dat", "pipe\xfd.php"}) {
        boxes.m_texts.clear();
        const size_t documents = app.m_pDocManager->GetDocumentsVector().size();
        EXPECT_EQ(app.OpenDocumentFile(named(pipe)), nullptr) << pipe;
        ASSERT_EQ(boxes.m_texts.size(), 1u) << pipe;
        EXPECT_NE(boxes.m_texts[0].Find("is not a regular file"), wxNOT_FOUND) << boxes.m_texts[0];
        EXPECT_EQ(app.m_pDocManager->GetDocumentsVector().size(), documents) << pipe;
    }
    session.Exit();
}

} // namespace

namespace {

void SendRecentProject(int index)
{
    wxCommandEvent event(wxEVT_MENU, ide::ID_FILE_MRU_FILE1 + index);
    TestApp().ProcessEvent(event);
}

TEST(RecentProject, LoadsTheEntryAndKeepsTheProjectWhenItCannotBeRead)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    CPhpProject* project = app.m_pProject;
    const wxString demo = project->m_strFilePath;
    const wxString folder = project->m_strFolder;
    ASSERT_FALSE(folder.empty());

    // A second project: the demo's file under another name beside it.
    const wxString other = session.m_strIdeFolder + "Examples/other.phf";
    ASSERT_TRUE(wxCopyFile(demo, other));
    wxFileHistory* history = app.m_pDocManager->GetFileHistory();
    history->AddFileToHistory(session.m_strIdeFolder + "Examples/missing.phf");
    history->AddFileToHistory(other); // entry 0, the missing file entry 1

    MessageBoxRecorder boxes;
    SendRecentProject(1);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].Find(session.m_strIdeFolder + "Examples/missing.phf"), wxNOT_FOUND)
        << boxes.m_texts[0];
    EXPECT_EQ(app.m_pProject, project);
    EXPECT_EQ(project->m_strFilePath, demo);
    EXPECT_EQ(project->m_strFolder, folder);
    EXPECT_EQ(history->GetCount(), 2u);

    SendRecentProject(0);
    EXPECT_EQ(app.m_pProject, project);
    EXPECT_EQ(project->m_strFilePath, other);
    EXPECT_FALSE(project->m_strFolder.empty());
    // The panes show it: the property document carries its path.
    ASSERT_NE(app.FindSetupDocument(), nullptr);
    EXPECT_EQ(app.FindSetupDocument()->GetFilename(), other);
    EXPECT_EQ(history->GetHistoryFile(0), other);

    // An entry beyond the list does nothing.
    SendRecentProject(3);
    EXPECT_EQ(project->m_strFilePath, other);
    session.Exit();
}

} // namespace
