// The files of a site that a build must not pack, grouped by folder.
//
// A CIgnoreFolder names one folder relative to the site folder ("" for the
// site folder itself, "/img" for a folder below it) and the excluded file
// names in it. CIgnoreFolderList owns its records; the project record owns the
// list. Names name files and folders on disk and are compared as the file
// system compares them (platform::SameFileName): exactly, here.
#pragma once

#include <memory>
#include <vector>
#include <wx/string.h>

class CIgnoreFolder
{
public:
    explicit CIgnoreFolder(const wxString& name = wxString()) : m_strName(name) {}

    // Appends the name unless an equal one (ignoring case) is present.
    bool AddFile(const wxString& fileName);
    // Removes the first equal name, if any.
    bool RemoveFile(const wxString& fileName);
    // Index of the first equal name in m_lstFiles, or -1.
    int LookupFile(const wxString& fileName) const;

    wxString m_strName;
    std::vector<wxString> m_lstFiles;
};

class CIgnoreFolderList
{
public:
    using Records = std::vector<std::unique_ptr<CIgnoreFolder>>;

    CIgnoreFolderList() = default;
    CIgnoreFolderList(const CIgnoreFolderList&) = delete;
    CIgnoreFolderList& operator=(const CIgnoreFolderList&) = delete;

    // On the first record of that name (a new one appended when there is
    // none): AddFile. Always true.
    bool AddFolderFile(const wxString& folderName, const wxString& fileName);
    // On the first record of that name only: RemoveFile, and the record is
    // deleted once it holds no name. Always true.
    bool RemoveFolderFile(const wxString& folderName, const wxString& fileName);
    // The first record of that name, or nullptr.
    CIgnoreFolder* LookupFolder(const wxString& folderName) const;

    // Appends a record as it stands; the project-file reader uses this and so
    // may create duplicates or empty records.
    CIgnoreFolder* AddTail(std::unique_ptr<CIgnoreFolder> record);
    void RemoveAll() { m_records.clear(); }

    bool empty() const { return m_records.empty(); }
    size_t size() const { return m_records.size(); }
    Records::const_iterator begin() const { return m_records.begin(); }
    Records::const_iterator end() const { return m_records.end(); }

private:
    Records m_records;
};
