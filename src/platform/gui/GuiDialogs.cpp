#include "platform/gui/GuiDialogs.h"

#include <condition_variable>
#include <mutex>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "platform/Dialogs.h"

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

} // namespace

void InstallGuiDialogs()
{
    SetMessageBoxHandler([](const wxString& text, const wxString& caption, long style) {
        return OnUiThread([&] { return wxMessageBox(text, caption, style); });
    });
    SetSaveFileHandler([](const SaveFileRequest& request, wxString& path) {
        wxString chosen;
        const bool ok = OnUiThread([&] {
            long flags = wxFD_SAVE;
            if (request.overwritePrompt)
                flags |= wxFD_OVERWRITE_PROMPT;
            wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxFileSelectorPromptStr,
                                wxString(), request.defaultFileName, request.filter, flags);
            if (dialog.ShowModal() != wxID_OK)
                return false;
            chosen = dialog.GetPath();
            if (!request.defaultExtension.empty() && chosen.AfterLast('/').Find('.') == wxNOT_FOUND)
                chosen += "." + request.defaultExtension;
            return true;
        });
        if (ok)
            path = chosen;
        return ok;
    });
}

} // namespace platform
