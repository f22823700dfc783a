// The private working folder of one Halvex run: created with mode 0700 under
// $XDG_RUNTIME_DIR (or the temporary folder, when the site does not fit), holding the unpacked site and
// the router script. CHalvexApp owns it and removes it on every way
// out; removal never follows a symbolic link, so the linked excluded files in
// Resource/Data survive it. The folder holds a lock file that its owner keeps
// locked (flock) for as long as it lives, so that a later run can tell a
// folder whose owner was killed from one that is in use.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace halvex {

class CPrivateFolder
{
public:
    CPrivateFolder() = default;
    ~CPrivateFolder() { Remove(); }
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;

    // bytes and entries: what will be unpacked into the folder. Throws
    // CHalvexError when no folder can be made.
    void Create(std::uint64_t bytes = 0, std::uint64_t entries = 0);
    const std::string& Path() const { return m_strPath; }
    // The open lock file, -1 before Create; a forked process that keeps it
    // open keeps the folder in use.
    int LockFd() const { return m_lockFd; }
    // Safe to call more than once; a no-op before Create.
    void Remove();
    // Notes PHP's process group in the folder, so that a start that finds
    // the folder abandoned can end what is left of it.
    void RecordServer(pid_t group) const;

    // The folder under which Create makes its folder: $XDG_RUNTIME_DIR, a
    // file system in memory that sessions keep small, unless what will be
    // unpacked does not fit there or its path is too long for the owner
    // check's socket or holds a ':'; then $TMPDIR, else /tmp.
    static std::string BaseFolder(std::uint64_t bytes = 0, std::uint64_t entries = 0);
    // Removes the private folders in the base folders whose lock nobody holds,
    // or that have lost their lock file: their owner is gone. The PHP processes recorded in such a folder are
    // ended first. Returns how many it removed.
    static int RemoveAbandoned();
    // Deletes path and everything below it without following any link: a
    // link is removed, never what it points to. The entry of path named last
    // goes only once everything else has gone, and stays when anything is
    // left. Returns false when something could not be deleted.
    static bool RemoveTree(const std::string& path, const std::string& last = {});

    // The lock file's name inside the folder.
    static constexpr const char* kLockName = "owner.lock";
    // The file that records PHP's process group.
    static constexpr const char* kServerName = "server.pid";

private:
    std::string m_strPath;
    int m_lockFd = -1;
};

} // namespace halvex
