// The New Project, Setup and php.ini editor dialogs as the user meets them:
// real windows under the test display, driven through their own controls.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filepicker.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "DialogDriver.h"
#include "common/FileSizeLimit.h"
#include "common/NamedPipeTrap.h"
#include "common/PartWrittenCopies.h"
#include "common/ResourceFixture.h"
#include "ide/CommandIds.h"
#include "ide/DlgGlobalSetup.h"
#include "ide/DlgNewProject.h"
#include "ide/DlgPhpIniEditor.h"
#include "ide/ResString.h"
#include "ide/ScintillaWnd.h"
#include "platform/FileManager.h"
#include "platform/ResourceModule.h"
#include "platform/Text.h"

namespace {

using korvtest::FileSizeLimit;
using korvtest::NamedPipeTrap;
using korvtest::TempFolder;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void Click(wxDialog* dialog, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(click);
}

TEST(NewProjectDialog, RefusesABlankTitleThenAMissingFolderThenCloses)
{
    TempFolder temp;
    mkdir((temp / "site").c_str(), 0755);
    MessageBoxRecorder boxes;
    CDlgNewProject dlg;
    dlg.m_strFolder = temp / "site";
    std::vector<wxString> folderShown;
    WhenShown<CDlgNewProject> driver([&](CDlgNewProject* shown) {
        // The folder as the user types it, which the picker itself would
        // tidy up.
        auto typeFolder = [&](const wxString& text) {
            shown->m_editFolder->GetTextCtrl()->ChangeValue(text);
        };
        folderShown.push_back(shown->m_editFolder->GetTextCtrl()->GetValue());
        shown->m_editTitle->SetValue("   ");
        typeFolder(temp / "nowhere");
        Click(shown, wxID_OK); // blank title: refused before the folder is looked at
        shown->m_editTitle->SetValue("  My <Site>  ");
        Click(shown, wxID_OK); // missing folder
        // Shell completion ends a folder with "/": the folder is taken, in
        // one spelling.
        typeFolder(" " + temp / "site/" + " ");
        Click(shown, wxID_OK);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    ASSERT_TRUE(driver.Ran());
    EXPECT_EQ(folderShown, std::vector<wxString>{temp / "site"});
    const std::vector<wxString> expected = {LoadResString(62001), LoadResString(62002)};
    EXPECT_EQ(boxes.m_texts, expected);
    EXPECT_EQ(dlg.m_strTitle, "My <Site>");
    EXPECT_EQ(dlg.m_strFolder, temp / "site");
}

TEST(NewProjectDialog, CancelChecksNothing)
{
    MessageBoxRecorder boxes;
    CDlgNewProject dlg;
    WhenShown<CDlgNewProject> driver([&](CDlgNewProject* shown) { Click(shown, wxID_CANCEL); });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(boxes.m_texts.empty());
}

TEST(SetupDialog, ShowsAnEmptyListAndCloses)
{
    for (int button : {wxID_OK, wxID_CANCEL}) {
        CDlgGlobalSetup dlg;
        size_t items = 99;
        WhenShown<CDlgGlobalSetup> driver([&](CDlgGlobalSetup* shown) {
            items = static_cast<wxListBox*>(shown->FindWindow(1006))->GetCount();
            Click(shown, button);
        });
        EXPECT_EQ(dlg.ShowModal(), button);
        EXPECT_EQ(items, 0u);
    }
}

// An IDE folder with the PHP runtime of the built one and a php.ini of the
// test's own.
class PhpIniEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mkdir((m_ide / "Resource").c_str(), 0755);
        mkdir((m_ide / "Resource/bin").c_str(), 0755);
        m_strIni = m_ide / "Resource/bin/php.ini";
        const std::string php = std::string(KORV_IDE_DIR) + "/Resource/bin/php";
        m_bHavePhp =
            access(php.c_str(), X_OK) == 0 && symlink(php.c_str(), (m_ide / "Resource/bin/php").c_str()) == 0;
        m_previousFileManager = platform::SetFileManagerHandler([this](const wxString& path) {
            m_shown.push_back(path);
            return true;
        });
    }
    void TearDown() override { platform::SetFileManagerHandler(m_previousFileManager); }

    std::string EditorText(CDlgPhpIniEditor* dlg)
    {
        size_t length = 0;
        auto text = dlg->m_pEditor->GetRawText(&length);
        return std::string(text.get(), length);
    }

    TempFolder m_ide;
    std::string m_strIni;
    bool m_bHavePhp = false;
    std::vector<wxString> m_shown;
    platform::FileManagerHandler m_previousFileManager;
};

TEST_F(PhpIniEditorTest, OkWritesOnlyAChangedText)
{
    WriteFile(m_strIni, "a = 1\r\n");
    {
        CDlgPhpIniEditor dlg(m_ide.Path());
        std::string shown;
        WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
            shown = EditorText(d);
            // Changed behind the dialog's back: an OK without edits keeps it.
            WriteFile(m_strIni, "changed elsewhere\n");
            Click(d, wxID_OK);
        });
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);
        EXPECT_EQ(shown, "a = 1\r\n");
        EXPECT_EQ(ReadFile(m_strIni), "changed elsewhere\n");
    }
    {
        CDlgPhpIniEditor dlg(m_ide.Path());
        WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
            d->m_pEditor->SetText("b = 2\n");
            Click(d, wxID_OK);
        });
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);
        EXPECT_EQ(ReadFile(m_strIni), "b = 2\n");
    }
}

