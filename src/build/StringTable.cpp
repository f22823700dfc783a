/*
 * Owns its strings in a block-ordered list and finds them by name through a map of pointers into
 * that list.
 */
#include "build/StringTable.h"

CStringTable::CStringTable(const wxString& strKey) : m_strKey(strKey)
{
}

CStringTable::~CStringTable() = default;

wxString& CStringTable::StringValueRef(const wxString& strName)
{
    const auto found = m_mapStrings.find(strName);
    if (found != m_mapStrings.end())
        return found->second->m_strValue;
    // A missing name is appended, so the reference returned is the value of the new last string.
    AddString(strName, wxString());
    return m_lstStrings.back()->m_strValue;
}

void CStringTable::AddString(const wxString& strName, const wxString& strValue)
{
    m_lstStrings.push_back(std::make_unique<CVersionInfoString>(strName, strValue));
    m_mapStrings[strName] = m_lstStrings.back().get();
}
