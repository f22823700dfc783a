// A fresh temporary folder per test, removed with everything in it.
#pragma once

#include <string>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/korv-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE); }

    // The folder with a trailing "/".
    wxString Path() const { return m_path + "/"; }
    wxString operator/(const wxString& name) const { return Path() + name; }

private:
    wxString m_path;
};
