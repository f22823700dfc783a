#include "project/SwitchObject.h"

#include "project/ControlIExplore.h"

CSwitchObject::CSwitchObject(CSwitchUi ui) : m_dwThreadId(wxThread::GetCurrentId()), m_ui(std::move(ui))
{
    m_hEvent.Reset();
}

CSwitchObject::~CSwitchObject()
{
    m_bStopped = true;
    delete m_pControl;
    m_pControl = nullptr;
}

bool CSwitchObject::Start(wxWindow* pOwnerWnd, const wxString& strArguments)
{
    m_pOwnerWnd = pOwnerWnd;
    m_bStopped = false;
    // The callers start only when no controller is left; should one be left,
    // ending it here keeps its child and watch thread from outliving it.
    delete m_pControl;
    m_pControl = nullptr;
    m_hEvent.Reset();
    m_pControl = new CControlIExplore(this);
    m_pControl->m_strProgramPath = m_strProgramPath;
    return m_pControl->StartChild(strArguments);
}

bool CSwitchObject::Stop()
{
    m_bStopped = true;
    delete m_pControl;
    m_pControl = nullptr;
    return true;
}

void CSwitchObject::NotifyChildProcessEnded()
{
    if (m_pControl && m_ui.postToUiThread)
        m_ui.postToUiThread(WM_CHILD_PROCESS_ENDED);
}

bool CSwitchObject::FilterMessage(unsigned int message)
{
    if (message != WM_CHILD_PROCESS_ENDED)
        return false;
    Stop();
    return true;
}
