#include "platform/gui/GuiDialogs.h"

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "platform/gui/FileChooser.h"

namespace platform {

namespace {

// Runs fn on the UI thread and waits for it; runs it at once on the UI thread.
template <typename Fn> auto OnUiThread(Fn fn) -> decltype(fn())
{
    if (wxIsMainThread() || !wxTheApp)
        return fn();
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    decltype(fn()) result{};
    wxTheApp->CallAfter([&] {
        auto value = fn();
        std::lock_guard<std::mutex> guard(lock);
        result = value;
        finished = true;
        done.notify_one();
    });
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return finished; });
    return result;
}

// Something of that name is there (a dangling link included), so a save
// would replace it.
bool NameIsTaken(const wxString& path)
{
    struct stat info;
    return lstat(ToPathBytes(path).c_str(), &info) == 0;
}

// GTK asks about replacing a file before the dialog closes, that is before
// the default extension is added: "site" passes its question although the
// save then replaces "site.phf". So the question is asked here, of the name
// that will be written, and GTK's own is left off so it is never asked twice.
// No, the default, goes back to the dialog.
bool AskSaveFileNameOnUiThread(const SaveFileRequest& request, wxString& chosen)
{
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxString folder = request.defaultFolder;
    wxString name = request.defaultFileName;
    for (;;) {
        wxFileDialog dialog(parent, wxFileSelectorPromptStr, folder, name, request.filter, wxFD_SAVE);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        chosen = ChosenPath(dialog);
        if (!request.defaultExtension.empty() && chosen.AfterLast('/').Find('.') == wxNOT_FOUND)
            chosen += "." + request.defaultExtension;
        if (!request.overwritePrompt || !NameIsTaken(chosen))
            return true;
        const wxString fileName = chosen.AfterLast('/');
        const int answer =
            wxMessageBox(wxString::Format("%s already exists.\nDo you want to replace it?", fileName),
                         "Confirm Save As", wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, parent);
        if (answer == wxYES)
            return true;
        folder = chosen.BeforeLast('/');
        name = fileName;
    }
}

} // namespace

void InstallGuiDialogs()
{
    SetMessageBoxHandler([](const wxString& text, const wxString& caption, long style) {
        // A name in the text need not be UTF-8, which GTK needs to show it.
        return OnUiThread([&] { return wxMessageBox(DisplayText(text), DisplayText(caption), style); });
    });
    SetSaveFileHandler([](const SaveFileRequest& request, wxString& path) {
        wxString chosen;
        const bool ok = OnUiThread([&] { return AskSaveFileNameOnUiThread(request, chosen); });
        if (ok)
            path = chosen;
        return ok;
    });
}

} // namespace platform
