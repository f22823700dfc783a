#include "ide/DlgPhpIniEditor.h"

#include <wx/button.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "ide/CommandIds.h"
#include "ide/IdeMessageBox.h"
#include "ide/ResString.h"
#include "ide/ScintillaMessages.h"
#include "ide/ScintillaWnd.h"
#include "ide/core/PHPIniFileCheck.h"
#include "platform/AtomicFile.h"
#include "platform/FileManager.h"
#include "platform/FolderSearch.h"
#include "platform/PathRules.h"
#include "platform/ResourceModule.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

namespace {

constexpr int IDC_RESET = 1009;
constexpr int IDC_BROWSE = 1030;
constexpr int IDC_SYNTAX_CHECK = 1039;
constexpr int IDC_CHECK_OUTPUT = 1040;
// The editor component's "conf" lexer.
constexpr int kLexerConf = 17;

// The file's bytes, NULs included; empty when it cannot be read. Only a
// regular file is read, opened without waiting: a named pipe would hold the
// dialog in its open and a device can be read without end.
std::string ReadTextFile(const wxString& path)
{
    std::string text;
    platform::ReadWholeFile(path, text);
    return text;
}

} // namespace

wxBEGIN_EVENT_TABLE(CDlgPhpIniEditor, wxDialog)
    EVT_BUTTON(IDC_RESET, CDlgPhpIniEditor::OnReset)
    EVT_BUTTON(wxID_OK, CDlgPhpIniEditor::OnOK)
    EVT_BUTTON(wxID_CANCEL, CDlgPhpIniEditor::OnCancel)
    EVT_BUTTON(IDC_BROWSE, CDlgPhpIniEditor::OnBrowse)
    EVT_BUTTON(IDC_SYNTAX_CHECK, CDlgPhpIniEditor::OnSyntaxCheck)
wxEND_EVENT_TABLE()

CDlgPhpIniEditor::CDlgPhpIniEditor(const wxString& strIdeFolder, wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, "Edit PHP.INI file", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    wxFileName ini(platform::WithTrailingSeparator(strIdeFolder), "php.ini");
    ini.AppendDir("Resource");
    ini.AppendDir("bin");
    m_strIniPath = ini.GetFullPath();
    m_strRuntimeFolder = ini.GetPath();
    m_bIniExisted = platform::GetEntryKind(m_strIniPath) == platform::EntryKind::File ||
                    platform::IsNonRegularFile(m_strIniPath);
    m_strOriginalText = ReadTextFile(m_strIniPath);
    m_strFileText = m_strOriginalText;

    m_pEditor = new CScintillaWnd();
    m_pEditor->Create(wxString(), 0, wxRect(wxPoint(0, 0), wxDLG_UNIT(this, wxSize(409, 141))), this,
                      wxID_ANY);
    m_pEditor->Init();
    ShowText(m_strOriginalText.c_str(), m_strOriginalText.size());
    m_pEditor->SendMsg(SCI_SETMARGINWIDTHN, 1, 0);

    m_pOutput = new wxTextCtrl(this, IDC_CHECK_OUTPUT, LoadResString(IDS_PHPINI_HINT), wxDefaultPosition,
                               wxDLG_UNIT(this, wxSize(409, 69)), wxTE_MULTILINE | wxTE_READONLY);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const int gap = wxDLG_UNIT(this, wxSize(4, 0)).x;
    buttons->Add(new wxButton(this, IDC_RESET, "&Reset"), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, IDC_BROWSE, "&Browser"), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, IDC_SYNTAX_CHECK, "Systax Check"));
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "&OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"));

    const int margin = wxDLG_UNIT(this, wxSize(7, 0)).x;
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pEditor, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
    top->Add(m_pOutput, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin / 2);
    top->Add(buttons, 0, wxEXPAND | wxALL, margin);
    SetSizerAndFit(top);
    CentreOnParent();
}

CDlgPhpIniEditor::~CDlgPhpIniEditor() = default;

