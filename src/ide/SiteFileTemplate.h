// The document template of the site-file documents (text, hex and image).
// The document manager adds a saved or opened file to the recent-file list
// when the file matches its template; these templates match no file, so the
// list keeps holding project files only. The document manager owns them.
#pragma once

#include <wx/docview.h>

class CSiteFileTemplate : public wxDocTemplate
{
public:
    // A template without names or filters, which File New never offers.
    CSiteFileTemplate(wxDocManager* manager, wxClassInfo* docClassInfo, wxClassInfo* viewClassInfo)
        : wxDocTemplate(manager, "", "", "", "", "", "", docClassInfo, viewClassInfo, wxTEMPLATE_INVISIBLE)
    {
    }

    bool FileMatchesTemplate(const wxString&) override { return false; }
};
