#include "ide/ScintillaWnd.h"
#include "EditorFixture.h"
#include "ide/ScintillaMessages.h"
#include "common/TempFolder.h"

using korvtest::TempFolder;

#include <gtest/gtest.h>

#include <cstring>
#include <wx/frame.h>

namespace {

using editortest::ReadBytes;
using editortest::WriteBytes;

// A frame with one editor, made the way its users make it: new, Create,
// Init.
class ScintillaWndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, wxSize(500, 400));
        m_editor = new CScintillaWnd;
        ASSERT_TRUE(m_editor->Create(wxString(), wxCLIP_CHILDREN, wxRect(0, 0, 400, 300), m_frame, 0));
        m_editor->Init();
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }

    std::string Text() const
    {
        const auto text = m_editor->GetRawText();
        return text ? std::string(text.get()) : std::string("<null>");
    }
    long Send(int message, wxUIntPtr wp = 0, wxIntPtr lp = 0) const
    {
        return static_cast<long>(m_editor->SendMsg(message, wp, lp));
    }

    wxFrame* m_frame = nullptr;
    CScintillaWnd* m_editor = nullptr;
    TempFolder m_folder;
};

TEST_F(ScintillaWndTest, InitSetsUpMarginsAndEditing)
{
    const long nine = Send(SCI_TEXTWIDTH, STYLE_LINENUMBER, reinterpret_cast<wxIntPtr>("9"));
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 3 * nine + 4);
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 1), 16);
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 2), 16);
    EXPECT_EQ(static_cast<unsigned int>(m_editor->GetMarginMask(2)), SC_MASK_FOLDERS);
    EXPECT_TRUE(m_editor->GetMarginSensitive(1));
    EXPECT_TRUE(m_editor->GetMarginSensitive(2));
    EXPECT_EQ(m_editor->GetTabWidth(), 3);
    EXPECT_EQ(m_editor->GetEOLMode(), SC_EOL_LF);
    EXPECT_EQ(m_editor->GetModEventMask(), SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT);
    EXPECT_EQ(m_editor->GetProperty("fold.html"), "1");
    EXPECT_EQ(m_editor->GetProperty("php.default.language"), "1");
    EXPECT_EQ(m_editor->StyleGetBackground(STYLE_BRACELIGHT), wxColour(0, 255, 0));
    EXPECT_EQ(m_editor->StyleGetForeground(6), wxColour(200, 20, 0));

    // Showing the numbers again changes nothing.
    m_editor->ShowLineNumbers(true);
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 3 * nine + 4);
    m_editor->ShowLineNumbers(false);
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 0);
    m_editor->ShowSelectionMargin(false);
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 1), 0);
}

// The margin follows the number of digits of the line count, whether the
// lines come from a file or from typing, so that line 1200 shows whole.
TEST_F(ScintillaWndTest, TheLineNumberMarginWidensAndNarrowsWithTheDigitsOfTheLineCount)
{
    const auto width = [this](const char* text) {
        return Send(SCI_TEXTWIDTH, STYLE_LINENUMBER, reinterpret_cast<wxIntPtr>(text));
    };
    const long nine = width("9");
    std::string lines;
    for (int i = 1; i < 1200; ++i)
        lines += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(m_editor->LoadFile(WriteBytes(m_folder / "long.php", lines)));
    ASSERT_EQ(m_editor->GetLineCount(), 1200);
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 6 * nine + 4);
    EXPECT_GT(Send(SCI_GETMARGINWIDTHN, 0), width("1200"));

    // Typing the 100th line of a short text widens the margin; taking it
    // back narrows it again.
    std::string short99;
    for (int i = 1; i < 99; ++i)
        short99 += "x\n";
    m_editor->SetText(short99.c_str());
    ASSERT_EQ(m_editor->GetLineCount(), 99);
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 4 * nine + 4);
    m_editor->GotoPos(m_editor->GetLength());
    m_editor->AddText("\n");
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 5 * nine + 4);
    m_editor->Undo();
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 4 * nine + 4);

    // Hidden numbers stay hidden whatever the text does.
    m_editor->ShowLineNumbers(false);
    m_editor->SetText(lines.c_str());
    EXPECT_EQ(Send(SCI_GETMARGINWIDTHN, 0), 0);
}

