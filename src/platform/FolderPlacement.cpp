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

int FlushFileSystemOf(const wxString& strPath)
{
    const int fd = open(ToPathBytes(strPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    const int error = syncfs(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

int FlushFolderEntries(const wxString& strFolder)
{
    const int fd = open(ToPathBytes(strFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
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
