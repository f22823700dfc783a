// The php.ini check: runs the PHP interpreter of korvane's runtime folder
// (Resource/bin) on that folder's php.ini and collects what it prints.
// Whatever it prints before the first "Configuration File" is its complaint
// about the file. Made for one check by the php.ini editor dialog.
#pragma once

#include <wx/string.h>

class CPHPIniFileCheck
{
public:
    // The runtime folder holds php and php.ini; empty: Resource/bin beside
    // the running program.
    explicit CPHPIniFileCheck(const wxString& strRuntimeFolder = wxString());
    virtual ~CPHPIniFileCheck() = default;

    // The interpreter's standard output and error, mixed in the order they
    // arrived; empty when it could not be started. Sets m_strError.
    wxString CheckIni();

    // The output before the first "Configuration File"; empty when there is
    // none or the output holds no such text.
    wxString m_strError;

private:
    wxString m_strRuntimeFolder;
};