TEST_F(ScintillaWndTest, LineNumberDigitsCountOneMoreThanTheDigitsOfTheLineCount)
{
    struct Case
    {
        int lines;
        int digits;
    };
    for (const Case& c : {Case{1, 2}, Case{9, 2}, Case{10, 3}, Case{99, 3}, Case{100, 4}}) {
        std::string text(static_cast<size_t>(c.lines - 1), '\n');
        m_editor->SetText(text.c_str());
        EXPECT_EQ(m_editor->GetLineNumberDigits(), c.digits) << c.lines;
    }
}

TEST_F(ScintillaWndTest, LoadFileTakesTheBytesAsTheyAreAndSetsTheSavePoint)
{
    const wxString path = WriteBytes(m_folder / "page.php", "<?php\r\necho 1;\r\n\xC3\xA9\r\n");
    m_editor->SetText("old");
    EXPECT_TRUE(m_editor->LoadFile(path));
    EXPECT_EQ(Text(), "<?php\r\necho 1;\r\n\xC3\xA9\r\n");
    EXPECT_EQ(m_editor->GetLexer(), 4);
    EXPECT_EQ(Send(SCI_GETMODIFY), 0);
    EXPECT_EQ(m_editor->GetCaretPos(), 0);
    EXPECT_FALSE(m_editor->CanUndo() && Send(SCI_GETMODIFY));

    // Saved as loaded, CR LF kept; a line typed in ends in LF.
    m_editor->GotoPos(static_cast<int>(Send(SCI_GETLENGTH)));
    m_editor->NewLine();
    m_editor->AddText("x");
    EXPECT_NE(Send(SCI_GETMODIFY), 0);
    EXPECT_TRUE(m_editor->SaveFile((m_folder / "saved.php")));
    EXPECT_EQ(ReadBytes(m_folder / "saved.php"), "<?php\r\necho 1;\r\n\xC3\xA9\r\n\nx");
}

TEST_F(ScintillaWndTest, LoadFileEdgeCases)
{
    // An empty path: nothing changes.
    m_editor->SetText("kept");
    m_editor->SetLexer(5);
    EXPECT_TRUE(m_editor->LoadFile(wxString()));
    EXPECT_EQ(Text(), "kept");
    EXPECT_EQ(m_editor->GetLexer(), 5);

    // A file that cannot be opened: the lexer is set, the text stays.
    EXPECT_FALSE(m_editor->LoadFile((m_folder / "missing.css")));
    EXPECT_EQ(m_editor->GetLexer(), 38);
    EXPECT_EQ(Text(), "kept");

    // A file of 0 bytes leaves the text, sets the save point and the caret.
    m_editor->GotoPos(2);
    EXPECT_TRUE(m_editor->LoadFile(WriteBytes(m_folder / "empty.txt", "")));
    EXPECT_EQ(Text(), "kept");
    EXPECT_EQ(Send(SCI_GETMODIFY), 0);
    EXPECT_EQ(m_editor->GetCaretPos(), 0);
    EXPECT_EQ(m_editor->GetLexer(), 1);

    // The text ends at a NUL byte.
    EXPECT_TRUE(m_editor->LoadFile(WriteBytes(m_folder / "nul.js", std::string("ab\0cd", 5))));
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(m_editor->GetLexer(), 3);

    // Without a dot the whole path is the extension; a dot in a folder name
    // does not make an extension of the file's.
    EXPECT_TRUE(m_editor->LoadFile(WriteBytes(m_folder / "Makefile", "all:\n")));
    EXPECT_EQ(m_editor->GetLexer(), 1);
    wxMkdir(m_folder / "site.php");
    EXPECT_TRUE(m_editor->LoadFile(WriteBytes(m_folder / "site.php/README", "x")));
    EXPECT_EQ(m_editor->GetLexer(), 1);
}

TEST_F(ScintillaWndTest, SaveFileReportsAFileThatCannotBeWritten)
{
    m_editor->SetText("text");
    EXPECT_FALSE(m_editor->SaveFile((m_folder / "no/such/folder/file.txt")));
}

