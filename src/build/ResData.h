// CResData: edits the resources of one program file on disk.
//
// The build worker keeps one on its stack per update cycle on the output
// program (a copy of lumbrex): it opens an update, queues a change (the icon
// group, a string-table entry or the splash picture) and commits it. Each
// editing operation reads the file as it lies on disk, never the changes
// queued before it, so two entries of one string block set in one update
// keep only the second.
#pragma once

#include "platform/ResourceModule.h"
#include "platform/ResourceUpdate.h"

#include <cstddef>
#include <memory>
#include <wx/string.h>

// The most UTF-16 units that one string-table entry holds: its count is a
// 16-bit number.
constexpr size_t kMaxStringEntryLength = 0xFFFF;

class CResData
{
public:
    CResData();
    // Commits an update that is still open.
    virtual ~CResData();

    CResData(const CResData&) = delete;
    CResData& operator=(const CResData&) = delete;

    // Opens an update that keeps the file's resources. False (path not
    // stored) when the file cannot be updated.
    bool BeginUpdate(const wxString& strFileName);

    // Commits and closes the update. False when none is open or the commit
    // fails; a failed commit is reported in a message box, or, when
    // pFailure is given, its text is put there for the caller to report.
    bool EndUpdate(wxString* pFailure = nullptr);

    // Queues the replacement of icon group 128 and its images with those of
    // an icon file held whole in memory. False only when the program file
    // cannot be loaded; a buffer that is not an icon file (its directory or
    // images lie beyond its size or inside the directory, or images are empty
    // or overlap) queues nothing and is also refused with false.
    bool ReplaceIconGroup(const unsigned char* pIconFile, size_t nSize);

    // Queues the string block of nID with its entry set to the first nLength
    // UTF-16 units of strText. False when the program file cannot be loaded
    // or the text is longer than an entry can hold (65535 units).
    bool SetStringEntry(unsigned nID, const wxString& strText, size_t nLength);

    // Queues the picture file as resource "DATA" / "splash.jpg". False when
    // the file cannot be read or is empty.
    bool AddSplashImage(const wxString& strFileName);

private:
    std::unique_ptr<platform::ResourceUpdate> m_hUpdate;
    wxString m_strFileName;
};

// True when the module holds the resource in language 1033.
bool HasLanguage1033(const platform::ResourceModule& module, const platform::ResId& type,
                     const platform::ResId& name);