void CDlgPhpIniEditor::ShowText(const char* text, size_t length)
{
    // The byte count keeps the NULs of a file and keeps a text from a
    // resource, which has no terminator, within its size.
    m_pEditor->SetText(text, length);
    m_pEditor->SetLexer(kLexerConf);
    m_pEditor->ShowLineNumbers(true);
    m_pEditor->SendMsg(SCI_EMPTYUNDOBUFFER, 0, 0);
}

std::string CDlgPhpIniEditor::EditorText()
{
    size_t length = 0;
    std::unique_ptr<char[]> text = m_pEditor->GetRawText(&length);
    return text ? std::string(text.get(), length) : std::string();
}

void CDlgPhpIniEditor::OnReset(wxCommandEvent&)
{
    const std::vector<std::uint8_t>* data = platform::OwnResources().Find("DATA", "PHP.ini");
    if (!data)
        return;
    ShowText(reinterpret_cast<const char*>(data->data()), data->size());
}

void CDlgPhpIniEditor::OnBrowse(wxCommandEvent&)
{
    platform::ShowInFileManager(m_strIniPath);
}

void CDlgPhpIniEditor::OnSyntaxCheck(wxCommandEvent&)
{
    // A check of the file's old text would answer another question than the
    // one asked. When the user takes the text that another program wrote,
    // that text is in the editor and in the file, and is checked.
    const int answer = ConfirmWriteOver();
    if (answer == wxCANCEL)
        return;
    wxBusyCursor wait;
    if (answer == wxYES && !WriteIniFile(EditorText()))
        return;
    CPHPIniFileCheck check(m_strRuntimeFolder);
    wxString output = check.CheckIni();
    output.Replace("\n", "\r\n");
    m_pOutput->SetValue(output);
    if (!check.m_strError.empty())
        IdeMessageBox(output, wxOK);
}

void CDlgPhpIniEditor::OnOK(wxCommandEvent&)
{
    const std::string text = EditorText();
    if (text != m_strOriginalText) {
        const int answer = ConfirmWriteOver();
        if (answer == wxCANCEL)
            return;
        // A text that could not be saved stays in the editor.
        if (answer == wxYES && !WriteIniFile(text))
            return;
    }
    EndModal(wxID_OK);
}

void CDlgPhpIniEditor::OnCancel(wxCommandEvent&)
{
    // Undoes what a syntax check wrote; also creates a file that was missing.
    // A file the dialog did not write is left alone.
    if (m_bIniWritten || !m_bIniExisted) {
        const int answer = ConfirmWriteOver();
        if (answer == wxCANCEL)
            return;
        if (answer == wxYES)
            WriteIniFile(m_strOriginalText);
    }
    EndModal(wxID_CANCEL);
}

bool CDlgPhpIniEditor::WriteIniFile(const std::string& text)
{
    const int error = platform::WriteFileAtomically(platform::ToPathBytes(m_strIniPath), text);
    if (error == 0) {
        m_bIniWritten = true;
        m_strFileText = text;
        return true;
    }
    const wxString reason = platform::IsNonRegularFile(m_strIniPath)
                                ? wxString(_("It is not a regular file."))
                                : wxSysErrorMsgStr(error);
    IdeMessageBox(wxString::Format(_("php.ini could not be saved to \"%s\".\n\n%s"), m_strIniPath, reason),
                  wxOK | wxICON_ERROR);
    return false;
}

int CDlgPhpIniEditor::ConfirmWriteOver()
{
    // A file that cannot be read holds nothing to lose.
    std::string onDisk;
    if (!platform::ReadWholeFile(m_strIniPath, onDisk) || onDisk == m_strFileText)
        return wxYES;
    const wxString text = wxString::Format(LoadResString(IDS_FILE_CHANGED_ELSEWHERE), m_strIniPath);
    switch (IdeMessageBox(text, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_EXCLAMATION)) {
    case wxYES:
        return wxYES;
    case wxNO:
        ShowText(onDisk.data(), onDisk.size());
        m_strFileText = onDisk;
        return wxNO;
    default:
        return wxCANCEL;
    }
}
