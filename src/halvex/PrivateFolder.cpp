#include "halvex/PrivateFolder.h"

#include "halvex/HalvexError.h"
#include "halvex/OwnerCheck.h"
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace halvex {

namespace {

constexpr char kPrefix[] = "halvex-";
// The lock file's name until it is locked.
constexpr char kNewLockName[] = ".new-lock";

bool IsWritableFolder(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

// One folder on the way down, with the sub-folders still to remove.
struct OpenFolder
{
    std::string m_strName; // its name in the folder above
    dev_t m_device;
    ino_t m_inode;
    std::vector<std::string> m_pending;
};

// Makes the folder open as dirFd (which it keeps) deletable, removes its
// files and links but the one named keep, and lists its sub-folders.
bool EnterFolder(int dirFd, OpenFolder& folder, const std::string& keep = {})
{
    // A site may have made one of its folders read-only; we own them all.
    fchmod(dirFd, S_IRWXU);
    struct stat st;
    if (fstat(dirFd, &st) != 0)
        return false;
    folder.m_device = st.st_dev;
    folder.m_inode = st.st_ino;
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        return false;
    }
    std::vector<std::string> files;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == keep)
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN)
            isFolder = fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        (isFolder ? folder.m_pending : files).push_back(name);
    }
    closedir(dir);
    bool ok = true;
    for (const std::string& name : files)
        if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
            ok = false;
    return ok;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What /proc tells of one process.
struct ProcessFacts
{
    pid_t m_group = 0;
    // In clock ticks after boot: with its id it names one process, even
    // once the id is taken again.
    unsigned long long m_started = 0;
    uid_t m_owner = 0;
};

// False when the process is gone.
bool ReadProcess(pid_t pid, ProcessFacts& facts)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string text = ReadText(folder + "/stat");
    const size_t close = text.rfind(')');
    struct stat st;
    if (close == std::string::npos || stat(folder.c_str(), &st) != 0)
        return false;
    // The fields after the name begin with the third: the group is the 5th,
    // the start time the 22nd.
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    int i = 3;
    for (; i <= 22 && fields >> field; ++i) {
        if (i == 5)
            facts.m_group = static_cast<pid_t>(std::atol(field.c_str()));
        if (i == 22)
            facts.m_started = std::strtoull(field.c_str(), nullptr, 10);
    }
    facts.m_owner = st.st_uid;
    return i == 23;
}

std::string ProcessStartTime(pid_t pid)
{
    ProcessFacts facts;
    return ReadProcess(pid, facts) ? std::to_string(facts.m_started) : std::string();
}

// True when an argument of the process names something in folder, as those
// of the PHP that Halvex starts there do (its router and its site).
bool RunsIn(pid_t pid, const std::string& folder)
{
    std::istringstream arguments(ReadText("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string argument; std::getline(arguments, argument, '\0');)
        if (argument.rfind(folder + '/', 0) == 0)
            return true;
    return false;
}

// Ends the PHP processes that the folder's abandoned run left: when both
// Halvex and its guardian were killed they still serve the site.
void EndRecordedServer(const std::string& folder)
{
    std::ifstream record(folder + '/' + CPrivateFolder::kServerName);
    long recorded = 0;
    unsigned long long started = 0;
    if (!(record >> recorded >> started) || recorded <= 1)
        return;
    const pid_t group = static_cast<pid_t>(recorded);
    ProcessFacts facts;
    if (ReadProcess(group, facts)) {
        // While the leader lives, nobody else can take its group's id; a
        // leader that is another process means none of ours is left.
        if (facts.m_started == started && facts.m_group == group && facts.m_owner == geteuid())
            kill(-group, SIGKILL);
        return;
    }
    // The leader is gone. Once all of its group had ended too, the group's
    // id may have been taken again, by another program's group whose leader
    // is gone as well. The group is still ours when one of its members runs
    // our PHP: the id has then been taken all along. Only processes of our
    // user that started after our leader are looked at.
    std::vector<std::pair<pid_t, unsigned long long>> members;
    bool ours = false;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid <= 0 || !ReadProcess(pid, facts) || facts.m_group != group ||
                facts.m_owner != geteuid() || facts.m_started < started)
                continue;
            members.emplace_back(pid, facts.m_started);
            ours = ours || RunsIn(pid, folder);
        }
        closedir(proc);
    }
    if (!ours)
        return;
    for (const auto& [pid, memberStarted] : members) {
        // Through a handle that stays with the process it was opened for,
        // checked once it is open.
        platform::ProcessHandle process = platform::ProcessHandle::Open(pid);
        if (process.IsValid() && ReadProcess(pid, facts) && facts.m_started == memberStarted &&
            facts.m_group == group)
            process.Terminate();
    }
}

} // namespace

