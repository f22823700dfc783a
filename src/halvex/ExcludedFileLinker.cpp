#include "halvex/ExcludedFileLinker.h"

#include "halvex/HalvexError.h"
#include "halvex/PrivateFolder.h"

#include <cerrno>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace halvex {

namespace {

// How many folders pass between two questions whether to stop.
constexpr size_t kStopCheckEvery = 64;

std::string Join(const std::string& folder, const std::string& relative)
{
    return relative.empty() ? folder : folder + '/' + relative;
}

struct FolderEntry
{
    std::string m_strName;
    bool m_bFolder;
};

// The entries of the open folder fd (which stays open), without "." and "..".
// Links count as files: the unpacked tree holds none, and in the web root a
// link is linked to as it stands. A folder that cannot be read is an error
// with its reason: taken for empty, it would lose what it holds.
std::vector<FolderEntry> ReadFolderAt(int fd, const std::string& path)
{
    std::vector<FolderEntry> entries;
    const int listFd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        const int err = errno;
        if (listFd >= 0)
            close(listFd);
        throw CHalvexError(SystemErrorText("cannot read the folder " + path, err));
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            folder = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, folder});
    }
    const int err = errno;
    closedir(dir);
    if (err != 0)
        throw CHalvexError(SystemErrorText("cannot read the folder " + path, err));
    return entries;
}

// The entries of the folder at path, as ReadFolderAt; none when there is no
// such folder.
std::vector<FolderEntry> ReadFolder(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return {};
    if (fd < 0)
        throw CHalvexError(SystemErrorText("cannot read the folder " + path, errno));
    try {
        std::vector<FolderEntry> entries = ReadFolderAt(fd, path);
        close(fd);
        return entries;
    } catch (...) {
        close(fd);
        throw;
    }
}

std::string LastPart(const std::string& relative)
{
    const size_t slash = relative.find_last_of('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Descriptors of a few folders opened last, by their index in the folder
// list: a folder below one of them is reached from it in one step, instead
// of by its whole path, which the kernel walks part by part. That keeps deep
// chains linear.
class CRecentFolders
{
public:
    CRecentFolders() = default;
    ~CRecentFolders()
    {
        for (const auto& entry : m_entries)
            close(entry.second);
    }
    CRecentFolders(const CRecentFolders&) = delete;
    CRecentFolders& operator=(const CRecentFolders&) = delete;

    int Find(size_t index) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == index)
                return entry.second;
        return -1;
    }
    // Takes over fd (ignored when negative).
    void Add(size_t index, int fd)
    {
        if (fd < 0)
            return;
        if (m_entries.size() == kKeep) {
            close(m_entries.front().second);
            m_entries.pop_front();
        }
        m_entries.emplace_back(index, fd);
    }

private:
    static constexpr size_t kKeep = 16;
    std::deque<std::pair<size_t, int>> m_entries;
};

void MakeLink(const std::string& target, const std::string& link)
{
    if (symlink(target.c_str(), link.c_str()) != 0)
        throw CHalvexError(SystemErrorText("cannot link " + link + " to " + target, errno));
}

// One folder of the unpacked site, listed parents first.
struct SiteFolder
{
    std::string m_strRelative; // "" for the site folder itself
    size_t m_nParent;          // index of the parent; the root is its own parent
    bool m_bHoldsFile = false; // a packed file lies in it or below it
    bool m_bLinked = false;    // it, or a folder above it, becomes a link
    // Without a packed file: its folder in the web root is there and can be
    // written, and so is every folder below it.
    bool m_bWritable = false;
    bool m_bMade = false; // its folder in the web root is there
};

class CStopCheck
{
public:
    explicit CStopCheck(const std::function<bool()>& stopRequested) : m_stopRequested(stopRequested) {}
    void Tick()
    {
        if (++m_nCount % kStopCheckEvery == 0 && m_stopRequested && m_stopRequested())
            throw CHalvexError("stopped while linking the excluded files");
    }

private:
    const std::function<bool()>& m_stopRequested;
    size_t m_nCount = 0;
};

