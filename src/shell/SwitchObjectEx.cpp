/*
 * Overrides the launcher's Stop so that it quits the shell's main loop instead of calling the base
 * class's Stop.
 */
#include "shell/SwitchObjectEx.h"

#include "shell/LumbrexApp.h"

CSwitchObjectEx::CSwitchObjectEx(CSwitchUi ui) : CSwitchObject(std::move(ui))
{
}

bool CSwitchObjectEx::Stop()
{
    // With no frame set, nothing is posted, yet Stop still returns true.
    if (m_pFrame)
        wxGetApp().PostQuit();
    return true;
}
