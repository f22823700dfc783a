#include "ide/MyBaseDoc.h"

#include <wx/app.h>

#include "ide/KorvaneApp.h"
#include "ide/ResString.h"
#include "platform/Dialogs.h"

wxIMPLEMENT_DYNAMIC_CLASS(CMyBaseDoc, wxDocument);

CMyBaseDoc::CMyBaseDoc() : m_time(wxDateTime::UNow())
{
}

void CMyBaseDoc::SetPathName(const wxString& path, bool)
{
    SetFilename(path, true);
}

void CMyBaseDoc::ReloadIfChanged()
{
    const wxString path = GetFilename();
    CKorvaneApp* app = dynamic_cast<CKorvaneApp*>(wxTheApp);
    bool reload = app && app->m_bAutoReload;
    if (!reload) {
        const wxString text = wxString::Format(LoadResString(62003), path);
        reload = platform::MessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                                      wxYES_NO | wxICON_QUESTION) == wxYES;
    }
    if (reload && OnOpenDocument(path)) {
        UpdateAllViews(nullptr, nullptr);
        m_time = wxDateTime::UNow();
    }
    Modify(false);
}
