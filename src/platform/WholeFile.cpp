#include "platform/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileDescriptor.h"
#include "platform/Text.h"

namespace platform {

int OpenRegularFile(const wxString& path)
{
    // Opened without waiting: a named pipe would hold the open until a
    // writer comes. Only then is it known what the path names.
    FileDescriptor file(OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    struct stat info;
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int flags = fcntl(file.Get(), F_GETFL);
    if (flags != -1)
        fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return file.Release();
}

bool ReadWholeFile(const wxString& path, std::string& bytes)
{
    bytes.clear();
    const FileDescriptor file(OpenRegularFile(path));
    struct stat info;
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0)
        return false;
    std::string read(size_t(info.st_size), '\0');
    size_t done = 0;
    while (done < read.size()) {
        const ssize_t n = ::read(file.Get(), &read[done], read.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    bytes = std::move(read);
    return true;
}

} // namespace platform
