// Drives modal dialogs in the IDE's GUI tests: a step runs on the UI thread
// once a top-level window of the wanted class is shown (inside the modal
// loop that shows it), and message boxes and the save dialog are answered
// and recorded.
#pragma once

#include <functional>
#include <vector>
#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "platform/Dialogs.h"

// Runs step(dialog) once a shown T exists; polls every 20 ms for at most
// 10 s. Make it before the call that shows the dialog.
template <class T> class WhenShown : public wxTimer
{
public:
    explicit WhenShown(std::function<void(T*)> step) : m_step(std::move(step)) { Start(20); }
    ~WhenShown() override { Stop(); }
    bool Ran() const { return m_bRan; }

    void Notify() override
    {
        if (++m_nTicks > 500) {
            Stop();
            return;
        }
        for (wxWindow* window : wxTopLevelWindows) {
            if (T* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShown()) {
                Stop();
                m_bRan = true;
                m_step(dialog);
                return;
            }
        }
    }

private:
    std::function<void(T*)> m_step;
    bool m_bRan = false;
    int m_nTicks = 0;
};

// Records every message box and answers OK; onBox runs inside the box (with
// the dialogs that were up still up). Restores the previous handler.
class MessageBoxRecorder
{
public:
    explicit MessageBoxRecorder(std::function<void(const wxString&)> onBox = {}) : m_onBox(std::move(onBox))
    {
        m_previous =
            platform::SetMessageBoxHandler([this](const wxString& text, const wxString& caption, long style) {
                m_texts.push_back(text);
                m_captions.push_back(caption);
                if (m_onBox)
                    m_onBox(text);
                return (style & wxYES_NO) ? wxYES : wxOK;
            });
    }
    ~MessageBoxRecorder() { platform::SetMessageBoxHandler(m_previous); }

    std::vector<wxString> m_texts;
    std::vector<wxString> m_captions;

private:
    std::function<void(const wxString&)> m_onBox;
    platform::MessageBoxHandler m_previous;
};

// Answers the save dialog with the paths given, in turn, and records the
// requests; Cancel when no path is left.
class SaveDialogAnswers
{
public:
    explicit SaveDialogAnswers(std::vector<wxString> answers) : m_answers(std::move(answers))
    {
        m_previous =
            platform::SetSaveFileHandler([this](const platform::SaveFileRequest& request, wxString& path) {
                m_requests.push_back(request.defaultFileName);
                if (m_answers.empty())
                    return false;
                path = m_answers.front();
                m_answers.erase(m_answers.begin());
                return true;
            });
    }
    ~SaveDialogAnswers() { platform::SetSaveFileHandler(m_previous); }

    std::vector<wxString> m_requests;

private:
    std::vector<wxString> m_answers;
    platform::SaveFileHandler m_previous;
};
