// CStringFileInfo: the string tables of a version resource, in block order.
// Owned by CVersionInfo; owns its tables. The first table is the one the
// build fills.
#pragma once

#include "build/StringTable.h"

#include <list>
#include <map>
#include <memory>
#include <wx/string.h>

class CStringFileInfo
{
public:
    CStringFileInfo();
    virtual ~CStringFileInfo();

    CStringFileInfo(const CStringFileInfo&) = delete;
    CStringFileInfo& operator=(const CStringFileInfo&) = delete;

    // Appends a new, empty table; of two with one key the map keeps the
    // later, the list both.
    CStringTable& AddStringTable(const wxString& strKey);

    void RemoveAll();

    std::list<std::unique_ptr<CStringTable>> m_lstStringTables;
    std::map<wxString, CStringTable*> m_mapStringTables;
};