void CPrivateFolder::RecordServer(pid_t group) const
{
    std::ofstream record(m_strPath + '/' + kServerName, std::ios::trunc);
    record << group << ' ' << ProcessStartTime(group) << '\n';
}

namespace {

// The folders a private folder may go to, in the order of preference.
std::vector<std::string> BaseFolders()
{
    std::vector<std::string> folders;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (IsWritableFolder(std::getenv(name)) &&
            std::find(folders.begin(), folders.end(), std::getenv(name)) == folders.end())
            folders.push_back(std::getenv(name));
    if (std::find(folders.begin(), folders.end(), "/tmp") == folders.end())
        folders.push_back("/tmp");
    return folders;
}

// name in the folder base, which may end in a slash.
std::string InBase(const std::string& base, const std::string& name)
{
    return base.back() == '/' ? base + name : base + '/' + name;
}

// The private folder's path as mkdtemp takes it, in base.
std::string FolderPattern(const std::string& base)
{
    return InBase(base, std::string(kPrefix) + "XXXXXX");
}

// The owner check's socket in the folder must fit in a socket address,
// which holds about a hundred bytes of path: a long $TMPDIR does not. And
// PHP's open_basedir, which may have to name the router, takes no ':' in a
// path.
bool Fits(const std::string& base)
{
    const std::string socket = FolderPattern(base) + '/' + COwnerCheck::kSocketName;
    return socket.size() < sizeof(sockaddr_un{}.sun_path) && base.find(':') == std::string::npos;
}

bool HasRoomFor(const std::string& folder, std::uint64_t bytes, std::uint64_t entries)
{
    struct statvfs st;
    if (statvfs(folder.c_str(), &st) != 0)
        return false;
    // Each entry may take a block more than its bytes; the router and the
    // lock file a few.
    const std::uint64_t block = st.f_frsize ? st.f_frsize : 4096;
    const std::uint64_t needed = bytes + (entries + 8) * block;
    const bool roomForInodes = st.f_files == 0 || st.f_favail >= entries + 8;
    return static_cast<std::uint64_t>(st.f_bavail) * block >= needed && roomForInodes;
}

// True when the folder is named as Create names its folders and holds an
// entry other than a lock file that is being made.
bool HoldsMoreThanANewLock(const std::string& path)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() != sizeof kPrefix - 1 + 6)
        return false;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool more = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        more = more || (name != "." && name != ".." && name != kNewLockName);
    }
    closedir(dir);
    return more;
}

} // namespace

std::string CPrivateFolder::BaseFolder(std::uint64_t bytes, std::uint64_t entries)
{
    std::vector<std::string> folders = BaseFolders();
    // /tmp, always listed, fits.
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [](const std::string& folder) { return !Fits(folder); }),
                  folders.end());
    for (const std::string& folder : folders)
        if (HasRoomFor(folder, bytes, entries))
            return folder;
    // Nowhere has room: the first one fails with the reason.
    return folders.empty() ? "/tmp" : folders.front();
}

