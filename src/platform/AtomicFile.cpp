#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The same bound the kernel puts on a chain of links.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows path through its chain of links to the name that is to be replaced.
// The final name need not exist (a dangling link saves a new file there).
int ResolveTarget(std::string path, std::string& target)
{
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            target = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = path;
            return 0;
        }
        std::string link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        for (;;) {
            const ssize_t n = readlink(path.c_str(), &link[0], link.size());
            if (n < 0)
                return errno;
            if (size_t(n) < link.size()) {
                link.resize(size_t(n));
                break;
            }
            link.resize(link.size() * 2);
        }
        if (link.empty())
            return ENOENT;
        path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
    return ELOOP;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The mode a file created now with 0666 would get: the process's umask
// read without changing it, as another thread may be creating files.
mode_t NewFileMode()
{
    unsigned int mask = 022;
    bool found = false;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
    }
    if (!found) { // a kernel that does not show it (before 4.7)
        mask = umask(022);
        umask(mask);
    }
    return 0666 & ~mode_t(mask);
}

// Creates an unused name beside the target, readable and writable by its
// owner alone: until the data is complete and takes the target's mode, the
// copy (or what a killed save leaves of it) shows nobody else what it holds.
int CreateTemporary(const std::string& target, std::string& temp)
{
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937_64 random(seed());
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(8, 'x');
        for (char& c : suffix)
            c = kLetters[random() % (sizeof kLetters - 1)];
        temp = folder + "/." + base + "." + suffix;
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the data over the file itself: for a writable file in a folder
// that takes no new name. The room is claimed first, so a full disk or a
// file size limit leaves the old file as it was.
int WriteInPlace(const std::string& target, const char* data, size_t size)
{
    const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    auto fail = [fd](int error) {
        close(fd);
        return error;
    };
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    if (off_t(size) > st.st_size) {
        const int error = posix_fallocate(fd, 0, off_t(size));
        if (error != 0 && error != EOPNOTSUPP)
            return fail(error);
    }
    if (lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, data, size) || ftruncate(fd, off_t(size)) != 0 ||
        fsync(fd) != 0)
        return fail(errno);
    return close(fd) != 0 ? errno : 0;
}

} // namespace

int WriteFileAtomically(const std::string& pathBytes, const void* data, size_t size)
{
    if (pathBytes.empty())
        return ENOENT;
    std::string target;
    if (const int error = ResolveTarget(pathBytes, target))
        return error;

    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (!S_ISREG(existing.st_mode))
            return EINVAL;
        // A file that nobody may write is read-only, even to root.
        if ((existing.st_mode & 0222) == 0)
            return EACCES;
        // The system's own reason (a read-only file system is not a
        // permission).
        if (access(target.c_str(), W_OK) != 0)
            return errno;
    } else if (errno != ENOENT) {
        return errno;
    }

    std::string temp;
    int fd = CreateTemporary(target, temp);
    if (fd < 0) {
        // A folder that its user may not write can still hold a file that he
        // may: that file is saved in place, as editors do.
        if (exists && (errno == EACCES || errno == EPERM))
            return WriteInPlace(target, static_cast<const char*>(data), size);
        return errno;
    }
    auto fail = [&](int error) {
        if (fd >= 0)
            close(fd);
        unlink(temp.c_str());
        return error;
    };
    if (!WriteAll(fd, static_cast<const char*>(data), size))
        return fail(errno);
    if (exists) {
        // The owner is kept where we may give it away; the mode always is.
        const bool ownerKept = fchown(fd, existing.st_uid, existing.st_gid) == 0;
        (void)ownerKept;
        if (fchmod(fd, existing.st_mode & 07777) != 0)
            return fail(errno);
    } else if (fchmod(fd, NewFileMode()) != 0) {
        return fail(errno);
    }
    if (fsync(fd) != 0)
        return fail(errno);
    const int closing = close(fd);
    fd = -1;
    if (closing != 0)
        return fail(errno);
    if (rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);

    // The new name itself lasts only once the folder is on disk too.
    const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return 0;
}

} // namespace platform