TEST_F(ScintillaWndTest, TextConversions)
{
    m_editor->SetText("caf\xC3\xA9 au lait");
    wxString text = "unchanged";
    m_editor->GetText(text);
    EXPECT_EQ(text, wxString::FromUTF8("caf\xC3\xA9 au lait"));

    wxString selected = "x";
    EXPECT_EQ(m_editor->GetSelectedText(selected), "");
    EXPECT_EQ(selected, "");
    const auto empty = m_editor->GetSelectedRawText();
    ASSERT_TRUE(empty);
    EXPECT_STREQ(empty.get(), "");

    m_editor->SendMsg(SCI_SETSEL, 0, 5);
    EXPECT_EQ(m_editor->GetSelectedText(selected), wxString::FromUTF8("caf\xC3\xA9"));
    EXPECT_EQ(m_editor->GetSelectionStart(), 0);
    EXPECT_EQ(m_editor->GetSelectionEnd(), 5);
}

TEST_F(ScintillaWndTest, FindForwardStartsOneByteAfterTheCaret)
{
    m_editor->SetText("abab ab");
    EXPECT_TRUE(m_editor->FindForward("ab")); // the match at 0 is passed over
    EXPECT_EQ(m_editor->GetSelectionStart(), 2);
    EXPECT_EQ(m_editor->GetSelectionEnd(), 4);
    EXPECT_EQ(m_editor->GetCaretPos(), 4);
    EXPECT_TRUE(m_editor->FindForward("ab"));
    EXPECT_EQ(m_editor->GetSelectionStart(), 5);
    EXPECT_FALSE(m_editor->FindForward("ab")); // no wrap-around
    EXPECT_EQ(m_editor->GetSelectionStart(), 5);
    EXPECT_FALSE(m_editor->FindForward(nullptr));

    m_editor->SetText("ababab");
    m_editor->SendMsg(SCI_SETSEL, 1, 1);
    EXPECT_TRUE(m_editor->FindForward("ab"));
    EXPECT_EQ(m_editor->GetSelectionStart(), 2);
    // The next search starts one byte after that hit's end: the "ab" right
    // at its end is skipped.
    EXPECT_FALSE(m_editor->FindForward("ab"));
    EXPECT_EQ(m_editor->GetSelectionStart(), 2);
}

TEST_F(ScintillaWndTest, FindBackwardSearchesFromBeforeTheSelection)
{
    m_editor->SetText("ab ab ab");
    // The range runs from one byte before the selection down to 0, and a hit
    // must lie within it: from the end, the last "ab" reaches past it.
    m_editor->GotoPos(8);
    EXPECT_TRUE(m_editor->FindBackward("ab"));
    EXPECT_EQ(m_editor->GetSelectionStart(), 3);
    EXPECT_EQ(m_editor->GetCaretPos(), 5);
    EXPECT_TRUE(m_editor->FindBackward("ab"));
    EXPECT_EQ(m_editor->GetSelectionStart(), 0);
    EXPECT_FALSE(m_editor->FindBackward("ab"));
    EXPECT_EQ(m_editor->GetSelectionStart(), 0);
}

TEST_F(ScintillaWndTest, ReplaceAllCountsAndGoesOnAfterEachReplacement)
{
    m_editor->SetText("one two one");
    EXPECT_EQ(m_editor->ReplaceAll("three", "x", false), 0);
    EXPECT_EQ(Text(), "one two one");

    EXPECT_EQ(m_editor->ReplaceAll("one", "one one", false), 2);
    EXPECT_EQ(Text(), "one one two one one");

    m_editor->SetText("aa aa aa");
    m_editor->SendMsg(SCI_SETSEL, 3, 8);
    EXPECT_EQ(m_editor->ReplaceAll("aa", "b", true), 2);
    EXPECT_EQ(Text(), "aa b b");

    EXPECT_EQ(m_editor->ReplaceAll("", "b", false), 0);

    m_editor->SetText("x1 y22");
    m_editor->SetSearchFlags(SCFIND_REGEXP);
    EXPECT_EQ(m_editor->ReplaceAll("[0-9]+", "#", false), 2);
    EXPECT_EQ(Text(), "x# y#");
    EXPECT_EQ(m_editor->ReplaceAll("^", "", false), 1); // an empty match ends
}

