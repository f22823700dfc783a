#include "halvex/PrivateFolder.h"

#include "halvex/HalvexError.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace halvex {

namespace {

bool IsWritableFolder(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

// Removes the entries of the open folder dirFd (which it closes), then the
// folder name in parentFd. Works on descriptors so that a link met anywhere is
// unlinked, not entered.
bool RemoveFolderAt(int parentFd, const std::string& name, int dirFd)
{
    // A site may have made one of its folders read-only; we own them all.
    fchmod(dirFd, S_IRWXU);
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            names.push_back(entryName);
    }
    for (const std::string& entryName : names) {
        struct stat st;
        if (fstatat(dirFd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int childFd =
                openat(dirFd, entryName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0 || !RemoveFolderAt(dirFd, entryName, childFd))
                ok = false;
        } else if (unlinkat(dirFd, entryName.c_str(), 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

} // namespace

std::string CPrivateFolder::BaseFolder()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (IsWritableFolder(std::getenv(name)))
            return std::getenv(name);
    return "/tmp";
}

void CPrivateFolder::Create()
{
    std::string pattern = BaseFolder();
    if (pattern.back() != '/')
        pattern += '/';
    pattern += "halvex-XXXXXX";
    // mkdtemp makes the folder with mode 0700 and a name nobody can predict.
    if (!mkdtemp(pattern.data()))
        throw CHalvexError(SystemErrorText("cannot create a private folder in " + BaseFolder(), errno));
    m_strPath = pattern;
}

void CPrivateFolder::Remove()
{
    if (m_strPath.empty())
        return;
    RemoveTree(m_strPath);
    m_strPath.clear();
}

bool CPrivateFolder::RemoveTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0;
    const int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    return RemoveFolderAt(AT_FDCWD, path, dirFd);
}

} // namespace halvex
