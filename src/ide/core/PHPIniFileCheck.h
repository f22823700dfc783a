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
    // arrived; empty when it could not be started. Sets m_strError. An
    // interpreter that takes longer than m_nTimeLimitMs or prints more than
    // m_nOutputLimit bytes (a php.ini that is a pipe, or a link to an endless
    // device) is ended, and that is the error.
    wxString CheckIni();

    // The output before the first "Configuration File"; empty when there is
    // none or the output holds no such text.
    wxString m_strError;
    // The bounds of one check; the check runs while the user waits.
    int m_nTimeLimitMs = 10000;
    size_t m_nOutputLimit = 1024 * 1024;

private:
    wxString m_strRuntimeFolder;
};
