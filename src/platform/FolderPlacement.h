// Putting a finished folder in place of another in one step, and the lock
// that keeps two writers of one folder apart: the stand-ins for MoveFileEx
// and LockFileEx that the build uses for its output folder.
#pragma once

#include <sys/types.h>
#include <wx/string.h>

namespace platform {

// Swaps the two entries in one step (both must exist), so that no moment
// sees either path missing. Returns 0 or an errno value; EINVAL, ENOSYS or
// EOPNOTSUPP mean the file system cannot swap, and the caller moves one
// entry aside instead.
int ExchangePaths(const wxString& strFirst, const wxString& strSecond);

// True for the errors of ExchangePaths that mean "not on this file system".
bool IsExchangeUnsupported(int error);

// Writes to the disk whatever the file system that holds the entry still
// keeps in memory, so that a folder put in place afterwards is there whole
// after a power cut too. Returns 0 or an errno value.
int FlushFileSystemOf(const wxString& strPath);

// Makes the entries of the folder (names made, renamed or swapped in it)
// last through a power cut. Returns 0 or an errno value.
int FlushFolderEntries(const wxString& strFolder);

// A path that leads to the open folder itself, whatever it is named or
// moved to meanwhile and whatever takes its old name; empty when the
// system offers none.
wxString OpenedFolderPath(int fd);

// The process's umask, read without changing it (another thread may be
// creating files meanwhile).
mode_t CurrentUmask();

// An exclusive lock on a file, held while the object lives (and dropped by
// the system when the process ends, however it ends). The file is created
// when missing, readable by its owner alone, and left in place afterwards:
// removing it would let a third writer lock a new file while the second
// still waits on the old one. A link in its place is never followed, and a
// file that another user owns is never taken.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock without waiting. False with errno set: EWOULDBLOCK when
    // another holder has it, EPERM when the file belongs to another user,
    // else why the file could not be opened or locked.
    bool TryLock(const wxString& strPath);
    void Unlock();

    // After a failed TryLock: the other user who owns what stands at the
    // path (EPERM, or a file, link or folder that cannot be opened as this
    // user's lock file) or whose process holds the lock (EWOULDBLOCK); -1
    // when no other user is known to stand in the way.
    long OtherUser() const { return m_otherUser; }

private:
    int m_fd = -1;
    long m_otherUser = -1;
};

} // namespace platform
