/*
 * Shows korvane's message boxes captioned with the application's display name, or with no caption
 * when there is no app.
 */
#include "ide/IdeMessageBox.h"

#include <wx/app.h>

#include "platform/Dialogs.h"

int IdeMessageBox(const wxString& text, long style)
{
    const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
    return platform::MessageBox(text, caption, style);
}
