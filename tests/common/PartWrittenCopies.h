// What another user could do with the copy that a save writes beside its
// target, seen while it is being written. For the length of a scope, files
// this process writes may grow to at most the given size: the write that
// would pass it fails with EFBIG (as on a full disk), and at that moment, on
// the writing thread and before the save can go on, the modes of the hidden
// files in the folder are recorded. The limit is the whole process's, so the
// scope should hold only the save under test.
#pragma once

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvtest {

class PartWrittenCopies
{
public:
    PartWrittenCopies(const std::string& folderBytes, rlim_t bytes)
    {
        s_folder = open(folderBytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        s_count = 0;
        struct sigaction action = {};
        action.sa_handler = Record;
        sigemptyset(&action.sa_mask);
        sigaction(SIGXFSZ, &action, &m_oldAction);
        getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        rlimit limit = m_oldLimit;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~PartWrittenCopies()
    {
        setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        sigaction(SIGXFSZ, &m_oldAction, nullptr);
        if (s_folder >= 0)
            close(s_folder);
        s_folder = -1;
    }
    PartWrittenCopies(const PartWrittenCopies&) = delete;
    PartWrittenCopies& operator=(const PartWrittenCopies&) = delete;

    // The permission bits of each hidden file seen part-written.
    std::vector<mode_t> Modes() const { return std::vector<mode_t>(s_modes, s_modes + s_count); }

private:
    static constexpr int kMaxModes = 16;

    // Runs inside the failed write's return: system calls only.
    static void Record(int)
    {
        if (s_folder < 0 || lseek(s_folder, 0, SEEK_SET) != 0)
            return;
        alignas(dirent64) char buffer[4096];
        ssize_t length;
        while ((length = getdents64(s_folder, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                const bool hidden = name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0');
                struct stat st;
                if (hidden && s_count < kMaxModes && fstatat(s_folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    s_modes[s_count++] = st.st_mode & 07777;
            }
        }
    }

    static inline int s_folder = -1;
    static inline mode_t s_modes[kMaxModes] = {};
    static inline volatile sig_atomic_t s_count = 0;

    struct sigaction m_oldAction = {};
    rlimit m_oldLimit{};
};

} // namespace korvtest