TEST_F(ScintillaWndTest, ReplaceSelectionReplacesTheSelectedBytes)
{
    m_editor->SetText("hello world");
    m_editor->SendMsg(SCI_SETSEL, 6, 11);
    m_editor->ReplaceSelection("there");
    m_editor->ReplaceSelection(nullptr);
    EXPECT_EQ(Text(), "hello there");
}

TEST_F(ScintillaWndTest, MarkersAreFoundOnlyAwayFromTheCaretLine)
{
    m_editor->SetText("1\n2\n3\n4\n5\n");
    m_editor->AddLineMarker(3, 0);
    EXPECT_TRUE(m_editor->HasLineMarker(3, 0));
    EXPECT_FALSE(m_editor->HasLineMarker(3, 1));
    m_editor->GotoLine(3);
    EXPECT_EQ(m_editor->GetCaretLine(), 3);
    EXPECT_LT(m_editor->GotoNextMarker(0), 0);
    EXPECT_LT(m_editor->GotoPreviousMarker(0), 0);
    m_editor->GotoLine(1);
    EXPECT_EQ(m_editor->GotoNextMarker(0), 0);
    EXPECT_EQ(m_editor->GetCaretLine(), 3);
    m_editor->GotoLine(5);
    EXPECT_EQ(m_editor->GotoPreviousMarker(0), 0);
    EXPECT_EQ(m_editor->GetCaretLine(), 3);
    m_editor->RemoveLineMarker(3, 0);
    m_editor->RemoveLineMarker(3, 0);
    EXPECT_FALSE(m_editor->HasLineMarker(3, 0));
}

TEST_F(ScintillaWndTest, CaretQueriesAreOneBased)
{
    m_editor->SetText("ab\n\tcd");
    m_editor->GotoPos(5);
    EXPECT_EQ(m_editor->GetCaretLine(), 2);
    EXPECT_EQ(m_editor->GetCaretColumn(), 5); // the tab spans three columns
    EXPECT_EQ(m_editor->GetFoldLevelAtCaret(), 0);
}

TEST_F(ScintillaWndTest, OnlyTheFoldMarginTogglesAFold)
{
    // The lexer comes after Init, as when a file is loaded: folding must
    // still be on for it.
    m_editor->LoadFile(WriteBytes(m_folder / "page.html", "<div>\n<p>\n</p>\n</div>\n"));
    m_editor->ColouriseAll();
    ASSERT_TRUE(m_editor->GetFoldLevel(0) & wxSTC_FOLDLEVELHEADERFLAG);
    m_editor->ToggleFoldOnMarginClick(0, 0);
    m_editor->ToggleFoldOnMarginClick(1, 0);
    EXPECT_TRUE(m_editor->GetFoldExpanded(0));
    m_editor->ToggleFoldOnMarginClick(2, 0);
    EXPECT_FALSE(m_editor->GetFoldExpanded(0));
    EXPECT_FALSE(m_editor->GetLineVisible(1));
}

TEST_F(ScintillaWndTest, BracesBeforeTheCaretAreHighlighted)
{
    m_editor->SetText("f(a)");
    m_editor->GotoPos(4);
    m_editor->HighlightBraces();
    EXPECT_EQ(m_editor->BraceMatch(3), 1);
    // The highlight itself is only visible; the call must not disturb the
    // text or the caret, wherever the caret is.
    for (int pos : {0, 1, 2, 4}) {
        m_editor->GotoPos(pos);
        m_editor->HighlightBraces();
        EXPECT_EQ(m_editor->GetCaretPos(), pos);
    }
    EXPECT_EQ(Text(), "f(a)");
}

TEST_F(ScintillaWndTest, UndoRedoAndClipboardCommands)
{
    m_editor->SetText("");
    m_editor->SendMsg(SCI_EMPTYUNDOBUFFER);
    EXPECT_FALSE(m_editor->CanUndo());
    m_editor->AddText("abc");
    EXPECT_TRUE(m_editor->CanUndo());
    m_editor->Undo();
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(m_editor->CanRedo());
    m_editor->Redo();
    EXPECT_EQ(Text(), "abc");
    m_editor->SelectAll();
    m_editor->Clear();
    EXPECT_EQ(Text(), "");
    m_editor->SetOvertype(true);
    EXPECT_TRUE(m_editor->GetOvertype());
}

} // namespace
