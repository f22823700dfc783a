#include "build/FolderTree.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "platform/FolderSearch.h"
#include "platform/PathRules.h"
#include "platform/Text.h"

namespace {

wxString ChildPath(const wxString& folder, const wxString& name)
{
    return platform::FoldSeparators(folder + platform::PathSeparator() + name);
}

} // namespace

void DeleteFolderTree(const wxString& strFolder)
{
    // The build runs on a worker thread; wx's own error logging would pop up
    // dialogs later for failures that are meant to pass silently.
    wxLogNull quiet;
    if (platform::GetEntryKind(strFolder) != platform::EntryKind::Folder) {
        if (wxFileName::Exists(strFolder, wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW))
            wxRemoveFile(strFolder);
        return;
    }
    std::vector<platform::FolderEntry> entries;
    platform::SearchFolder(strFolder, entries);
    for (const platform::FolderEntry& entry : entries) {
        const wxString path = ChildPath(strFolder, entry.name);
        if (entry.kind == platform::EntryKind::Folder)
            DeleteFolderTree(path);
        else
            wxRemoveFile(path);
    }
    wxRmdir(strFolder);
}

bool CopyFolderTree(const wxString& strSource, const wxString& strTarget, wxString* pFailure)
{
    wxLogNull quiet;
    bool complete = true;
    auto fail = [&](const wxString& text) {
        if (complete && pFailure)
            *pFailure = text;
        complete = false;
    };
    if (!CreateFolderPath(strTarget))
        fail(wxString::Format("Cannot create the folder \"%s\": %s", strTarget, wxSysErrorMsgStr(errno)));
    std::vector<platform::FolderEntry> entries;
    if (!platform::SearchFolder(platform::FoldSeparators(strSource), entries))
        fail(wxString::Format("Cannot read the folder \"%s\": %s", strSource, wxSysErrorMsgStr(errno)));
    for (const platform::FolderEntry& entry : entries) {
        const wxString from = ChildPath(strSource, entry.name);
        const wxString to = ChildPath(strTarget, entry.name);
        if (entry.kind == platform::EntryKind::Folder) {
            wxString failure;
            if (!CopyFolderTree(from, to, &failure))
                fail(failure);
        } else if (entry.kind == platform::EntryKind::File) {
            if (const int error = CopyOneFile(from, to, false))
                fail(CopyFailureText(from, to, error));
        }
    }
    return complete;
}

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Copies what is left of in to out; false with errno set.
bool CopyBytes(int in, int out)
{
    // The kernel copies without a trip through our memory where it can.
    for (;;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    std::vector<char> buffer(1 << 18);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = write(out, buffer.data() + done, size_t(got - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += n;
        }
    }
}

} // namespace

int CopyOneFile(const wxString& strSource, const wxString& strTarget, bool bReplace)
{
    const std::string from = platform::ToAnsi(strSource);
    const std::string to = platform::ToAnsi(strTarget);
    Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (in.Get() < 0 || fstat(in.Get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (bReplace && unlink(to.c_str()) != 0 && errno != ENOENT)
        return errno;
    Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        return !bReplace && errno == EEXIST ? 0 : errno;
    int error = 0;
    if (!CopyBytes(in.Get(), out.Get()) || fchmod(out.Get(), st.st_mode & 07777) != 0)
        error = errno;
    if (close(out.Release()) != 0 && error == 0)
        error = errno;
    if (error != 0)
        unlink(to.c_str());
    return error;
}

wxString CopyFailureText(const wxString& strSource, const wxString& strTarget, int error)
{
    return wxString::Format("Cannot copy \"%s\" to \"%s\": %s", strSource, strTarget,
                            wxSysErrorMsgStr(error));
}

bool CreateFolderPath(const wxString& strFolder)
{
    wxLogNull quiet;
    if (wxFileName::DirExists(strFolder))
        return true;
    return wxFileName::Mkdir(strFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}
