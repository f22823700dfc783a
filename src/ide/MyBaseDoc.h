// The common document of the file-based types (text, hex and image): keeps
// the time of the last load or save, never puts a site file into the
// recent-file list (which holds project files only), and offers a reload
// that asks the user first. The document manager owns every document.
#pragma once

#include <wx/datetime.h>
#include <wx/docview.h>

class CMyBaseDoc : public wxDocument
{
public:
    CMyBaseDoc();

    // Sets the document's path; addToRecent is ignored, since site files
    // never enter the recent-file list.
    virtual void SetPathName(const wxString& path, bool addToRecent = false);

    // Reads the file again, after asking unless the application reloads
    // without asking; the modified flag is cleared in every case.
    virtual void ReloadIfChanged();

    // The moment of the last load or save (an absolute time, shown in UTC
    // where it is shown at all).
    wxDateTime m_time;

protected:
    // Opening checks only that the file opens for reading, by its exact
    // name (which need not be UTF-8); the views read it. False, with a
    // message, when it does not.
    bool DoOpenDocument(const wxString& path) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CMyBaseDoc);
};