void CPrivateFolder::Create(std::uint64_t bytes, std::uint64_t entries)
{
    const std::string base = BaseFolder(bytes, entries);
    std::string pattern = FolderPattern(base);
    // mkdtemp makes the folder with mode 0700 and a name nobody can predict.
    if (!mkdtemp(pattern.data()))
        throw CHalvexError(SystemErrorText("cannot create a private folder in " + base, errno));
    m_strPath = pattern;
    // The lock file gets its name only once it is locked, so that a sweep
    // never finds it unlocked while we live.
    const std::string fresh = m_strPath + '/' + kNewLockName;
    m_lockFd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_lockFd < 0 || flock(m_lockFd, LOCK_EX) != 0 ||
        rename(fresh.c_str(), (m_strPath + '/' + kLockName).c_str()) != 0) {
        const int err = errno;
        Remove();
        throw CHalvexError(SystemErrorText("cannot lock the private folder", err));
    }
}

void CPrivateFolder::Remove()
{
    if (!m_strPath.empty())
        RemoveTree(m_strPath, kLockName);
    m_strPath.clear();
    if (m_lockFd >= 0)
        close(m_lockFd);
    m_lockFd = -1;
}

int CPrivateFolder::RemoveAbandoned()
{
    std::vector<std::string> paths;
    for (const std::string& base : BaseFolders()) {
        if (DIR* dir = opendir(base.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name).rfind(kPrefix, 0) == 0)
                    paths.push_back(InBase(base, entry->d_name));
            closedir(dir);
        }
    }
    int removed = 0;
    for (const std::string& path : paths) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        const std::string lockPath = path + '/' + kLockName;
        int lock = open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // Without a lock file a folder is being made right now, when it holds
        // nothing but the lock file that is not locked yet; anything else is
        // written only after the lock, so its lock went with a removal that
        // failed part-way (as older runs removed it first).
        if (lock < 0) {
            if (errno != ENOENT || !HoldsMoreThanANewLock(path))
                continue;
            // What it holds may be the lock file itself, which got its name
            // (locked) since we looked for it: look once more.
            lock = open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (lock < 0 && errno != ENOENT)
                continue;
        }
        if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) == 0) {
            EndRecordedServer(path);
            if (RemoveTree(path, kLockName))
                ++removed;
        }
        if (lock >= 0)
            close(lock);
    }
    return removed;
}

bool CPrivateFolder::RemoveTree(const std::string& path, const std::string& last)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0;

    // Depth first with a stack of our own and one open folder at a time, so
    // that neither the call stack nor the descriptors grow with the depth.
    // The way up goes through "..", checked against the folder we came from,
    // so that a folder moved meanwhile is never mistaken for its parent.
    int current = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (current < 0)
        return false;
    bool ok = true;
    std::vector<OpenFolder> stack(1);
    ok = EnterFolder(current, stack.back(), last) && ok;
    for (;;) {
        OpenFolder& top = stack.back();
        if (!top.m_pending.empty()) {
            const std::string name = std::move(top.m_pending.back());
            top.m_pending.pop_back();
            const int child = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                // A link or file now, or gone: remove it as such.
                if (unlinkat(current, name.c_str(), 0) != 0 && errno != ENOENT)
                    ok = false;
                continue;
            }
            OpenFolder entered;
            entered.m_strName = name;
            ok = EnterFolder(child, entered) && ok;
            stack.push_back(std::move(entered));
            close(current);
            current = child;
            continue;
        }
        if (stack.size() == 1)
            break;
        const int parent = openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const OpenFolder& above = stack[stack.size() - 2];
        if (parent < 0 || fstat(parent, &st) != 0 || st.st_dev != above.m_device ||
            st.st_ino != above.m_inode) {
            if (parent >= 0)
                close(parent);
            close(current);
            return false;
        }
        close(current);
        current = parent;
        if (unlinkat(current, top.m_strName.c_str(), AT_REMOVEDIR) != 0)
            ok = false;
        stack.pop_back();
    }
    // Whatever is left, last stays with it.
    if (ok && !last.empty() && unlinkat(current, last.c_str(), 0) != 0 && errno != ENOENT)
        ok = false;
    close(current);
    return ok && unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace halvex
