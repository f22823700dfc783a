#include "platform/FolderRemoval.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "platform/Text.h"

namespace platform {

int OpenFolderAt(int folderFd, const std::string& name)
{
    return openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

namespace {

// The names in the open folder, without "." and "..". The folder's own
// descriptor stays open for the caller; the listing reads a second one.
bool ListFolder(int folderFd, std::vector<std::string>& names)
{
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

std::string Child(const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "/" + name;
}

class Remover
{
public:
    Remover(RemovalFailure& failure, const std::function<void()>& onEntry)
        : m_failure(failure), m_onEntry(onEntry)
    {
    }

    // Deletes the entries of the folder at path (relative to where the
    // removal began), keeping keep below it.
    bool Entries(int folderFd, const std::string& path, const std::string& keep)
    {
        std::vector<std::string> names;
        if (!ListFolder(folderFd, names))
            return Fail(path, errno);
        const std::string keepHere = keep.substr(0, keep.find('/'));
        const std::string keepBelow =
            keep.find('/') == std::string::npos ? std::string() : keep.substr(keep.find('/') + 1);
        bool whole = true;
        for (const std::string& name : names) {
            if (!keep.empty() && name == keepHere) {
                // The kept entry itself, or a folder on the way to it.
                if (!keepBelow.empty())
                    whole = Folder(folderFd, name, Child(path, name), keepBelow, false) && whole;
                continue;
            }
            whole = Entry(folderFd, name, Child(path, name)) && whole;
        }
        return whole;
    }

private:
    bool Fail(const std::string& path, int error)
    {
        if (m_failure.error == 0) {
            m_failure.path = path;
            m_failure.error = error != 0 ? error : EIO;
        }
        return false;
    }

    void Deleted()
    {
        if (m_onEntry)
            m_onEntry();
    }

    bool Entry(int folderFd, const std::string& name, const std::string& path)
    {
        struct stat st;
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || Fail(path, errno);
        if (S_ISDIR(st.st_mode))
            return Folder(folderFd, name, path, std::string(), true);
        if (unlinkat(folderFd, name.c_str(), 0) != 0)
            return errno == ENOENT || Fail(path, errno);
        Deleted();
        return true;
    }

    bool Folder(int folderFd, const std::string& name, const std::string& path, const std::string& keep,
                bool removeItself)
    {
        const int fd = OpenFolderAt(folderFd, name);
        if (fd < 0) {
            if (errno == ENOENT)
                return true;
            // Swapped for a link or a file since it was examined: that entry
            // goes, never what it leads to.
            if ((errno == ELOOP || errno == ENOTDIR) && removeItself) {
                if (unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT) {
                    Deleted();
                    return true;
                }
            }
            return Fail(path, errno);
        }
        const bool whole = Entries(fd, path, keep);
        close(fd);
        if (!whole || !removeItself)
            return whole;
        if (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
            return errno == ENOENT || Fail(path, errno);
        Deleted();
        return true;
    }

    RemovalFailure& m_failure;
    const std::function<void()>& m_onEntry;
};

} // namespace

bool IsFolderEmpty(int folderFd)
{
    std::vector<std::string> names;
    return ListFolder(folderFd, names) && names.empty();
}

bool RemoveFolderEntries(int folderFd, const std::string& keep, RemovalFailure& failure,
                         const std::function<void()>& onEntry)
{
    failure = RemovalFailure();
    return Remover(failure, onEntry).Entries(folderFd, std::string(), keep);
}

std::uint64_t FolderDiskUsage(int folderFd)
{
    std::vector<std::string> names;
    ListFolder(folderFd, names);
    std::uint64_t bytes = 0;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
        if (!S_ISDIR(st.st_mode))
            continue;
        const int fd = OpenFolderAt(folderFd, name);
        if (fd >= 0) {
            bytes += FolderDiskUsage(fd);
            close(fd);
        }
    }
    return bytes;
}

std::uint64_t FreeDiskSpace(int fd)
{
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) != 0)
        return 0;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

wxString UserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return FromPathBytes(std::string(found->pw_name));
    return wxString::Format("%lu", static_cast<unsigned long>(uid));
}

} // namespace platform
