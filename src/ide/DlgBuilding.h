// The "Building......" dialog: shown modally by the Build command while the
// build runs on a worker thread. It shows a busy indicator, the build's
// latest progress text and the list of all of them; it polls the worker
// every 100 ms and, once the worker has ended, closes itself, after a build
// that ran to its end first saying so and then showing the output program in
// the file manager.
//
// The Build command owns the dialog (on its stack) and points the main
// frame's m_pDlgBuilding to it while it is up. The worker queues its
// progress texts in the main frame without waiting; every 50 ms, and once
// more when the worker has ended, the dialog has the main frame deliver
// them, and they reach AppendProgressLines as one batch. The dialog cannot
// be closed by the user while the worker runs, so the worker never outlives
// it.
#pragma once

#include <atomic>
#include <thread>
#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/timer.h>

class CMainFrame;
class wxListBox;
class wxStaticText;

class CDlgBuilding : public wxDialog
{
public:
    explicit CDlgBuilding(wxWindow* pParent = nullptr);
    ~CDlgBuilding() override;

    // Starts the worker and the timer when the dialog is shown.
    void OnInitDialog(wxInitDialogEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);

    // The worker: the main frame's BuildProgram, its result recorded before
    // m_bBusy is cleared. Nothing thrown leaves it: an exception is a failed
    // build with a message.
    static int BuildThreadProc(CDlgBuilding* pDlg);

    // UI thread: the texts are appended to the list in order; the last
    // becomes the status line and the selected line.
    void AppendProgressLines(const wxArrayString& texts);

    // Set by the Build command before the dialog is shown.
    CMainFrame* m_pMainFrame = nullptr;
    // From the start of the worker until it has ended.
    std::atomic<bool> m_bBusy{false};
    // What BuildProgram returned; read only after m_bBusy has been seen
    // cleared (release/acquire).
    std::atomic<bool> m_bOutcome{false};

    wxStaticText* m_pStatus = nullptr; // idStatus
    wxListBox* m_pFileList = nullptr;  // idFileList

private:
    void EndBusyCursor();

    std::thread m_worker;
    wxTimer m_timer;
    bool m_bBusyCursor = false;

    wxDECLARE_EVENT_TABLE();
};
