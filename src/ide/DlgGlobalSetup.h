// The Setup dialog of "Setup global params": an empty list of default files
// and OK and Cancel, neither of which changes anything. Made on the stack of
// its command for one modal run.
#pragma once

#include <wx/dialog.h>

class CDlgGlobalSetup : public wxDialog
{
public:
    explicit CDlgGlobalSetup(wxWindow* pParent = nullptr);
};