// Another program changed php.ini while the dialog was open: OK with an
// edited text asks before it writes over the file, and each answer does what
// it says; Cancel, about to put back what a syntax check wrote, asks too.
TEST_F(PhpIniEditorTest, WritingOverAPhpIniChangedElsewhereAsksFirst)
{
    const struct
    {
        int answer;
        int result; // of the dialog, 0 while it stays open
        std::string file;
    } cases[] = {
        {wxYES, wxID_OK, "b = 2\n"},
        {wxNO, wxID_OK, "other\n"},
        {wxCANCEL, 0, "other\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        WriteFile(m_strIni, "a = 1\n");
        std::vector<wxString> texts;
        auto previous = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
            texts.push_back(text);
            return c.answer;
        });
        CDlgPhpIniEditor dlg(m_ide.Path());
        bool open = false;
        std::string shown;
        WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
            d->m_pEditor->SetText("b = 2\n");
            WriteFile(m_strIni, "other\n");
            Click(d, wxID_OK);
            open = d->IsModal();
            shown = EditorText(d);
            if (open) {
                EXPECT_EQ(ReadFile(m_strIni), c.file);
                Click(d, wxID_CANCEL);
            }
        });
        const int result = dlg.ShowModal();
        platform::SetMessageBoxHandler(previous);
        EXPECT_EQ(open, c.result == 0);
        EXPECT_EQ(result, c.result == 0 ? wxID_CANCEL : c.result);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].Find("php.ini"), wxNOT_FOUND) << texts[0];
        EXPECT_EQ(ReadFile(m_strIni), c.file);
        EXPECT_EQ(shown, c.answer == wxNO ? "other\n" : "b = 2\n");
    }

    // A syntax check wrote the editor's text, another program then wrote the
    // file: No at Cancel's question leaves the other program's text.
    WriteFile(m_strIni, "a = 1\n");
    int asked = 0;
    auto previous = platform::SetMessageBoxHandler([&](const wxString&, const wxString&, long) {
        ++asked;
        return wxNO;
    });
    CDlgPhpIniEditor dlg(m_ide.Path());
    WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
        d->m_pEditor->SetText("memory_limit = 128M\n");
        Click(d, 1039);
        WriteFile(m_strIni, "other\n");
        Click(d, wxID_CANCEL);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFile(m_strIni), "other\n");
}

