// Starts one child program for a CSwitchObject, watches it on a thread of its
// own and reports its end to the owner. Destroying it while the child still
// runs terminates the child together with the processes beside it (same
// parent) that run the same program file, and that parent too when it runs
// that file; processes the child started itself are left alone (lumbrex's web
// server outlives a stopped test run). Owned by its CSwitchObject
// (m_pControl), which creates it in Start and deletes it to stop.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include <wx/string.h>

#include "platform/Process.h"

class CSwitchObject;

class CControlIExplore
{
public:
    explicit CControlIExplore(CSwitchObject* pSwitch);
    ~CControlIExplore();
    CControlIExplore(const CControlIExplore&) = delete;
    CControlIExplore& operator=(const CControlIExplore&) = delete;

    // Starts m_strProgramPath with the arguments (a command line's arguments,
    // split by platform::SplitArguments), or the user's
    // web browser on the arguments as URL; a browser counts as started only
    // when its process still runs 1.5 s later. On failure raises the owner
    // window and returns false.
    bool StartChild(const wxString& strArguments);
    // The watch thread: waits for the child's end or the tear-down's wake-up.
    static unsigned MonitorChildThread(CControlIExplore* pControl);
    // Gives the foreground back to the owner window after a failed start.
    void BringOwnerToFront();
    // Fills ids with every process whose parent is the parent of id (id among
    // them); returns that parent, 0 when unknown.
    platform::ProcessId CollectSiblingProcesses(platform::ProcessId id,
                                                std::vector<platform::ProcessId>& ids);
    wxString GetProcessImagePath(const platform::ProcessHandle& process);
    // Terminates the process when its program file is readable and is the
    // child's. True when it was terminated.
    bool TerminateIfSameImage(platform::ProcessId id);

    CSwitchObject* m_pSwitch;
    // The child; 0 and an invalid handle when none or ended.
    std::atomic<platform::ProcessId> m_dwProcessId{0};
    platform::ProcessHandle m_hProcess;
    wxString m_strProgramPath;
    // Set exactly while the watch thread runs.
    std::atomic<std::thread*> m_pMonitorThread{nullptr};
    std::atomic<bool> m_bStopMonitor{false};
    // Keeps the report of the child's end and the tear-down apart.
    std::mutex m_csLock;
    // The child's program file as read right after the start; empty when it
    // could not be read.
    wxString m_strImagePath;

private:
    void RecordChild(platform::ProcessHandle process);
    void TerminateRunningChild();

    std::thread m_monitorThread;
};
