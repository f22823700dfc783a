#include "ide/ImageDocument.h"

#include <wx/app.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "platform/Dialogs.h"

wxIMPLEMENT_DYNAMIC_CLASS(CImageDocument, CMyBaseDoc);

bool CImageDocument::DoOpenDocument(const wxString& path)
{
    wxFile file;
    {
        wxLogNull quiet; // reported below, once
        if (wxFileName::FileExists(path) && file.Open(path, wxFile::read))
            return true;
    }
    platform::MessageBox(wxString::Format(_("File \"%s\" could not be opened for reading."), path),
                         wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_EXCLAMATION);
    return false;
}