// An IDE folder whose name is bytes that are not UTF-8: its php.ini is read
// and saved by those bytes.
TEST_F(PhpIniEditorTest, AnIdeFolderWhoseNameIsNotUtf8)
{
    const std::string ide = m_ide / "ide\xff\xfe";
    ASSERT_EQ(mkdir(ide.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((ide + "/Resource").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((ide + "/Resource/bin").c_str(), 0755), 0);
    WriteFile(ide + "/Resource/bin/php.ini", "a = 1\n");
    CDlgPhpIniEditor dlg(platform::FromPathBytes(ide));
    std::string shown;
    WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
        shown = EditorText(d);
        d->m_pEditor->SetText("b = 2\n");
        Click(d, wxID_OK);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(shown, "a = 1\n");
    EXPECT_EQ(ReadFile(ide + "/Resource/bin/php.ini"), "b = 2\n");
}

// A php.ini that holds NULs is shown, edited and saved whole, and Cancel
// after a syntax check puts every byte back.
TEST_F(PhpIniEditorTest, TextsWithNulBytesKeepEveryByte)
{
    const std::string original("a = 1\n\0b = 2\n\0", 14);
    WriteFile(m_strIni, original);
    {
        CDlgPhpIniEditor dlg(m_ide.Path());
        EXPECT_EQ(dlg.m_strOriginalText, original);
        std::string shown;
        WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
            shown = EditorText(d);
            d->m_pEditor->GotoPos(d->m_pEditor->GetLength());
            d->m_pEditor->AddText("c = 3\n");
            Click(d, wxID_OK);
        });
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);
        EXPECT_EQ(shown, original);
        EXPECT_EQ(ReadFile(m_strIni), original + "c = 3\n");
    }
    WriteFile(m_strIni, original);
    {
        MessageBoxRecorder boxes;
        CDlgPhpIniEditor dlg(m_ide.Path());
        std::string checked;
        WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
            d->m_pEditor->SetText("memory_limit = 128M\n");
            Click(d, 1039);
            checked = ReadFile(m_strIni);
            Click(d, wxID_CANCEL);
        });
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(checked, "memory_limit = 128M\n");
        EXPECT_EQ(ReadFile(m_strIni), original);
    }
}

