#include "ide/TxtEditDoc.h"
#include "EditorFixture.h"
#include "IdeSession.h"
#include "KorvaneTestApp.h"
#include "common/FileSizeLimit.h"
#include "common/PartWrittenCopies.h"
#include "ide/ChildFrame.h"
#include "ide/CommandIds.h"
#include "ide/ScintillaMessages.h"
#include "ide/TxtEditView.h"
#include "ide/core/FileKindRules.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <wx/dir.h>

#include <wx/app.h>
#include <wx/aui/tabmdi.h>
#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

using editortest::ReadBytes;
using editortest::WriteBytes;
using korvtest::FileSizeLimit;

using ParentFrame = wxDocParentFrameAny<wxAuiMDIParentFrame>;

// A document manager with the text template and a main frame for its
// frames, as korvane sets them up; message boxes are answered and counted.
class TxtEditDocTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The profile's default masks, as a start-up reads them.
        CKorvaneApp& app = TestApp();
        app.m_strHtmlMask = CFileKindRules::kDefaultHtmlMask;
        app.m_strTxtMask = CFileKindRules::kDefaultTxtMask;
        app.m_strImageMask = CFileKindRules::kDefaultImageMask;
        m_manager = new wxDocManager;
        new wxDocTemplate(m_manager, "Text", "*.*", "", "", "Text", "Text", CLASSINFO(CTxtEditDoc),
                          CLASSINFO(CTxtEditView));
        m_main =
            new ParentFrame(m_manager, nullptr, wxID_ANY, "korvane", wxDefaultPosition, wxSize(700, 500));
        wxTheApp->SetTopWindow(m_main);
        m_main->Show();
        m_previous = platform::SetMessageBoxHandler([this](const wxString& text, const wxString&, long) {
            m_questions.push_back(text);
            return m_answer;
        });
    }
    void TearDown() override
    {
        m_answer = wxNO;
        m_manager->CloseDocuments(true);
        platform::SetMessageBoxHandler(m_previous);
        // The main frame asks the manager for its views until it is gone.
        m_main->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); }, 5000);
        wxTheApp->SetTopWindow(nullptr);
        delete m_manager;
    }

    CTxtEditDoc* Open(const wxString& path)
    {
        auto* doc = wxDynamicCast(m_manager->CreateDocument(path, wxDOC_SILENT), CTxtEditDoc);
        EXPECT_NE(doc, nullptr) << path;
        return doc;
    }
    static CTxtEditView* ViewOf(CTxtEditDoc* doc) { return wxDynamicCast(doc->GetFirstView(), CTxtEditView); }
    static CScintillaWnd* EditorOf(CTxtEditDoc* doc) { return ViewOf(doc)->m_pEditor.get(); }
    static wxString Caption(CTxtEditDoc* doc)
    {
        return dynamic_cast<CChildFrame*>(ViewOf(doc)->GetFrame())->GetTitle();
    }
    static wxString Text(CScintillaWnd* editor) { return editor->wxStyledTextCtrl::GetText(); }

    // Types one character as the keyboard does, so that the editor notifies
    // it as typed.
    static void Type(CScintillaWnd* editor, const wxString& chars)
    {
        for (wxUniChar c : chars) {
            wxKeyEvent event(wxEVT_CHAR);
            event.m_keyCode = static_cast<int>(c.GetValue());
            event.m_uniChar = c.GetValue();
            event.SetEventObject(editor);
            editor->GetEventHandler()->ProcessEvent(event);
        }
    }
    static void Command(CTxtEditDoc* doc, int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        ViewOf(doc)->GetFrame()->GetEventHandler()->ProcessEvent(event);
    }

    wxDocManager* m_manager = nullptr;
    ParentFrame* m_main = nullptr;
    TempFolder m_folder;
    platform::MessageBoxHandler m_previous;
    std::vector<wxString> m_questions;
    int m_answer = wxNO;
};

TEST_F(TxtEditDocTest, ModifiedExactlyWhileTheTextDiffersFromTheSavedText)
{
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "index.php", "<?php echo 1; ?>\r\n"));
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    EXPECT_EQ(doc->m_strSavedText, "<?php echo 1; ?>\r\n");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Caption(doc), "index.php");
    EXPECT_FALSE(editor->CanUndo()); // the load cannot be undone

    editor->GotoPos(0);
    Type(editor, "x");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Caption(doc), "index.php*");
    editor->SendMsg(SCI_SETSEL, 0, 1);
    editor->Clear();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Caption(doc), "index.php");
    EXPECT_TRUE(doc->OnSaveModified());
    EXPECT_TRUE(m_questions.empty());

    // Undoing every edit comes back to the loaded text.
    Type(editor, "ab");
    EXPECT_TRUE(doc->IsModified());
    while (editor->CanUndo())
        editor->Undo();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Caption(doc), "index.php");
}

