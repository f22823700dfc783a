// CStringTable: one string table of a version resource, keyed by language and
// code page in eight hex digits (such as 040904e4). Owned by
// CStringFileInfo; owns its strings, in block order.
#pragma once

#include "build/VersionInfoString.h"

#include <list>
#include <map>
#include <memory>
#include <wx/string.h>

class CStringTable
{
public:
    explicit CStringTable(const wxString& strKey);
    virtual ~CStringTable();

    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    // The value of the string with this exact name (case-sensitive); a string
    // with an empty value is appended when there is none.
    wxString& StringValueRef(const wxString& strName);

    // Appends a string as read from a block; of two with one name the map
    // keeps the later, the list both.
    void AddString(const wxString& strName, const wxString& strValue);

    std::list<std::unique_ptr<CVersionInfoString>> m_lstStrings;
    std::map<wxString, CVersionInfoString*> m_mapStrings;
    wxString m_strKey;
};