// A php.ini that is a named pipe neither holds the dialog when it opens nor
// when it is checked; it is not written over, and the user is told.
TEST_F(PhpIniEditorTest, APipeInPlaceOfPhpIniIsNeitherReadNorReplaced)
{
    NamedPipeTrap trap(m_strIni);
    ASSERT_TRUE(trap.Made());
    MessageBoxRecorder boxes;
    CDlgPhpIniEditor dlg(m_ide.Path());
    EXPECT_EQ(dlg.m_strOriginalText, "");
    WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
        d->m_pEditor->SetText("memory_limit = 128M\n");
        Click(d, 1039);
        Click(d, wxID_OK);
        Click(d, wxID_CANCEL);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(trap.Sprung()) << "the dialog waited for the pipe";
    // The check and OK each said why they could not save; OK kept the
    // dialog open.
    ASSERT_EQ(boxes.m_texts.size(), 2u);
    for (const wxString& text : boxes.m_texts)
        EXPECT_NE(text.Find(m_strIni), wxNOT_FOUND) << text;
    struct stat st;
    ASSERT_EQ(lstat(m_strIni.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// On a full disk OK reports the failed save and keeps the dialog with the
// edits; the file keeps its old text.
TEST_F(PhpIniEditorTest, OkOnAFullDiskKeepsTheOldFileAndTheEdits)
{
    WriteFile(m_strIni, "a = 1\n");
    MessageBoxRecorder boxes;
    CDlgPhpIniEditor dlg(m_ide.Path());
    const std::string big = "b = \"" + std::string(256 * 1024, 'x') + "\"\n";
    std::string keptInEditor;
    WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
        d->m_pEditor->SetText(big.c_str());
        {
            FileSizeLimit full(64 * 1024);
            Click(d, wxID_OK);
        }
        keptInEditor = EditorText(d);
        Click(d, wxID_CANCEL);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].Find(m_strIni), wxNOT_FOUND) << boxes.m_texts[0];
    EXPECT_TRUE(keptInEditor == big);
    EXPECT_EQ(ReadFile(m_strIni), "a = 1\n");
    wxArrayString names;
    wxDir::GetAllFiles(m_ide / "Resource/bin", &names, "php.ini*", wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_EQ(names.size(), 1u);
}

// A php.ini that its owner alone may read is never readable by others while
// OK writes its copy, and keeps its mode.
TEST_F(PhpIniEditorTest, ASaveBeingWrittenIsReadableByTheOwnerAlone)
{
    WriteFile(m_strIni, "a = 1\n");
    chmod(m_strIni.c_str(), 0600);
    MessageBoxRecorder boxes;
    CDlgPhpIniEditor dlg(m_ide.Path());
    const std::string big = "b = \"" + std::string(256 * 1024, 'x') + "\"\n";
    std::vector<mode_t> seen;
    WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
        d->m_pEditor->SetText(big.c_str());
        {
            korvtest::PartWrittenCopies watch(m_ide / "Resource/bin", 64 * 1024);
            Click(d, wxID_OK);
            seen = watch.Modes();
        }
        Click(d, wxID_OK);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(boxes.m_texts.size(), 1u); // the failed save, reported
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0] & 077, 0u) << std::oct << seen[0];
    EXPECT_TRUE(ReadFile(m_strIni) == big);
    struct stat st;
    ASSERT_EQ(stat(m_strIni.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PhpIniEditorTest, SyntaxCheckWritesChecksAndCancelRestores)
{
    if (!m_bHavePhp)
        GTEST_SKIP() << "no PHP runtime in the IDE folder";
    WriteFile(m_strIni, "memory_limit = 128M\n");
    std::vector<wxString> boxes;
    MessageBoxRecorder recorder;
    CDlgPhpIniEditor dlg(m_ide.Path());
    std::string written;
    wxString output;
    WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
        d->m_pEditor->SetText("memory_limit = 128M\nfoo = \"bar\n");
        Click(d, 1039);
        written = ReadFile(m_strIni);
        output = d->m_pOutput->GetValue();
        Click(d, 1030);
        Click(d, wxID_CANCEL);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(written, "memory_limit = 128M\nfoo = \"bar\n");
    // The interpreter's complaint came before "Configuration File" and was
    // shown with the whole output.
    ASSERT_EQ(recorder.m_texts.size(), 1u);
    EXPECT_TRUE(recorder.m_texts[0].StartsWith("PHP")) << recorder.m_texts[0];
    EXPECT_NE(recorder.m_texts[0].Find("Configuration File"), wxNOT_FOUND);
    EXPECT_NE(output.Find("Configuration File"), wxNOT_FOUND);
    EXPECT_EQ(ReadFile(m_strIni), "memory_limit = 128M\n");
    EXPECT_EQ(m_shown, std::vector<wxString>{m_strIni});
}

TEST_F(PhpIniEditorTest, ResetTakesTheDefaultTextAndCancelCreatesAMissingFile)
{
    const std::vector<std::uint8_t>* data = platform::OwnResources().Find("DATA", "PHP.ini");
    ASSERT_NE(data, nullptr) << "korvane carries its default php.ini";
    const std::string defaultText(data->begin(), data->end());
    {
        CDlgPhpIniEditor dlg(m_ide.Path());
        WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) { Click(d, wxID_CANCEL); });
        dlg.ShowModal();
        EXPECT_TRUE(wxFileExists(m_strIni));
        EXPECT_EQ(ReadFile(m_strIni), "");
    }
    {
        CDlgPhpIniEditor dlg(m_ide.Path());
        std::string shown;
        WhenShown<CDlgPhpIniEditor> driver([&](CDlgPhpIniEditor* d) {
            Click(d, 1009);
            shown = EditorText(d);
            Click(d, wxID_OK);
        });
        dlg.ShowModal();
        EXPECT_EQ(shown, defaultText);
        EXPECT_EQ(ReadFile(m_strIni), defaultText);
    }
}

} // namespace
