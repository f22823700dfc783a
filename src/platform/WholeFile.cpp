#include "platform/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileDescriptor.h"
#include "platform/Text.h"

namespace platform {

bool ReadWholeFile(const wxString& path, std::string& bytes)
{
    bytes.clear();
    // Opened without waiting: a named pipe would hold the open until a
    // writer comes. Only then is it known what the path names.
    const FileDescriptor file(open(ToPathBytes(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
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
