// CVersionInfoString: one name/value string of a version resource's string
// table (such as "ProductName"). Owned by its CStringTable.
#pragma once

#include <wx/string.h>

class CVersionInfoString
{
public:
    explicit CVersionInfoString(const wxString& strKey, const wxString& strValue = wxString())
        : m_strKey(strKey), m_strValue(strValue)
    {
    }
    virtual ~CVersionInfoString() = default;

    wxString m_strKey;
    wxString m_strValue;
};
