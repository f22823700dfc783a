// The launcher of lumbrex's browser mode: starts the user's web browser on
// the start URL and, when that browser ends, ends the shell instead of
// stopping the child. The hidden main frame owns it (m_pSwitchObject).
#pragma once

#include "project/SwitchObject.h"

class CMainFrame;

class CSwitchObjectEx : public CSwitchObject
{
public:
    explicit CSwitchObjectEx(CSwitchUi ui);

    // Ends the shell's main loop; the launcher itself stays in place.
    bool Stop() override;

    CMainFrame* m_pFrame = nullptr;
};
