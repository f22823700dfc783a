// The owner of at most one launched child program, shared by both programs:
// korvane's main frame has it as a base and starts lumbrex for a test run
// through it; lumbrex's IE mode (CSwitchObjectEx) starts the user's web
// browser through it. Each program overrides Stop.
//
// Start hands the child to a CControlIExplore, which the object owns in
// m_pControl. When the child ends by itself, the controller's watch thread
// posts WM_CHILD_PROCESS_ENDED to the UI thread through the owner's
// postToUiThread; the UI thread gives it to FilterMessage (or makes the same
// test itself), which stops. Deleting the controller ends a child that still
// runs.
//
// The owner supplies its UI through CSwitchUi: in the programs a queued call
// on the UI thread (CallAfter, wxQueueEvent) and wxWindow::Raise; in tests,
// recorders.
#pragma once

#include <atomic>
#include <functional>
#include <wx/string.h>
#include <wx/thread.h>

#include "platform/Process.h"

class CControlIExplore;
class wxWindow;

// Posted to the owner's UI thread when the watched child has ended by itself
// (the system's first private message number plus 100).
constexpr unsigned int WM_CHILD_PROCESS_ENDED = 1124;

// The name under which every launcher of every program once shared one
// wake-up event. Each launcher here has a wake-up of its own, so that no
// other program's launcher can take a wake-up meant for it; the name is kept
// for reference only.
constexpr const char* kSwitchEventName = "MERIDOX_{73548D48-A87D-48e3-ABAE-C8CB28E9E37A}";

// How the launcher reaches its owner's user interface.
struct CSwitchUi
{
    // Queues message for the UI thread, which hands it to FilterMessage.
    // Called on the watch thread: it must not wait for the UI thread. Without
    // it the message is dropped.
    std::function<void(unsigned int message)> postToUiThread;
    // Brings the owner window to the foreground; true when it is there now.
    // Without it the owner is left where it is.
    std::function<bool(wxWindow* owner)> bringToFront;
};

class CSwitchObject
{
public:
    explicit CSwitchObject(CSwitchUi ui = CSwitchUi());
    virtual ~CSwitchObject();
    CSwitchObject(const CSwitchObject&) = delete;
    CSwitchObject& operator=(const CSwitchObject&) = delete;

    // Starts m_strProgramPath with the arguments, or, without a program path,
    // the user's web browser on the arguments as URL. The controller stays in
    // m_pControl whatever the result; a failed start leaves it without a
    // process and raises the owner window.
    virtual bool Start(wxWindow* pOwnerWnd, const wxString& strArguments);
    // Stops wanting the child: deletes the controller, which ends the child
    // when it still runs. True.
    virtual bool Stop();
    // Called on the watch thread when the child has ended by itself.
    virtual void NotifyChildProcessEnded();
    // Stops (through the virtual) on WM_CHILD_PROCESS_ENDED and takes it.
    virtual bool FilterMessage(unsigned int message);

    // Program file to start; empty means the user's web browser.
    wxString m_strProgramPath;
    // The UI thread, which made this object; the one postToUiThread reaches.
    wxThreadIdType m_dwThreadId;
    wxWindow* m_pOwnerWnd = nullptr;
    // The controller of the current child, owned.
    CControlIExplore* m_pControl = nullptr;
    // True while no child is wanted; read by the watch thread.
    std::atomic<bool> m_bStopped{true};
    // Wakes this launcher's watch thread for the tear-down.
    platform::WakeUpEvent m_hEvent;
    CSwitchUi m_ui;
};
