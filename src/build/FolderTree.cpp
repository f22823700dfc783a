/*
 * Copies folder trees and single files for the build through POSIX calls on exact path bytes.
 * CopyFolderTree makes the target path with CreateFolderPath, then CopyTree walks the source
 * recursively, creating folders and handing each file to CopyOneFile, which streams bytes through
 * CopyBytes. A failure does not stop the walk: the first failure's text is kept and the result
 * turns false.
 */
#include "build/FolderTree.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "build/BuildTexts.h"
#include "korvane_ids.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderSearch.h"
#include "platform/PathRules.h"
#include "platform/Text.h"
#include "platform/WalkedFolder.h"
#include "platform/WholeFile.h"

namespace {

bool CopyTree(const wxString& strSource, const wxString& strTarget, const platform::WalkedFolder* pAbove,
              wxString* pFailure)
{
    bool complete = true;
    // Records only the first failure text and keeps the walk going, so one unreadable file does
    // not stop the rest of the copy.
    auto fail = [&](const wxString& text) {
        if (complete && pFailure)
            *pFailure = text;
        complete = false;
    };
    // Each level points to its caller's level, forming the chain that LeadsBackIntoWalk checks a
    // link's target against.
    const platform::WalkedFolder here{strSource, pAbove, wxString()};
    std::vector<platform::FolderEntry> entries;
    // On a read failure, entries stays empty, so nothing more is copied at this level.
    if (!platform::SearchFolder(strSource, entries))
        fail(wxString::Format("Cannot read the folder \"%s\": %s", strSource, wxSysErrorMsgStr(errno)));
    for (const platform::FolderEntry& entry : entries) {
        const wxString from = platform::EntryPath(strSource, entry.name);
        const wxString to = platform::EntryPath(strTarget, entry.name);
        bool folder = entry.kind == platform::EntryKind::Folder;
        if (entry.kind == platform::EntryKind::Other) {
            // A link to a folder is copied as the folder it leads to, unless
            // it leads back to one that holds it.
            const wxString leadsTo = platform::LinkedFolderTarget(from);
            // An empty target means a dangling link or a special file, which is passed over
            // without counting as a failure.
            if (leadsTo.empty())
                continue;
            if (platform::LeadsBackIntoWalk(here, leadsTo)) {
                fail(wxString::Format(LoadBuildString(IDS_BUILD_RUNTIME_LINK_LOOP), from, leadsTo));
                continue;
            }
            folder = true;
        }
        if (folder) {
            // EEXIST is accepted, so a folder already in the target is merged into rather than
            // failing.
            if (mkdir(platform::ToPathBytes(to).c_str(), 0777) != 0 && errno != EEXIST) {
                fail(wxString::Format("Cannot create the folder \"%s\": %s", to, wxSysErrorMsgStr(errno)));
                continue;
            }
            wxString failure;
            if (!CopyTree(from, to, &here, &failure))
                fail(failure);
        } else if (entry.kind == platform::EntryKind::File) {
            if (const int error = CopyOneFile(from, to, false))
                fail(CopyFailureText(from, to, error));
        }
    }
    return complete;
}

} // namespace

bool CopyFolderTree(const wxString& strSource, const wxString& strTarget, wxString* pFailure)
{
    wxLogNull quiet;
    const wxString target = platform::FoldSeparators(strTarget);
    if (!CreateFolderPath(target)) {
        if (pFailure)
            *pFailure =
                wxString::Format("Cannot create the folder \"%s\": %s", target, wxSysErrorMsgStr(errno));
        return false;
    }
    return CopyTree(platform::FoldSeparators(strSource), target, nullptr, pFailure);
}

namespace {

// Copies what is left of in to out; false with errno set.
bool CopyBytes(int in, int out)
{
    // The kernel copies without a trip through our memory where it can.
    for (;;) {
        // With null offsets the file positions advance. If the kernel copy stops partway with
        // EXDEV, ENOSYS, EINVAL or EOPNOTSUPP, the read/write loop below carries on from there. 1
        // << 30 caps each call at 1 GiB.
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
        // write may take fewer bytes than asked, so the rest of the block is retried until all of
        // got is out.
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
    const std::string from = platform::ToPathBytes(strSource);
    const std::string to = platform::ToPathBytes(strTarget);
    platform::FileDescriptor in(platform::OpenRegularFile(strSource));
    struct stat st;
    if (in.Get() < 0 || fstat(in.Get(), &st) != 0)
        return errno;
    // Replacing means unlinking first and then creating with O_EXCL, so an already absent target
    // (ENOENT) is fine.
    if (bReplace && unlink(to.c_str()) != 0 && errno != ENOENT)
        return errno;
    // The new file starts as 0600 and gets the source's permission bits only after its bytes are
    // in.
    platform::FileDescriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        return !bReplace && errno == EEXIST ? 0 : errno;
    int error = 0;
    if (!CopyBytes(in.Get(), out.Get()) || fchmod(out.Get(), st.st_mode & 07777) != 0)
        error = errno;
    // A failed close counts only when nothing failed before it. Any error removes the target, so
    // no partial copy stays.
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
    // Each level by its exact bytes: a folder name need not be UTF-8.
    const std::string folder = platform::ToPathBytes(strFolder);
    // Searching from index 1 keeps a leading slash from being a level of its own: "/a/b" makes
    // "/a" and then "/a/b", and the last pass takes the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        if (!level.empty() && mkdir(level.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    // mkdir also reports EEXIST when a file of that name exists, so the end checks that the path
    // really is a folder.
    return !folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
