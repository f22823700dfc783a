#include "project/ControlIExplore.h"

#include "platform/Text.h"
#include "platform/UserBrowser.h"
#include "project/SwitchObject.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <wx/utils.h>

namespace {

// How long a freshly launched browser must keep running to count as started:
// a launcher that hands the URL to a browser already open ends at once.
constexpr int kBrowserSettleMs = 1500;
// Bounds the reaping of a child that was just killed.
constexpr int kReapAfterKillMs = 5000;

} // namespace

CControlIExplore::CControlIExplore(CSwitchObject* pSwitch) : m_pSwitch(pSwitch)
{
}

CControlIExplore::~CControlIExplore()
{
    // The watch thread reports only while holding the lock and checks the
    // stop flag under it, so after this block no report can start; the wake-up
    // belongs to this launcher alone, so the thread always sees it.
    {
        std::lock_guard<std::mutex> lock(m_csLock);
        m_bStopMonitor = true;
        if (m_pSwitch)
            m_pSwitch->m_hEvent.Signal();
    }
    if (m_monitorThread.joinable())
        m_monitorThread.join();

    // A child that has ended meanwhile (or went unwatched) takes no relatives
    // with it.
    if (m_dwProcessId != 0 && m_hProcess.IsValid() && !m_hProcess.HasEnded())
        TerminateRunningChild();
}

void CControlIExplore::TerminateRunningChild()
{
    std::vector<platform::ProcessId> siblings;
    const platform::ProcessId child = m_dwProcessId;
    const platform::ProcessId parent = CollectSiblingProcesses(child, siblings);
    if (parent != 0) {
        for (platform::ProcessId id : siblings) {
            if (id != child)
                TerminateIfSameImage(id);
        }
        TerminateIfSameImage(parent);
    }
    m_hProcess.Terminate();
    m_hProcess.Wait(kReapAfterKillMs);
    m_hProcess.Close();
    m_dwProcessId = 0;
}

bool CControlIExplore::StartChild(const wxString& strArguments)
{
    if (!m_strProgramPath.empty()) {
        // The program path goes to the system as it is: a quote in a folder
        // name (possible here) cannot be quoted for the command line's
        // program token, and would split it.
        std::vector<wxString> argv{m_strProgramPath};
        for (const wxString& arg : platform::SplitArguments(strArguments))
            argv.push_back(arg);
        platform::ProcessHandle process = platform::SpawnProcess(argv);
        if (!process.IsValid()) {
            BringOwnerToFront();
            return false;
        }
        RecordChild(std::move(process));
        return true;
    }

    platform::ProcessHandle browser = platform::StartUserBrowser(strArguments);
    if (!browser.IsValid() || browser.Wait(kBrowserSettleMs) != platform::WaitResult::TimedOut) {
        browser.Close();
        BringOwnerToFront();
        return false;
    }
    RecordChild(std::move(browser));
    return true;
}

void CControlIExplore::RecordChild(platform::ProcessHandle process)
{
    m_strImagePath = GetProcessImagePath(process);
    if (m_strImagePath.empty() && !m_strProgramPath.empty()) {
        // A child that has already ended has no program file to read any
        // more; the file we started is the same one.
        char resolved[PATH_MAX];
        if (realpath(platform::ToPathBytes(m_strProgramPath).c_str(), resolved))
            m_strImagePath = platform::FromPathBytes(resolved, std::strlen(resolved));
    }
    m_dwProcessId = process.Id();
    m_hProcess = std::move(process);
    // The thread clears m_pMonitorThread under the lock as its last step, so
    // holding the lock here keeps that after the pointer is set, even for a
    // child that has already ended.
    std::lock_guard<std::mutex> lock(m_csLock);
    try {
        m_monitorThread = std::thread(&CControlIExplore::MonitorChildThread, this);
        m_pMonitorThread = &m_monitorThread;
    } catch (const std::system_error&) {
        // No thread: the child goes unwatched, and the tear-down still ends it.
    }
}

unsigned CControlIExplore::MonitorChildThread(CControlIExplore* pControl)
{
    CSwitchObject* owner = pControl->m_pSwitch;
    platform::WakeUpEvent* wakeUp = owner && owner->m_hEvent.IsValid() ? &owner->m_hEvent : nullptr;
    // Without a wake-up the stop flag is looked at every 10 ms instead.
    int timeoutMs = wakeUp ? -1 : 10;
    for (;;) {
        const platform::WaitResult result = pControl->m_hProcess.Wait(timeoutMs, wakeUp);
        if (result == platform::WaitResult::Ended) {
            pControl->m_dwProcessId = 0;
            pControl->m_hProcess.Close();
            if (owner && !owner->m_bStopped) {
                std::lock_guard<std::mutex> lock(pControl->m_csLock);
                if (!pControl->m_bStopMonitor)
                    owner->NotifyChildProcessEnded();
            }
            break;
        }
        if (pControl->m_bStopMonitor)
            break;
        // A wait that fails is tried again, but not in a tight loop.
        if (result == platform::WaitResult::Failed)
            timeoutMs = 10;
    }
    std::lock_guard<std::mutex> lock(pControl->m_csLock);
    pControl->m_pMonitorThread = nullptr;
    return 0;
}

void CControlIExplore::BringOwnerToFront()
{
    if (!m_pSwitch || !m_pSwitch->m_pOwnerWnd || !m_pSwitch->m_ui.bringToFront)
        return;
    // A window manager may refuse the first request while another program
    // holds the focus: ask again every 500 ms, 12 more times at most.
    for (int attempt = 0; attempt < 13; ++attempt) {
        if (attempt > 0)
            wxMilliSleep(500);
        if (m_pSwitch->m_ui.bringToFront(m_pSwitch->m_pOwnerWnd))
            return;
    }
}

platform::ProcessId CControlIExplore::CollectSiblingProcesses(platform::ProcessId id,
                                                              std::vector<platform::ProcessId>& ids)
{
    std::vector<platform::ProcessEntry> table;
    if (!platform::SnapshotProcesses(table))
        return 0;
    const auto self = std::find_if(table.begin(), table.end(),
                                   [id](const platform::ProcessEntry& entry) { return entry.id == id; });
    if (self == table.end())
        return 0;
    const platform::ProcessId parent = self->parentId;
    for (const platform::ProcessEntry& entry : table) {
        if (entry.parentId == parent)
            ids.push_back(entry.id);
    }
    return parent;
}

wxString CControlIExplore::GetProcessImagePath(const platform::ProcessHandle& process)
{
    return process.ImagePath();
}

bool CControlIExplore::TerminateIfSameImage(platform::ProcessId id)
{
    // Never ourselves: the owner may run the child's program file too.
    if (id == platform::CurrentProcessId())
        return false;
    platform::ProcessHandle process = platform::ProcessHandle::Open(id);
    if (!process.IsValid())
        return false;
    // Exact comparison: on this file system two names that differ only in
    // case are two programs.
    const wxString path = GetProcessImagePath(process);
    if (path.empty() || m_strImagePath.empty() || path != m_strImagePath)
        return false;
    return process.Terminate();
}
