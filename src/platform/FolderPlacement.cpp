#include "platform/FolderPlacement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Text.h"

namespace platform {

int ExchangePaths(const wxString& strFirst, const wxString& strSecond)
{
    const std::string first = ToPathBytes(strFirst);
    const std::string second = ToPathBytes(strSecond);
    if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
        return 0;
    return errno;
}

bool IsExchangeUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

namespace {

// Opens the entry and runs a flush on it: 0 or the errno value of what failed.
int FlushOpened(const wxString& strPath, int flags, int (*flush)(int))
{
    const int fd = open(ToPathBytes(strPath).c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = flush(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

} // namespace

int FlushFileSystemOf(const wxString& strPath)
{
    return FlushOpened(strPath, O_RDONLY | O_NOFOLLOW, syncfs);
}

int FlushFolderEntries(const wxString& strFolder)
{
    return FlushOpened(strFolder, O_RDONLY | O_DIRECTORY, fsync);
}

FileLock::~FileLock()
{
    Unlock();
}

bool FileLock::TryLock(const wxString& strPath)
{
    Unlock();
    const int fd = open(ToPathBytes(strPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::Unlock()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
