// Whole runs that start the real web server take turns across every test
// program of the suite: two shells that start together may both find the
// same port pair free. The turn is an exclusive lock on a file of the user's
// own, so that another user's runs on the same machine (and the file they
// left behind) never stand in the way.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvtest {

class ServedRunTurn
{
public:
    ServedRunTurn()
    {
        const std::string path = "/tmp/lumbrex-served-run-" + std::to_string(getuid()) + ".lock";
        m_fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat info;
        if (m_fd >= 0 && (fstat(m_fd, &info) != 0 || info.st_uid != getuid())) {
            close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            flock(m_fd, LOCK_EX);
    }
    ~ServedRunTurn()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ServedRunTurn(const ServedRunTurn&) = delete;
    ServedRunTurn& operator=(const ServedRunTurn&) = delete;

    // False when no turn could be taken (the file is not ours or cannot be
    // made); the run then goes ahead without waiting.
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace korvtest
