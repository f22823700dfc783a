/*
 * Owns its tables in a list that keeps block order, and finds them by key through a map of
 * pointers into that list; RemoveAll empties both.
 */
#include "build/StringFileInfo.h"

CStringFileInfo::CStringFileInfo() = default;

CStringFileInfo::~CStringFileInfo() = default;

CStringTable& CStringFileInfo::AddStringTable(const wxString& strKey)
{
    m_lstStringTables.push_back(std::make_unique<CStringTable>(strKey));
    m_mapStringTables[strKey] = m_lstStringTables.back().get();
    return *m_lstStringTables.back();
}

void CStringFileInfo::RemoveAll()
{
    m_mapStringTables.clear();
    m_lstStringTables.clear();
}
