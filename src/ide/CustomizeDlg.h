// The Customize sheet of the main frame (View > Toolbars > Customize...):
// which bars show, and the commands of each menu with their keys. Changes
// take effect at once; the frame saves the bars' state when it closes.
#pragma once

#include <wx/dialog.h>

class CMainFrame;

class CCustomizeDlg : public wxDialog
{
public:
    explicit CCustomizeDlg(CMainFrame* pFrame);

private:
    CMainFrame* m_pFrame;
};
