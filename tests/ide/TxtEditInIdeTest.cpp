// The text document inside the running IDE: files of the text kinds open in
// it, and the main frame's Save and Edit commands reach the active one.
#include <gtest/gtest.h>
#include <wx/toolbar.h>

#include "EditorFixture.h"
#include "IdeSession.h"
#include "KorvaneTestApp.h"
#include "ide/CommandIds.h"
#include "ide/MainFrame.h"
#include "ide/TxtEditDoc.h"
#include "ide/TxtEditView.h"
#include "platform/Dialogs.h"
#include "project/PhpProject.h"

namespace {

using editortest::ReadBytes;
using editortest::WriteBytes;

bool Command(wxWindow* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    return frame->GetEventHandler()->ProcessEvent(event);
}

TEST(TxtEditInIde, MainFrameCommandsReachTheActiveTextDocument)
{
    IdeSession session(false);
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    TempFolder temp;
    const wxString first = WriteBytes(temp / "first.php", "<?php\n");
    const wxString second = WriteBytes(temp / "second.txt", "text\n");

    auto* firstDoc = wxDynamicCast(app.OpenDocumentFile(first), CTxtEditDoc);
    auto* secondDoc = wxDynamicCast(app.OpenDocumentFile(second), CTxtEditDoc);
    ASSERT_NE(firstDoc, nullptr);
    ASSERT_NE(secondDoc, nullptr);
    EXPECT_EQ(firstDoc->GetDocumentTemplate(), app.m_pTextTemplate);
    CScintillaWnd* editor = wxDynamicCast(secondDoc->GetFirstView(), CTxtEditView)->m_pEditor.get();
    ASSERT_NE(editor, nullptr);
    PumpUntil([&] { return editor->IsShownOnScreen(); });

    editor->GotoPos(0);
    editor->AddText("more ");
    EXPECT_TRUE(secondDoc->IsModified());
    EXPECT_TRUE(Command(session.Frame(), ide::ID_FILE_SAVE));
    EXPECT_EQ(ReadBytes(second), "more text\n");
    EXPECT_EQ(ReadBytes(first), "<?php\n");
    EXPECT_FALSE(secondDoc->IsModified());

    EXPECT_TRUE(Command(session.Frame(), ide::ID_EDIT_UNDO));
    EXPECT_EQ(editor->wxStyledTextCtrl::GetText(), "text\n");
    EXPECT_TRUE(secondDoc->IsModified());

    // Another tab brought forward takes the commands.
    app.ActivateDocumentFrame(firstDoc);
    CScintillaWnd* firstEditor = wxDynamicCast(firstDoc->GetFirstView(), CTxtEditView)->m_pEditor.get();
    firstEditor->AddText("//");
    EXPECT_TRUE(Command(session.Frame(), ide::ID_FILE_SAVE));
    EXPECT_EQ(ReadBytes(first), "//<?php\n");

    // Closing the modified document asks; No leaves the file as saved.
    int asked = 0;
    auto previous = platform::SetMessageBoxHandler([&](const wxString&, const wxString&, long) {
        ++asked;
        return wxNO;
    });
    EXPECT_TRUE(secondDoc->Close());
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadBytes(second), "more text\n");
    session.Exit();
}

TEST(TxtEditInIde, ClosingTheMainWindowAsksBeforeAnyDocumentCloses)
{
    IdeSession session; // the demo project: its property document is open
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    auto propertyOpen = [&] {
        for (wxDocument* open : app.m_pDocManager->GetDocumentsVector())
            if (open->GetDocumentTemplate() == app.m_pSetupTemplate)
                return true;
        return false;
    };
    ASSERT_TRUE(propertyOpen());
    TempFolder temp;
    const wxString page = WriteBytes(temp / "page.php", "<?php\n");
    auto* doc = wxDynamicCast(app.OpenDocumentFile(page), CTxtEditDoc);
    ASSERT_NE(doc, nullptr);
    wxDynamicCast(doc->GetFirstView(), CTxtEditView)->m_pEditor->AddText("x");
    const size_t open = app.m_pDocManager->GetDocumentsVector().size();

    int asked = 0;
    int answer = wxCANCEL;
    auto previous = platform::SetMessageBoxHandler([&](const wxString&, const wxString&, long) {
        ++asked;
        return answer;
    });
    // Cancel keeps the window and every document, the property document too.
    EXPECT_FALSE(session.Frame()->Close());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(app.m_pDocManager->GetDocumentsVector().size(), open);
    EXPECT_TRUE(propertyOpen());

    // No closes everything after one question and leaves the file alone.
    asked = 0;
    answer = wxNO;
    EXPECT_TRUE(session.Frame()->Close());
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadBytes(page), "<?php\n");
    session.Exit();
}

// The toolbar's edit buttons as the frame's idle update leaves them, for the
// active tab: a command that its view does not handle is disabled.
TEST(TxtEditInIde, EditCommandsThatTheActiveViewDoesNotHandleAreDisabled)
{
    IdeSession session;
    ASSERT_TRUE(session.Start());
    CKorvaneApp& app = TestApp();
    CMainFrame* frame = session.Frame();
    const wxString site = app.m_pProject->m_strFolder;
    TempFolder temp;
    const wxString binary = WriteBytes(temp / "data.bin", std::string("\0\1\2", 3));
    const auto toolEnabled = [&](int id) {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame->m_pToolBar->GetToolEnabled(id);
    };

    // The property form handles Undo, Cut, Copy and Paste (each enabled by
    // the focused edit), but not Redo.
    EXPECT_FALSE(toolEnabled(ide::ID_EDIT_REDO)) << "property tab";
    for (const wxString& path : {binary, site + "/img/logo.png"}) {
        ASSERT_NE(app.OpenDocumentFile(path), nullptr) << path;
        PumpUntil([&] { return frame->GetActiveChild() != nullptr; });
        for (int id :
             {ide::ID_EDIT_UNDO, ide::ID_EDIT_REDO, ide::ID_EDIT_CUT, ide::ID_EDIT_COPY, ide::ID_EDIT_PASTE})
            EXPECT_FALSE(toolEnabled(id)) << path << " " << ide::CommandNumber(id);
    }

    // The text view handles them all, each when it can do something.
    auto* doc = wxDynamicCast(app.OpenDocumentFile(WriteBytes(temp / "page.php", "<?php\n")), CTxtEditDoc);
    ASSERT_NE(doc, nullptr);
    CScintillaWnd* editor = wxDynamicCast(doc->GetFirstView(), CTxtEditView)->m_pEditor.get();
    editor->AddText("x");
    editor->Undo();
    EXPECT_TRUE(toolEnabled(ide::ID_EDIT_REDO));
    session.Exit();
}

} // namespace