// The state follows the bytes that a save would write, not a reading of
// them as text: a file that is not UTF-8 is read as Latin-1, so its "\xE9"
// and an edit's UTF-8 "\xC3\xA9" read alike and yet are different files.
TEST_F(TxtEditDocTest, ModifiedFollowsTheBytesNotTheirReading)
{
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "latin.php", "caf\xE9"));
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    EXPECT_EQ(doc->m_strSavedText, "caf\xE9");
    EXPECT_FALSE(doc->IsModified());

    const struct
    {
        std::string text;
        bool modified;
    } cases[] = {
        {"caf\xC3\xA9", true}, {"caf\xE8", true}, {"caf\xE9", false}, {std::string("caf\0", 4), true}};
    for (const auto& c : cases) {
        editor->SetText(c.text.data(), c.text.size());
        EXPECT_EQ(doc->IsModified(), c.modified) << c.text;
    }
}

TEST_F(TxtEditDocTest, SaveWritesTheBytesAndClearsTheStar)
{
    // Bytes that are not UTF-8 go back to the file as they came.
    const std::string original = "caf\xE9\r\nline\r\n";
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "latin.txt", original));
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    editor->GotoPos(0);
    Type(editor, "1");
    EXPECT_EQ(Caption(doc), "latin.txt*");

    Command(doc, ide::ID_FILE_SAVE);
    EXPECT_EQ(ReadBytes(m_folder / "latin.txt"), "1" + original);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Caption(doc), "latin.txt");

    Type(editor, "2");
    EXPECT_EQ(Caption(doc), "latin.txt*");

    // Closing a modified document asks; Yes saves, Cancel stops.
    m_answer = wxCANCEL;
    EXPECT_FALSE(doc->OnSaveModified());
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0], "Save changes to " + (m_folder / "latin.txt") + "?");
    m_answer = wxYES;
    EXPECT_TRUE(doc->OnSaveModified());
    EXPECT_EQ(ReadBytes(m_folder / "latin.txt"), "12" + original);
}

TEST_F(TxtEditDocTest, ClosingAModifiedDocumentAsksOnce)
{
    // Closing runs through the document's close and then its views' close;
    // the user answers once, whichever way closes it.
    struct Case
    {
        const char* how;
        int answer;
        bool byFrame; // the tab's close box, or the manager (the main window closing)
        std::string fileAfter;
    };
    const Case cases[] = {
        {"No, manager", wxNO, false, "<p>"},
        {"No, frame", wxNO, true, "<p>"},
        {"Yes, manager", wxYES, false, "x<p>"},
        {"Yes, frame", wxYES, true, "x<p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const wxString path = WriteBytes(m_folder / "close.html", "<p>");
        CTxtEditDoc* doc = Open(path);
        ASSERT_TRUE(doc);
        EditorOf(doc)->GotoPos(0);
        Type(EditorOf(doc), "x");
        m_questions.clear();
        m_answer = c.answer;
        if (c.byFrame) {
            EXPECT_TRUE(ViewOf(doc)->GetFrame()->Close());
        } else {
            EXPECT_TRUE(m_manager->CloseDocument(doc));
        }
        PumpUntil([&] { return m_manager->GetDocumentsVector().empty(); });
        EXPECT_TRUE(m_manager->GetDocumentsVector().empty());
        EXPECT_EQ(m_questions.size(), 1u);
        EXPECT_EQ(ReadBytes(path), c.fileAfter);
    }
}

TEST_F(TxtEditDocTest, AFailedSaveIsReportedAndTheDocumentStaysModified)
{
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "page.html", "<p>"));
    ASSERT_TRUE(doc);
    Type(EditorOf(doc), "x");
    wxMkdir((m_folder / "taken"));
    EXPECT_FALSE(doc->OnSaveDocument((m_folder / "taken")));
    EXPECT_EQ(m_questions.size(), 1u);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetFilename(), (m_folder / "page.html"));
}