// Every folder of the site, parents before children, with what lies below
// each, in one walk: each entry is looked at once, whatever the depth.
std::vector<SiteFolder> ListSiteFolders(const std::string& siteFolder, CStopCheck& stop)
{
    std::vector<SiteFolder> folders{{"", 0}};
    CRecentFolders recent;
    for (size_t i = 0; i < folders.size(); ++i) {
        stop.Tick();
        const std::string relative = folders[i].m_strRelative;
        const int parentFd = i == 0 ? -1 : recent.Find(folders[i].m_nParent);
        const int fd = parentFd >= 0
                           ? openat(parentFd, LastPart(relative).c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : open(Join(siteFolder, relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw CHalvexError(
                SystemErrorText("cannot read the folder " + Join(siteFolder, relative), errno));
        std::vector<FolderEntry> entries;
        try {
            entries = ReadFolderAt(fd, Join(siteFolder, relative));
        } catch (...) {
            close(fd);
            throw;
        }
        for (const FolderEntry& entry : entries) {
            if (entry.m_bFolder) {
                folders.push_back({relative.empty() ? entry.m_strName : relative + '/' + entry.m_strName, i});
                continue;
            }
            // Mark the folders above; stop at one marked already, so that each
            // is marked once.
            for (size_t up = i; !folders[up].m_bHoldsFile; up = folders[up].m_nParent) {
                folders[up].m_bHoldsFile = true;
                if (up == 0)
                    break;
            }
        }
        recent.Add(i, fd);
    }
    return folders;
}

// Makes folder i of the list in the web root (what is there is kept), from
// its parent's descriptor when that is at hand, else by its whole path, and
// sets whether it is there and can be written. Returns why not, or "".
std::string MakeDataFolder(std::vector<SiteFolder>& folders, size_t i, const std::string& webRoot,
                           CRecentFolders& recent)
{
    SiteFolder& folder = folders[i];
    const std::string path = Join(webRoot, folder.m_strRelative);
    const int parentFd = i == 0 ? -1 : recent.Find(folder.m_nParent);
    const std::string name = LastPart(folder.m_strRelative);
    if (parentFd < 0) {
        try {
            MakeFolders(path);
        } catch (const CHalvexError& error) {
            return error.what();
        }
    } else if (mkdirat(parentFd, name.c_str(), 0777) != 0) {
        const int err = errno;
        struct stat st;
        if (err != EEXIST)
            return SystemErrorText("cannot create the folder " + path, err);
        if (fstatat(parentFd, name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
            return "cannot create the folder " + path + ": a file of that name is in the way";
    }
    folder.m_bMade = true;
    // A link to a folder that the user put there is followed, as by the site.
    const int fd = parentFd < 0 ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    recent.Add(i, fd);
    // An install by another user (root, under /opt) or on a read-only disk.
    if ((parentFd < 0 ? faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS)
                      : faccessat(parentFd, name.c_str(), W_OK | X_OK, AT_EACCESS)) != 0)
        return SystemErrorText("cannot write in the folder " + path, errno);
    folder.m_bWritable = true;
    return {};
}

// Why the user cannot write the regular file at path (a link is followed), or
// "" when they can or it is something else.
std::string WhyNotWritable(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return {};
    return SystemErrorText("cannot write the file " + path, errno);
}

// Copies the file at from to a new file at to, which its owner can write,
// with the same times. Returns why not, or "" (nothing is left at to then).
std::string CopyForTheRun(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        const int err = errno;
        if (in >= 0)
            close(in);
        return SystemErrorText("cannot read the file " + from, err);
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
    std::string failure = out < 0 ? SystemErrorText("cannot create the file " + to, errno) : "";
    char buffer[65536];
    while (failure.empty()) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = SystemErrorText("cannot read the file " + from, errno);
        if (n <= 0)
            break;
        for (ssize_t done = 0; failure.empty() && done < n;) {
            const ssize_t written = write(out, buffer + done, static_cast<size_t>(n - done));
            if (written < 0 && errno != EINTR)
                failure = SystemErrorText("cannot write the file " + to, errno);
            done += written > 0 ? written : 0;
        }
    }
    // Sites compare the times of their data files.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (out >= 0) {
        if (failure.empty() && futimens(out, times) != 0)
            failure = SystemErrorText("cannot write the file " + to, errno);
        if (close(out) != 0 && failure.empty())
            failure = SystemErrorText("cannot write the file " + to, errno);
    }
    close(in);
    if (!failure.empty() && out >= 0)
        unlink(to.c_str());
    return failure;
}

std::string NamedList(const std::string& list, const std::string& name)
{
    return list.empty() ? name : list + ", " + name;
}

} // namespace

void MakeFolders(const std::string& path)
{
    // Walk up to the first folder that exists, then make the missing ones
    // top down; no recursion, so that any depth is fine.
    std::vector<std::string> missing;
    std::string current = path;
    for (;;) {
        struct stat st;
        if (stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw CHalvexError("cannot create the folder " + current +
                                   ": a file of that name is in the way");
            break;
        }
        missing.push_back(current);
        const size_t slash = current.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            break;
        current.erase(slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0777) == 0)
            continue;
        struct stat st;
        if (errno == EEXIST && stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        throw CHalvexError(SystemErrorText("cannot create the folder " + *it, errno));
    }
}

CExcludedFileLinker::CExcludedFileLinker(std::string siteFolder, std::string webRoot)
    : m_strSiteFolder(std::move(siteFolder)), m_strWebRoot(std::move(webRoot))
{
}

std::string CExcludedFileLinker::LinkExcludedFiles(const std::function<bool()>& stopRequested)
{
    m_strUnkeptNote.clear();
    CStopCheck stop(stopRequested);
    std::vector<SiteFolder> folders = ListSiteFolders(m_strSiteFolder, stop);

    // Every folder without a packed file is served from the web root, where
    // what the site writes in it is kept, and must be there: sites check at
    // start that their empty folders exist.
    CRecentFolders dataFolders;
    std::string reason;
    for (size_t i = 0; i < folders.size(); ++i) {
        stop.Tick();
        SiteFolder& folder = folders[i];
        if (folder.m_bHoldsFile)
            continue;
        const SiteFolder& parent = folders[folder.m_nParent];
        // Below a folder that could not be made, nothing can be.
        if (i != 0 && !parent.m_bHoldsFile && !parent.m_bMade)
            continue;
        const std::string failure = MakeDataFolder(folders, i, m_strWebRoot, dataFolders);
        if (reason.empty())
            reason = failure;
    }
    // Only a folder that can be written all the way down is linked: anything
    // else is served from the private copy for this run.
    for (size_t i = folders.size(); i-- > 1;)
        if (!folders[i].m_bWritable)
            folders[folders[i].m_nParent].m_bWritable = false;

    // Nothing packed and all of the web root writable: it is served itself.
    if (folders[0].m_bWritable)
        return m_strWebRoot;

    std::vector<size_t> linkRoots;
    std::string unkept;
    for (size_t i = 0; i < folders.size(); ++i) {
        stop.Tick();
        SiteFolder& folder = folders[i];
        const SiteFolder& parent = folders[folder.m_nParent];
        if (i != 0 && parent.m_bLinked)
            folder.m_bLinked = true;
        else if (i != 0 && folder.m_bWritable) {
            folder.m_bLinked = true;
            linkRoots.push_back(i);
        } else if (!folder.m_bHoldsFile && (i == 0 || parent.m_bHoldsFile))
            unkept = NamedList(unkept, Join(m_strWebRoot, folder.m_strRelative));
    }
    for (size_t i : linkRoots) {
        stop.Tick();
        const std::string sitePath = Join(m_strSiteFolder, folders[i].m_strRelative);
        // The unpacked folder holds at most empty folders: nothing is lost.
        if (!CPrivateFolder::RemoveTree(sitePath))
            throw CHalvexError("cannot replace the folder " + sitePath + " by a link");
        MakeLink(Join(m_strWebRoot, folders[i].m_strRelative), sitePath);
    }

    // What the web root holds beside the folders served from the private
    // copy: excluded files, and folders the archive does not know (the site
    // made them at run time).
    std::string asIs, asIsReason;
    for (const SiteFolder& folder : folders) {
        if (folder.m_bLinked)
            continue;
        stop.Tick();
        const std::string siteFolder = Join(m_strSiteFolder, folder.m_strRelative);
        const std::string dataFolder = Join(m_strWebRoot, folder.m_strRelative);
        for (const FolderEntry& entry : ReadFolder(dataFolder)) {
            const std::string sitePath = siteFolder + '/' + entry.m_strName;
            const std::string dataPath = dataFolder + '/' + entry.m_strName;
            struct stat st;
            if (lstat(sitePath.c_str(), &st) == 0 || errno != ENOENT)
                continue;
            // A file the site ships and writes (a database, a counter) that
            // this user cannot write: linked, the site could not write it at
            // all, so it gets a copy for the run.
            const std::string unwritable = entry.m_bFolder ? std::string() : WhyNotWritable(dataPath);
            const std::string failure = unwritable.empty() ? "" : CopyForTheRun(dataPath, sitePath);
            if (!unwritable.empty() && failure.empty()) {
                unkept = NamedList(unkept, dataPath);
                reason = reason.empty() ? unwritable : reason;
                continue;
            }
            // No room for the copy: the site can still read it.
            if (!failure.empty()) {
                asIs = NamedList(asIs, dataPath);
                asIsReason = asIsReason.empty() ? failure : asIsReason;
            }
            MakeLink(dataPath, sitePath);
        }
    }
    if (!unkept.empty())
        m_strUnkeptNote =
            "what the site writes in " + unkept + " is not kept after this run (" + reason + ")";
    if (!asIs.empty())
        m_strUnkeptNote += (m_strUnkeptNote.empty() ? "" : "; ") + asIs +
                           " cannot be written by the site in this run (" + asIsReason + ")";
    return m_strSiteFolder;
}

} // namespace halvex
