// Message boxes and the save-file dialog, behind seams.
//
// The GUI-free libraries ask the user through these functions; the programs
// install handlers that show real dialogs (platform/gui/GuiDialogs.h), and
// tests install handlers that record the question and answer it. Without a
// handler a message box prints to standard error and answers its default,
// and the save dialog answers Cancel.
#pragma once

#include <functional>
#include <wx/defs.h>
#include <wx/string.h>

namespace platform {

// style: the wxOK, wxYES_NO, wxCANCEL and wxICON_* flags of wxMessageBox.
// Result: wxOK, wxYES, wxNO or wxCANCEL, as wxMessageBox returns.
int MessageBox(const wxString& text, const wxString& caption = wxString(), long style = wxOK);

using MessageBoxHandler = std::function<int(const wxString& text, const wxString& caption, long style)>;

// Replaces the handler; returns the previous one. An empty handler restores
// the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

struct SaveFileRequest
{
    wxString defaultExtension; // without the dot, e.g. "phf"
    wxString defaultFileName;
    wxString defaultFolder; // empty: the dialog's own choice
    wxString filter; // "Description|*.ext" pairs separated by "|"
    bool overwritePrompt = true;
};

// Shows a modal save dialog. True with the chosen full path, false on Cancel.
bool AskSaveFileName(const SaveFileRequest& request, wxString& path);

using SaveFileHandler = std::function<bool(const SaveFileRequest& request, wxString& path)>;

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler);

} // namespace platform