// The editor holds NUL bytes: a file that holds them is shown, edited and
// saved whole, and an edit behind the first NUL counts as a change.
TEST_F(TxtEditDocTest, AFileWithNulBytesKeepsEveryByteThroughAnEditAndASave)
{
    const std::string bytes("<?php\0echo 1;\0\xFF\x01 tail\r\n\0", 23);
    const wxString path = WriteBytes(m_folder / "nul.php", bytes);
    CTxtEditDoc* doc = Open(path);
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    EXPECT_EQ(static_cast<size_t>(editor->GetLength()), bytes.size());
    EXPECT_FALSE(doc->IsModified());

    editor->GotoPos(editor->GetLength());
    Type(editor, "x");
    EXPECT_TRUE(doc->IsModified());
    Command(doc, ide::ID_FILE_SAVE);
    EXPECT_EQ(ReadBytes(path), bytes + "x");
    EXPECT_FALSE(doc->IsModified());

    editor->GotoPos(0);
    Type(editor, "y");
    Command(doc, ide::ID_FILE_SAVE);
    EXPECT_EQ(ReadBytes(path), "y" + bytes + "x");
    EXPECT_TRUE(m_questions.empty());
}

// A file that its owner alone may read is never readable by others while
// a save writes its copy; the saved file keeps the mode.
TEST_F(TxtEditDocTest, ASaveBeingWrittenIsReadableByTheOwnerAlone)
{
    const wxString path = WriteBytes(m_folder / "config.php", "<?php $password = 'old'; ?>\n");
    chmod(path.utf8_string().c_str(), 0600);
    CTxtEditDoc* doc = Open(path);
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    editor->AppendText(wxString('x', 256 * 1024));
    std::vector<mode_t> seen;
    {
        korvtest::PartWrittenCopies watch(m_folder.Path(), 64 * 1024);
        Command(doc, ide::ID_FILE_SAVE);
        seen = watch.Modes();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0] & 077, 0u) << std::oct << seen[0];
    ASSERT_EQ(m_questions.size(), 1u); // the failed save, reported

    Command(doc, ide::ID_FILE_SAVE);
    EXPECT_FALSE(doc->IsModified());
    struct stat st;
    ASSERT_EQ(stat(path.utf8_string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A save that runs out of room reports it, keeps the old file whole and the
// document modified; nothing is left beside the file, and a later save
// that fits writes the text.
TEST_F(TxtEditDocTest, ASaveOnAFullDiskKeepsTheOldFileAndTheDocumentModified)
{
    const std::string old = "<?php echo 'old'; ?>\n";
    const wxString path = WriteBytes(m_folder / "big.php", old);
    CTxtEditDoc* doc = Open(path);
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    editor->AppendText(wxString('x', 256 * 1024));
    ASSERT_TRUE(doc->IsModified());
    {
        FileSizeLimit full(64 * 1024);
        Command(doc, ide::ID_FILE_SAVE);
    }
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_NE(m_questions[0].Find("big.php"), wxNOT_FOUND) << m_questions[0];
    const std::string after = ReadBytes(path);
    EXPECT_TRUE(after == old) << "the file now holds " << after.size() << " bytes";
    EXPECT_TRUE(doc->IsModified());
    wxArrayString names;
    wxDir::GetAllFiles(m_folder.Path(), &names, wxString(), wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_EQ(names.size(), 1u);

    Command(doc, ide::ID_FILE_SAVE);
    EXPECT_EQ(ReadBytes(path).size(), old.size() + 256 * 1024);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(TxtEditDocTest, CodePageAndLexerFollowTheFile)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int lexer;
        int fileKind;
    };
    const Case cases[] = {
        {"index.php", "<?php ?>", 4, -1}, {"page.htd", "<p>", 4, 1},   {"page.tmpl", "<p>", 4, 1},
        {"lib.inc", "<?php", 18, 7},      {"notes.txt", "text", 1, 7}, {"style.css", "p {}", 38, 5},
    };
    for (const Case& c : cases) {
        CTxtEditDoc* doc = Open(WriteBytes(m_folder / c.name, c.bytes));
        ASSERT_TRUE(doc);
        EXPECT_EQ(EditorOf(doc)->GetLexer(), c.lexer) << c.name;
        EXPECT_EQ(ViewOf(doc)->m_nFileKind, c.fileKind) << c.name;
        doc->Close();
        doc->DeleteAllViews();
    }

    CTxtEditDoc* utf8 = Open(WriteBytes(m_folder / "bom.php", "\xEF\xBB\xBF<?php echo 'caf\xC3\xA9'; ?>"));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(EditorOf(utf8)->SendMsg(SCI_GETCODEPAGE), SC_CP_UTF8);
    EXPECT_EQ(utf8->m_strSavedText, "\xEF\xBB\xBF<?php echo 'caf\xC3\xA9'; ?>");
}

TEST_F(TxtEditDocTest, AnEmptyFileOpensEmptyAndUnmodified)
{
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "empty.php", ""));
    ASSERT_TRUE(doc);
    EXPECT_EQ(EditorOf(doc)->GetTextLength(), 0);
    EXPECT_TRUE(doc->m_strSavedText.empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Caption(doc), "empty.php");
}

