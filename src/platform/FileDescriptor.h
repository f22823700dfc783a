// An open file descriptor that is closed when it goes out of scope.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/Text.h"

namespace platform {

// open() of the file that path names, by its exact bytes, never inherited by
// a child program: a descriptor, or -1 with errno set.
inline int OpenPath(const wxString& path, int flags, mode_t mode = 0666)
{
    return open(ToPathBytes(path).c_str(), flags | O_CLOEXEC, mode);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    // Hands the descriptor over; it is no longer closed here.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// An open folder listing (opendir, fdopendir), closed however the reading
// ends, an exception included.
struct FolderListingCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};
using FolderListing = std::unique_ptr<DIR, FolderListingCloser>;

} // namespace platform
