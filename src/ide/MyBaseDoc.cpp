/*
 * Document behaviour shared by the file-based types. Opening only probes that the file can be
 * opened for reading. A reload goes back through that same open path before it refreshes the
 * views.
 */
#include "ide/MyBaseDoc.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/intl.h>

#include "ide/KorvaneApp.h"
#include "ide/ResString.h"
#include "platform/Dialogs.h"
#include "platform/WholeFile.h"

wxIMPLEMENT_DYNAMIC_CLASS(CMyBaseDoc, wxDocument);

CMyBaseDoc::CMyBaseDoc() : m_time(wxDateTime::UNow())
{
}

void CMyBaseDoc::SetPathName(const wxString& path, bool)
{
    // The second argument makes wxDocument tell each view of the new name; the recent-file flag is
    // dropped here.
    SetFilename(path, true);
}

bool CMyBaseDoc::DoOpenDocument(const wxString& path)
{
    const int fd = platform::OpenRegularFile(path);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    platform::MessageBox(wxString::Format(_("File \"%s\" could not be opened for reading."), path),
                         wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_EXCLAMATION);
    return false;
}

void CMyBaseDoc::ReloadIfChanged()
{
    const wxString path = GetFilename();
    // If the application is not a CKorvaneApp, the cast gives null, and the reload falls back to
    // asking.
    CKorvaneApp* app = dynamic_cast<CKorvaneApp*>(wxTheApp);
    bool reload = app && app->m_bAutoReload;
    if (!reload) {
        const wxString text = wxString::Format(LoadResString(62003), path);
        reload = platform::MessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                                      wxYES_NO | wxICON_QUESTION) == wxYES;
    }
    // A declined reload or a failed open leaves both the views and m_time as they were.
    if (reload && OnOpenDocument(path)) {
        UpdateAllViews(nullptr, nullptr);
        m_time = wxDateTime::UNow();
    }
    Modify(false);
}