TEST_F(TxtEditDocTest, TypingIsUndoneInPiecesEndingAtSeparators)
{
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "a.js", ""));
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    Type(editor, "ab c");
    EXPECT_EQ(Text(editor), "ab c");
    Command(doc, ide::ID_EDIT_UNDO);
    EXPECT_EQ(Text(editor), "ab ");
    Command(doc, ide::ID_EDIT_UNDO);
    EXPECT_EQ(Text(editor), "");
    Command(doc, ide::ID_EDIT_REDO);
    EXPECT_EQ(Text(editor), "ab ");
}

TEST_F(TxtEditDocTest, EditCommandsAreEnabledByTheEditorsState)
{
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "a.txt", "hello"));
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    auto enabled = [&](int id) {
        wxUpdateUIEvent event(id);
        ViewOf(doc)->GetFrame()->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    };
    EXPECT_FALSE(enabled(ide::ID_EDIT_UNDO));
    EXPECT_FALSE(enabled(ide::ID_EDIT_REDO));
    EXPECT_FALSE(enabled(ide::ID_EDIT_CUT));
    EXPECT_FALSE(enabled(ide::ID_EDIT_COPY));
    editor->SendMsg(SCI_SETSEL, 0, 2);
    EXPECT_TRUE(enabled(ide::ID_EDIT_CUT));
    EXPECT_TRUE(enabled(ide::ID_EDIT_COPY));
    Command(doc, ide::ID_EDIT_CUT);
    EXPECT_EQ(Text(editor), "llo");
    EXPECT_TRUE(enabled(ide::ID_EDIT_UNDO));
}

// Pixels of the brace highlight's green in a window, as the display shows
// it. The window is raised first: other tests may show windows on the same
// display.
int GreenPixelsOf(wxWindow* window, const TempFolder& folder)
{
    wxGetTopLevelParent(window)->Raise();
    window->Update();
    const wxRect rect = window->GetScreenRect();
    const wxString shot = folder / "screen.png";
    wxLogNull quiet; // a missing or odd picture is a failed look, not a dialog
    if (wxFileExists(shot))
        wxRemoveFile(shot);
    const std::string command = wxString::Format("import -window root -crop %dx%d+%d+%d '%s'", rect.width,
                                                 rect.height, rect.x, rect.y, shot)
                                    .ToStdString();
    if (std::system(command.c_str()) != 0)
        return -1;
    wxImage image;
    if (!image.LoadFile(shot, wxBITMAP_TYPE_PNG))
        return -1;
    int count = 0;
    const unsigned char* rgb = image.GetData();
    for (int i = 0, n = image.GetWidth() * image.GetHeight(); i < n; ++i, rgb += 3)
        count += rgb[0] == 0 && rgb[1] == 255 && rgb[2] == 0;
    return count;
}

TEST_F(TxtEditDocTest, TheEditorCoversTheFrameAndHighlightsBracesBeforeTheCaret)
{
    wxInitAllImageHandlers();
    CTxtEditDoc* doc = Open(WriteBytes(m_folder / "b.php", "<?php f($a); ?>\n"));
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    wxWindow* frame = ViewOf(doc)->GetFrame();
    ASSERT_TRUE(PumpUntil([&] { return frame->GetClientSize().x > 100; }));
    PumpUntil([] { return false; }, 200);

    // The sunken edge lies outside the frame's client area.
    const wxSize edge = editor->GetWindowBorderSize() / 2;
    EXPECT_EQ(editor->GetPosition(), wxPoint(-edge.x, -edge.y));
    EXPECT_EQ(editor->GetSize(), frame->GetClientSize() + edge * 2);

    editor->GotoPos(11); // right after ")"
    ASSERT_TRUE(PumpUntil([&] { return GreenPixelsOf(editor, m_folder) > 20; }));
    editor->GotoPos(3);
    EXPECT_TRUE(PumpUntil([&] { return GreenPixelsOf(editor, m_folder) == 0; }));
}

