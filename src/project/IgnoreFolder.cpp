/*
 * Keeps excluded file names grouped by folder record, with no repeated name within a record as
 * platform::SameFileName judges names. The list finds a record by name, creates it on the first
 * add and erases it once its last name is removed.
 */
#include "project/IgnoreFolder.h"

#include <algorithm>

#include "platform/PathRules.h"

bool CIgnoreFolder::AddFile(const wxString& fileName)
{
    // Adding a name that is already present changes nothing, so repeated adds leave a single
    // entry.
    if (LookupFile(fileName) < 0)
        m_lstFiles.push_back(fileName);
    return true;
}

bool CIgnoreFolder::RemoveFile(const wxString& fileName)
{
    const int index = LookupFile(fileName);
    if (index >= 0)
        m_lstFiles.erase(m_lstFiles.begin() + index);
    return true;
}

int CIgnoreFolder::LookupFile(const wxString& fileName) const
{
    for (size_t i = 0; i < m_lstFiles.size(); ++i) {
        if (platform::SameFileName(m_lstFiles[i], fileName))
            return int(i);
    }
    return -1;
}

bool CIgnoreFolderList::AddFolderFile(const wxString& folderName, const wxString& fileName)
{
    CIgnoreFolder* record = LookupFolder(folderName);
    if (!record)
        record = AddTail(std::make_unique<CIgnoreFolder>(folderName));
    return record->AddFile(fileName);
}

bool CIgnoreFolderList::RemoveFolderFile(const wxString& folderName, const wxString& fileName)
{
    // An iterator is used instead of LookupFolder so the record can be erased in place. A folder
    // with no record is not an error.
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto& record) {
        return platform::SameFileName(record->m_strName, folderName);
    });
    if (it == m_records.end())
        return true;
    (*it)->RemoveFile(fileName);
    if ((*it)->m_lstFiles.empty())
        m_records.erase(it);
    return true;
}

CIgnoreFolder* CIgnoreFolderList::LookupFolder(const wxString& folderName) const
{
    for (const auto& record : m_records) {
        if (platform::SameFileName(record->m_strName, folderName))
            return record.get();
    }
    return nullptr;
}

CIgnoreFolder* CIgnoreFolderList::AddTail(std::unique_ptr<CIgnoreFolder> record)
{
    // The returned pointer stays valid while the vector grows, because the unique_ptr keeps the
    // record where it is.
    m_records.push_back(std::move(record));
    return m_records.back().get();
}
