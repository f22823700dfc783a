// The "Edit PHP.INI file" dialog: edits the php.ini of korvane's PHP runtime
// (<IDE folder>/Resource/bin/php.ini, the one every build copies), restores
// it from the default text korvane carries, shows it in the file manager and
// checks it with the runtime's own interpreter.
//
// The Check PHP.INI command makes it on its stack for one modal run. The file
// changes only through Syntax Check (which writes the editor text before it
// checks), OK (the editor text, when changed) and Cancel or the close box
// (the text the file held when the dialog was made, when the dialog wrote
// the file or it was missing). Texts are bytes throughout, NULs included;
// the file is replaced through a temporary file, so a failed save leaves it
// as it was and is reported.
#pragma once

#include <string>
#include <wx/dialog.h>

class CScintillaWnd;
class wxTextCtrl;

class CDlgPhpIniEditor : public wxDialog
{
public:
    // strIdeFolder: korvane's folder, which holds Resource/bin.
    explicit CDlgPhpIniEditor(const wxString& strIdeFolder, wxWindow* pParent = nullptr);
    ~CDlgPhpIniEditor() override;

    void OnReset(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnSyntaxCheck(wxCommandEvent& event);

    // Replaces m_strIniPath with the bytes; false, after telling the user
    // why, when it cannot be written.
    bool WriteIniFile(const std::string& text);
    // Before the dialog writes over the file: when another program has
    // changed it since the dialog read or wrote it, asks whether to write
    // over it (wxYES), take the file's text into the editor (wxNO) or stop
    // (wxCANCEL). wxYES without a question when nothing changed.
    int ConfirmWriteOver();

    wxString m_strIniPath;
    std::string m_strOriginalText;
    // The editor window; a child of the dialog, which destroys it.
    CScintillaWnd* m_pEditor = nullptr;
    // Control 1040: hints, then the interpreter's output.
    wxTextCtrl* m_pOutput = nullptr;

private:
    // The editor's whole text.
    std::string EditorText();
    void ShowText(const char* text, size_t length);

    wxString m_strRuntimeFolder;
    // Something was at m_strIniPath when the dialog was made.
    bool m_bIniExisted = false;
    // The dialog has written m_strIniPath.
    bool m_bIniWritten = false;
    // The bytes of m_strIniPath as the dialog last read or wrote them.
    std::string m_strFileText;

    wxDECLARE_EVENT_TABLE();
};