// Another program changed the file after it was opened, and the document
// has changes of its own: saving it asks first, and each answer does what it
// says. Yes writes korvane's text over the file, No takes the file's text
// into the editor, Cancel changes nothing and the save does not happen.
TEST_F(TxtEditDocTest, SavingOverAFileChangedElsewhereAsksFirst)
{
    const struct
    {
        int answer;
        bool saved;
        std::string file;
        std::string editor;
        bool modified;
    } cases[] = {
        {wxYES, true, "korvane\n", "korvane\n", false},
        {wxNO, true, "other\n", "other\n", false},
        {wxCANCEL, false, "other\n", "korvane\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const wxString path = WriteBytes(m_folder / "page.txt", "\n");
        CTxtEditDoc* doc = Open(path);
        ASSERT_TRUE(doc);
        CScintillaWnd* editor = EditorOf(doc);
        Type(editor, "korvane");
        WriteBytes(path, "other\n");

        m_questions.clear();
        m_answer = c.answer;
        EXPECT_EQ(doc->Save(), c.saved);
        ASSERT_EQ(m_questions.size(), 1u);
        EXPECT_TRUE(m_questions[0].Contains(path)) << m_questions[0];
        EXPECT_EQ(ReadBytes(path), c.file);
        EXPECT_EQ(Text(editor).ToStdString(), c.editor);
        EXPECT_EQ(doc->IsModified(), c.modified);

        // What the document now holds counts as the file's: a second save
        // after Yes or No asks nothing.
        if (c.saved) {
            m_questions.clear();
            Type(editor, "!");
            EXPECT_TRUE(doc->Save());
            EXPECT_TRUE(m_questions.empty());
        }
        m_answer = wxNO;
        m_manager->CloseDocuments(true);
    }
}

// The question also comes when the document is closed with Yes to "Save
// changes", and Cancel there keeps the document open with its changes.
TEST_F(TxtEditDocTest, CancelAtTheChangedFileQuestionKeepsTheDocumentOpen)
{
    const wxString path = WriteBytes(m_folder / "page.txt", "\n");
    CTxtEditDoc* doc = Open(path);
    ASSERT_TRUE(doc);
    Type(EditorOf(doc), "korvane");
    WriteBytes(path, "other\n");
    int asked = 0;
    const platform::MessageBoxHandler fixtures =
        platform::SetMessageBoxHandler([&](const wxString&, const wxString&, long) {
            // "Save changes?" Yes, then Cancel at the question about the file.
            return ++asked == 1 ? wxYES : wxCANCEL;
        });
    EXPECT_FALSE(doc->OnSaveModified());
    platform::SetMessageBoxHandler(fixtures);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ReadBytes(path), "other\n");
    EXPECT_TRUE(doc->IsModified());
}

// A document without changes of its own shows what another program wrote
// to its file when it is read again, as korvane does when it comes forward;
// one with changes keeps them (its save asks), and a file that is gone
// leaves the document as it is.
TEST_F(TxtEditDocTest, AnUnchangedDocumentReadsItsFileAgainWhenItChangedElsewhere)
{
    const wxString path = WriteBytes(m_folder / "page.txt", "first line\nsecond line\n");
    CTxtEditDoc* doc = Open(path);
    ASSERT_TRUE(doc);
    CScintillaWnd* editor = EditorOf(doc);
    editor->GotoPos(12);

    WriteBytes(path, "first line\nsecond line, longer\n");
    doc->ReloadIfChangedElsewhere();
    EXPECT_EQ(Text(editor), "first line\nsecond line, longer\n");
    EXPECT_EQ(doc->m_strSavedText, "first line\nsecond line, longer\n");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(editor->CanUndo());
    EXPECT_EQ(editor->GetCaretPos(), 12);

    Type(editor, "x");
    WriteBytes(path, "third\n");
    doc->ReloadIfChangedElsewhere();
    EXPECT_TRUE(Text(editor).Contains("x"));
    EXPECT_TRUE(doc->IsModified());

    editor->Undo();
    ASSERT_FALSE(doc->IsModified());
    ASSERT_TRUE(wxRemoveFile(path));
    doc->ReloadIfChangedElsewhere();
    EXPECT_EQ(Text(editor), "first line\nsecond line, longer\n");
    EXPECT_TRUE(m_questions.empty());
}

} // namespace
