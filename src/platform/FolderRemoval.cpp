#include "platform/FolderRemoval.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "platform/FileDescriptor.h"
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
    int error = 0;
    {
        const FolderListing dir(fdopendir(listFd));
        if (!dir) {
            close(listFd);
            return false;
        }
        errno = 0;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
            errno = 0;
        }
        error = errno;
    }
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
        GiveOwnerWrite(folderFd);
        std::vector<std::string> names;
        if (!ListFolder(folderFd, names))
            return Fail(path, errno, folderFd, path);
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
    // A folder of this user that a program made read-only (as some tools
    // and caches do) is still this user's to empty: deleting its entries
    // needs its owner's write and search permission, which the owner may
    // give back. The descriptor is the folder opened without following a
    // link; another user's folder is left as it is.
    static void GiveOwnerWrite(int folderFd)
    {
        struct stat st;
        if (fstat(folderFd, &st) != 0 || st.st_uid != geteuid() || !S_ISDIR(st.st_mode))
            return;
        const mode_t needed = S_IWUSR | S_IXUSR;
        if ((st.st_mode & needed) != needed)
            fchmod(folderFd, (st.st_mode & 07777) | needed);
    }

    // The folder open as folderFd, at folderPath, is the one whose
    // permission decided that the entry at path could not go.
    bool Fail(const std::string& path, int error, int folderFd, const std::string& folderPath)
    {
        if (m_failure.error != 0)
            return false;
        m_failure.path = path;
        m_failure.error = error != 0 ? error : EIO;
        struct stat st;
        if ((error == EACCES || error == EPERM) && fstat(folderFd, &st) == 0 && st.st_uid != geteuid()) {
            m_failure.otherUser = true;
            m_failure.folder = folderPath;
            m_failure.owner = st.st_uid;
        }
        return false;
    }

    static std::string Parent(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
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
            return errno == ENOENT || Fail(path, errno, folderFd, Parent(path));
        if (S_ISDIR(st.st_mode))
            return Folder(folderFd, name, path, std::string(), true);
        if (unlinkat(folderFd, name.c_str(), 0) != 0)
            return errno == ENOENT || Fail(path, errno, folderFd, Parent(path));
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
            const int error = errno;
            // A folder that cannot be opened stands in the way itself when
            // it is another user's.
            struct stat st;
            if (m_failure.error == 0 && (error == EACCES || error == EPERM) &&
                fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid != geteuid()) {
                Fail(path, error, folderFd, Parent(path));
                m_failure.otherUser = true;
                m_failure.folder = path;
                m_failure.owner = st.st_uid;
                return false;
            }
            return Fail(path, error, folderFd, Parent(path));
        }
        const bool whole = Entries(fd, path, keep);
        close(fd);
        if (!whole || !removeItself)
            return whole;
        if (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
            return errno == ENOENT || Fail(path, errno, folderFd, Parent(path));
        Deleted();
        return true;
    }

    RemovalFailure& m_failure;
    const std::function<void()>& m_onEntry;
};

} // namespace

bool IsFolderEmpty(int folderFd, int& error)
{
    std::vector<std::string> names;
    error = 0;
    if (!ListFolder(folderFd, names)) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    return names.empty();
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
