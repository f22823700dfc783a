// Runs a piece of a test against a full disk: a child process gets a mount
// namespace of its own (and a user namespace when not root), mounts a tmpfs
// of the given size on an empty folder and runs the body there. The body's
// text comes back to the parent ("" when everything held); the mount goes
// with the child.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "common/ChildRun.h"

namespace korvtest {

// What RunOnSmallFileSystem returns when this machine gives no namespaces.
inline const std::string kNoSmallFileSystem = "no small file system here";

namespace detail {

inline bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

inline bool EnterPrivateMounts()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0)
        return unshare(CLONE_NEWNS) == 0;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    return WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

} // namespace detail

// mountPoint must be an empty folder the caller owns. The body runs in a
// child process (see RunInChild).
inline std::string RunOnSmallFileSystem(const std::string& mountPoint, size_t bytes,
                                        const std::function<std::string()>& body)
{
    return RunInChild([&]() -> std::string {
        if (!detail::EnterPrivateMounts() ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  ("size=" + std::to_string(bytes)).c_str()) != 0)
            return kNoSmallFileSystem;
        return body();
    });
}

} // namespace korvtest
