#include "platform/FolderPlacement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

wxString OpenedFolderPath(int fd)
{
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    struct stat viaPath, opened;
    if (fd < 0 || stat(path.c_str(), &viaPath) != 0 || fstat(fd, &opened) != 0 ||
        viaPath.st_ino != opened.st_ino || viaPath.st_dev != opened.st_dev)
        return wxString();
    return FromPathBytes(path);
}

mode_t CurrentUmask()
{
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, status))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    // Kernels before 4.7 do not show it: set and restore, the only other way.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

FileLock::~FileLock()
{
    Unlock();
}

namespace {

// The user whose process holds a flock on the file (from /proc/locks), or -1.
long FlockHolder(const struct stat& file)
{
    FILE* locks = fopen("/proc/locks", "re");
    if (!locks)
        return -1;
    long holder = -1;
    char line[256];
    while (holder < 0 && fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiting
        // requests carry "->" before the kind and are passed over.
        char kind[16];
        int pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &major, &minor, &inode) != 5)
            continue;
        if (std::string(kind) != "FLOCK" || inode != file.st_ino || makedev(major, minor) != file.st_dev)
            continue;
        struct stat process;
        if (pid > 0 && stat(("/proc/" + std::to_string(pid)).c_str(), &process) == 0)
            holder = static_cast<long>(process.st_uid);
    }
    fclose(locks);
    return holder;
}

} // namespace

bool FileLock::TryLock(const wxString& strPath)
{
    Unlock();
    m_otherUser = -1;
    const std::string path = ToPathBytes(strPath);
    auto fail = [this](int fd, int error, long otherUser) {
        if (fd >= 0)
            close(fd);
        if (otherUser >= 0 && otherUser != static_cast<long>(geteuid()))
            m_otherUser = otherUser;
        errno = error;
        return false;
    };
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st;
    if (fd < 0) {
        // Whatever stands there (a file not open to this user, a link, a
        // folder), the user who put it there is the one to ask.
        const int error = errno;
        if (lstat(path.c_str(), &st) == 0)
            return fail(-1, error, static_cast<long>(st.st_uid));
        return fail(-1, error, -1);
    }
    if (fstat(fd, &st) != 0)
        return fail(fd, errno, -1);
    if (st.st_uid != geteuid())
        return fail(fd, EPERM, static_cast<long>(st.st_uid));
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        return fail(fd, error, error == EWOULDBLOCK ? FlockHolder(st) : -1);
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
