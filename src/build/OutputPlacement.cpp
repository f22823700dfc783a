#include "build/OutputPlacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>
#include <wx/log.h>

#include "build/BuildTexts.h"
#include "korvane_ids.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderPlacement.h"
#include "platform/FolderRemoval.h"
#include "platform/PathRules.h"
#include "platform/ResourceSection.h"
#include "platform/Text.h"

const char* const COutputPlacement::kOutputMarker = "Resource/BuildOutput.txt";
const char* const COutputPlacement::kResourceFolder = "Resource";
const char* const COutputPlacement::kStagingSuffix = ".korvane-staging";
const char* const COutputPlacement::kSetAsideSuffix = ".korvane-old";
const char* const COutputPlacement::kLockSuffix = ".korvane-lock";

namespace {

const char* const kMarkerName = "BuildOutput.txt";

CBuildRefusal OtherUsersEntry(const wxString& strPath, uid_t owner)
{
    return CBuildRefusal::Because(wxString::Format(LoadBuildString(IDS_BUILD_FOLDER_OF_OTHER_USER), strPath,
                                                   platform::UserName(owner)));
}

// Whether the file is a program with a resource section; a failure to read
// it that says nothing of what it holds (too many open files, an I/O
// error) is put in error instead.
bool HasResourceSection(const wxString& program, int& error)
{
    platform::ResourceSection section;
    platform::ResourceError failure;
    if (platform::ReadProgramResources(program, section, failure))
        return !section.IsEmpty();
    const int code = failure.code;
    if (code != ENOEXEC && code != EINVAL && code != EISDIR && code != ENOENT)
        error = code;
    return false;
}

// Whether an errno value of a look at an entry says only that the entry is
// not there or is not what was looked for.
bool IsAnswer(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Whether the entry of the open folder is a regular file (false when it is
// not there); a look that fails otherwise puts its errno value in error.
bool IsRegularAt(int folderFd, const char* name, int& error)
{
    struct stat st;
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISREG(st.st_mode);
    if (!IsAnswer(errno))
        error = errno;
    return false;
}

} // namespace

// What stands at a name of the destination, with the folder open when it is
// a real folder of this user.
struct COutputPlacement::Examined
{
    Kind kind = Kind::Missing;
    int error = 0;
    // Unreadable: what could not be examined, relative to the folder
    // (empty for the folder itself).
    std::string entry;
    uid_t owner = 0;
    std::shared_ptr<platform::FileDescriptor> folder;
    int Fd() const { return folder ? folder->Get() : -1; }
};

// The outcome of removing a work folder: gone, or what stands in the way.
struct COutputPlacement::Removal
{
    bool gone = false;
    Kind kind = Kind::Own;
    uid_t owner = 0;
    std::string entry; // the entry that could not be deleted, relative to the folder
    int error = 0;
    platform::RemovalFailure failure; // of the deletion of the folder's entries
};

COutputPlacement::COutputPlacement(const wxString& strDestination, const wxString& strTitle, StepHook onStep,
                                   ExchangeHook exchange)
    : m_strOutput(platform::JoinPath(strDestination, strTitle)), m_strTitle(strTitle),
      m_onStep(std::move(onStep)), m_exchange(std::move(exchange))
{
    m_strDestination = m_strOutput.Left(m_strOutput.length() - m_strTitle.length());
}

size_t COutputPlacement::WorkNameExtraBytes()
{
    size_t longest = 0;
    for (const char* suffix : {kStagingSuffix, kSetAsideSuffix, kLockSuffix})
        longest = std::max(longest, std::strlen(suffix));
    return 1 + longest;
}

void COutputPlacement::Step(const char* step) const
{
    if (m_onStep)
        m_onStep(step);
}

wxString COutputPlacement::GetWorkPath(const char* suffix) const
{
    return m_strDestination + "." + m_strTitle + suffix;
}

std::string COutputPlacement::WorkName(const char* suffix) const
{
    return "." + platform::ToPathBytes(m_strTitle) + suffix;
}

wxString COutputPlacement::NameOf(const std::string& name) const
{
    return m_strDestination + platform::FromPathBytes(name);
}

int COutputPlacement::OpenDestination() const
{
    return platform::OpenPath(m_strDestination, O_RDONLY | O_DIRECTORY);
}

COutputPlacement::Examined COutputPlacement::Examine(int destFd, const std::string& name) const
{
    Examined result;
    struct stat st;
    if (fstatat(destFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result.kind = errno == ENOENT ? Kind::Missing : Kind::Unreadable;
        result.error = errno;
        return result;
    }
    result.owner = st.st_uid;
    if (!S_ISDIR(st.st_mode)) {
        result.kind = Kind::NotFolder;
        return result;
    }
    auto folder = std::make_shared<platform::FileDescriptor>(platform::OpenFolderAt(destFd, name));
    // The folder is judged by what was opened, so that nothing swapped in
    // after the look above is taken for it.
    if (folder->Get() < 0 || fstat(folder->Get(), &st) != 0) {
        result.kind = errno == ELOOP || errno == ENOTDIR ? Kind::NotFolder : Kind::Unreadable;
        result.error = errno;
        return result;
    }
    result.owner = st.st_uid;
    if (st.st_uid != geteuid()) {
        result.kind = Kind::OtherUser;
        return result;
    }
    result.folder = folder;
    // A look that fails for any other reason than the entry's absence (too
    // many open files, an I/O error) leaves the question open: the folder
    // is then neither taken for the build's own nor for a stranger.
    auto unreadable = [&](const char* entry) {
        result.kind = Kind::Unreadable;
        result.error = errno;
        result.entry = entry;
        return result;
    };
    result.kind = Kind::Unmarked;
    const platform::FileDescriptor resource(platform::OpenFolderAt(folder->Get(), kResourceFolder));
    if (resource.Get() < 0)
        return IsAnswer(errno) ? result : unreadable(kResourceFolder);
    if (fstat(resource.Get(), &st) != 0)
        return unreadable(kResourceFolder);
    if (st.st_uid != geteuid())
        return result;
    struct stat marker;
    if (fstatat(resource.Get(), kMarkerName, &marker, AT_SYMLINK_NOFOLLOW) != 0)
        return IsAnswer(errno) ? result : unreadable(kOutputMarker);
    if (S_ISREG(marker.st_mode) && marker.st_uid == geteuid())
        result.kind = Kind::Own;
    return result;
}

CBuildRefusal COutputPlacement::CheckOutputContent() const
{
    const wxString& output = m_strOutput;
    auto unreadable = [&](const wxString& strWhat, int error) {
        return CBuildRefusal::Because(wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_UNREADABLE), output,
                                                       strWhat, SystemText(error)));
    };
    const platform::FileDescriptor dest(OpenDestination());
    if (dest.Get() < 0) {
        // Nothing there yet (perhaps not even the destination folder).
        if (errno == ENOENT || errno == ENOTDIR)
            return CBuildRefusal();
        return unreadable(m_strDestination, errno);
    }
    const std::string title = platform::ToPathBytes(m_strTitle);
    const Examined found = Examine(dest.Get(), title);
    switch (found.kind) {
    case Kind::Missing:
    case Kind::Own:
        return CBuildRefusal();
    case Kind::Unreadable:
        return unreadable(
            found.entry.empty() ? output : platform::EntryPath(output, platform::FromPathBytes(found.entry)),
            found.error);
    case Kind::NotFolder:
        if (found.owner != geteuid())
            return OtherUsersEntry(output, found.owner);
        return CBuildRefusal::Because(wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_NOT_FOLDER), output));
    case Kind::OtherUser:
        return OtherUsersEntry(output, found.owner);
    case Kind::Unmarked:
        break;
    }
    // Only an earlier build's output is deleted: an empty folder, one that
    // carries the marker every build writes, or one that holds what every
    // build writes (outputs made before the marker existed).
    int error = 0;
    if (platform::IsFolderEmpty(found.Fd(), error))
        return CBuildRefusal();
    if (error != 0)
        return unreadable(output, error);
    const wxString program = platform::JoinPath(output, m_strTitle);
    const bool hasProgram = IsRegularAt(found.Fd(), title.c_str(), error);
    if (error != 0)
        return unreadable(program, error);
    const platform::FileDescriptor resource(platform::OpenFolderAt(found.Fd(), kResourceFolder));
    if (resource.Get() < 0 && !IsAnswer(errno))
        return unreadable(platform::JoinPath(output, kResourceFolder), errno);
    const bool hasArchive = resource.Get() >= 0 && IsRegularAt(resource.Get(), "Velloc.dll", error);
    if (error != 0)
        return unreadable(platform::JoinPath(output, "Resource/Velloc.dll"), error);
    if (hasProgram && hasArchive) {
        if (HasResourceSection(program, error))
            return CBuildRefusal();
        if (error != 0)
            return unreadable(program, error);
    }
    return CBuildRefusal::Because(wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_NOT_EARLIER), output));
}

CBuildRefusal COutputPlacement::Lock()
{
    const wxString lockFile = GetWorkPath(kLockSuffix);
    if (m_lock.TryLock(lockFile))
        return CBuildRefusal();
    const int error = errno;
    if (m_lock.OtherUser() >= 0) {
        const wxString user = platform::UserName(static_cast<uid_t>(m_lock.OtherUser()));
        return CBuildRefusal::Because(
            error == EWOULDBLOCK ? wxString::Format(LoadBuildString(IDS_BUILD_LOCK_HELD_BY_OTHER_USER), user,
                                                    m_strOutput, lockFile)
                                 : wxString::Format(LoadBuildString(IDS_BUILD_LOCK_OF_OTHER_USER), lockFile,
                                                    m_strOutput, user));
    }
    return CBuildRefusal::Because(
        error == EWOULDBLOCK
            ? wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_BUSY), m_strOutput)
            : wxString::Format(LoadBuildString(IDS_BUILD_LOCK_FAILED), lockFile, SystemText(error)));
}

COutputPlacement::Removal COutputPlacement::RemoveWorkFolder(int destFd, const std::string& name) const
{
    Removal removal;
    const Examined found = Examine(destFd, name);
    removal.kind = found.kind;
    removal.owner = found.owner;
    removal.error = found.error;
    removal.entry = found.entry;
    switch (found.kind) {
    case Kind::Missing:
        removal.gone = true;
        return removal;
    case Kind::Unreadable:
    case Kind::NotFolder:
    case Kind::OtherUser:
        return removal;
    case Kind::Unmarked: {
        // A build killed before its marker was written leaves the folder
        // empty, or holding an empty Resource folder.
        unlinkat(found.Fd(), kResourceFolder, AT_REMOVEDIR);
        removal.gone = unlinkat(destFd, name.c_str(), AT_REMOVEDIR) == 0;
        return removal;
    }
    case Kind::Own:
        break;
    }
    // Everything but the marker first: a deletion ended half way, or one
    // that meets an entry it cannot delete, leaves a folder that the next
    // build still knows as its own and tries again.
    platform::RemovalFailure failure;
    if (!platform::RemoveFolderEntries(found.Fd(), kOutputMarker, failure, [this] { Step("deleting"); })) {
        removal.entry = failure.path;
        removal.error = failure.error;
        removal.failure = failure;
        return removal;
    }
    const platform::FileDescriptor resource(platform::OpenFolderAt(found.Fd(), kResourceFolder));
    auto stayed = [&](const std::string& entry) {
        removal.entry = entry;
        removal.error = errno;
        return removal;
    };
    if (resource.Get() < 0 || unlinkat(resource.Get(), kMarkerName, 0) != 0)
        return stayed(kOutputMarker);
    if (unlinkat(found.Fd(), kResourceFolder, AT_REMOVEDIR) != 0)
        return stayed(kResourceFolder);
    if (unlinkat(destFd, name.c_str(), AT_REMOVEDIR) != 0)
        return stayed(std::string());
    removal.gone = true;
    return removal;
}

wxString COutputPlacement::RemovalReason(const wxString& strFolder, const Removal& removal) const
{
    const wxString reason = SystemText(removal.error);
    const platform::RemovalFailure& failure = removal.failure;
    if (!failure.otherUser)
        return reason;
    return wxString::Format(LoadBuildString(IDS_BUILD_IN_OTHER_USERS_FOLDER), reason,
                            failure.folder.empty()
                                ? strFolder
                                : platform::EntryPath(strFolder, platform::FromPathBytes(failure.folder)),
                            platform::UserName(failure.owner));
}

CBuildRefusal COutputPlacement::RemoveLeftovers()
{
    const platform::FileDescriptor dest(OpenDestination());
    if (dest.Get() < 0)
        return CBuildRefusal();
    for (const char* suffix : {kStagingSuffix, kSetAsideSuffix}) {
        const std::string name = WorkName(suffix);
        const Removal removal = RemoveWorkFolder(dest.Get(), name);
        if (removal.gone)
            continue;
        const wxString path = NameOf(name);
        // A link, file or pipe of another user is theirs as much as a folder.
        if (removal.kind == Kind::OtherUser ||
            (removal.kind == Kind::NotFolder && removal.owner != geteuid()))
            return OtherUsersEntry(path, removal.owner);
        if (removal.kind == Kind::Own || removal.kind == Kind::Unreadable)
            return CBuildRefusal::Because(wxString::Format(
                LoadBuildString(IDS_BUILD_LEFTOVER_NOT_REMOVED), path,
                removal.entry.empty() ? path
                                      : platform::EntryPath(path, platform::FromPathBytes(removal.entry)),
                RemovalReason(path, removal)));
        return CBuildRefusal::Because(wxString::Format(LoadBuildString(IDS_BUILD_LEFTOVER_IN_WAY), path));
    }
    return CBuildRefusal();
}

bool COutputPlacement::WriteMarkerAt(int folderFd, const std::string& name, wxString& strFailure) const
{
    const std::string text = platform::ToAnsi(LoadBuildString(IDS_BUILD_OUTPUT_MARKER_TEXT));
    const wxString markerPath = platform::JoinPath(NameOf(name), kOutputMarker);
    auto fail = [&](int error) {
        strFailure =
            wxString::Format(LoadBuildString(IDS_BUILD_FILE_NOT_WRITTEN), markerPath, SystemText(error));
        return false;
    };
    if (folderFd < 0)
        return fail(EBADF);
    if (mkdirat(folderFd, kResourceFolder, 0777) != 0 && errno != EEXIST)
        return fail(errno);
    const platform::FileDescriptor resource(platform::OpenFolderAt(folderFd, kResourceFolder));
    if (resource.Get() < 0)
        return fail(errno);
    platform::FileDescriptor marker(
        openat(resource.Get(), kMarkerName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (marker.Get() < 0)
        return fail(errno);
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(marker.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += size_t(n);
    }
    if (close(marker.Release()) != 0)
        return fail(errno);
    return true;
}

bool COutputPlacement::MakeStaging(wxString& strFailure)
{
    const wxString staging = GetWorkPath(kStagingSuffix);
    const platform::FileDescriptor dest(OpenDestination());
    // Closed to every other user while it is written by path: in a shared
    // destination, with a umask that opens new folders to others, another
    // user could otherwise plant a link in it that the build writes and
    // deletes through. It gets the mode the umask gives once it is whole.
    if (dest.Get() < 0 || mkdirat(dest.Get(), WorkName(kStagingSuffix).c_str(), 0700) != 0) {
        strFailure =
            wxString::Format(LoadBuildString(IDS_BUILD_FOLDER_NOT_CREATED), staging, SystemText(errno));
        return false;
    }
    // Held open for the whole build: where the destination lets other users
    // rename what is in it, the folder made here is written through this
    // descriptor, never through whatever stands at its name later.
    m_staging = std::make_shared<platform::FileDescriptor>(
        platform::OpenFolderAt(dest.Get(), WorkName(kStagingSuffix)));
    if (m_staging->Get() < 0) {
        strFailure =
            wxString::Format(LoadBuildString(IDS_BUILD_FOLDER_NOT_CREATED), staging, SystemText(errno));
        return false;
    }
    Step("staging folder");
    // The marker comes first, so that the next build may delete the folder
    // even when this one stops half way.
    if (!WriteMarkerAt(m_staging->Get(), WorkName(kStagingSuffix), strFailure))
        return false;
    Step("marker");
    return true;
}

wxString COutputPlacement::GetStagingWritePath() const
{
    const wxString opened = m_staging ? platform::OpenedFolderPath(m_staging->Get()) : wxString();
    return opened.empty() ? GetWorkPath(kStagingSuffix) : opened;
}

bool COutputPlacement::IsStagingOrNoneMade(const Examined& found) const
{
    if (!m_staging || m_staging->Get() < 0)
        return true;
    struct stat made, named;
    return found.Fd() >= 0 && fstat(m_staging->Get(), &made) == 0 && fstat(found.Fd(), &named) == 0 &&
           made.st_dev == named.st_dev && made.st_ino == named.st_ino;
}

void COutputPlacement::DiscardStaging()
{
    const platform::FileDescriptor dest(OpenDestination());
    if (dest.Get() < 0)
        return;
    if (IsStagingOrNoneMade(Examine(dest.Get(), WorkName(kStagingSuffix)))) {
        RemoveWorkFolder(dest.Get(), WorkName(kStagingSuffix));
        return;
    }
    // Renamed by someone else: what the build wrote goes by the descriptor;
    // the empty folder stays under the name it was given.
    platform::RemovalFailure failure;
    platform::RemoveFolderEntries(m_staging->Get(), std::string(), failure);
}

wxString COutputPlacement::RebuildRoomNote() const
{
    const platform::FileDescriptor dest(OpenDestination());
    if (dest.Get() < 0)
        return wxString();
    const Examined output = Examine(dest.Get(), platform::ToPathBytes(m_strTitle));
    const Examined staging = Examine(dest.Get(), WorkName(kStagingSuffix));
    if (output.Fd() < 0 || staging.Fd() < 0)
        return wxString();
    // The new output takes about what the old one takes. When what was free
    // for it (what it had written, and what is still free) is less than
    // that, the old output is what the disk lacked room for.
    const std::uint64_t old = platform::FolderDiskUsage(output.Fd());
    const std::uint64_t room = platform::FolderDiskUsage(staging.Fd()) + platform::FreeDiskSpace(dest.Get());
    if (room >= old)
        return wxString();
    return wxString::Format(LoadBuildString(IDS_BUILD_REBUILD_NEEDS_ROOM),
                            wxFileName::GetHumanReadableSize(wxULongLong(old)),
                            wxFileName::GetHumanReadableSize(wxULongLong(room)), m_strOutput);
}

bool COutputPlacement::Place(wxString& strFailure)
{
    const wxString staging = GetWorkPath(kStagingSuffix);
    const std::string title = platform::ToPathBytes(m_strTitle);
    const platform::FileDescriptor dest(OpenDestination());
    auto fail = [&](int error) {
        strFailure =
            wxString::Format(LoadBuildString(IDS_BUILD_PLACE_FAILED), m_strOutput, SystemText(error));
        // The output folder in place is the earlier one, whole; only when
        // it could not be moved back from aside is the new one kept.
        if (dest.Get() >= 0 && Examine(dest.Get(), title).kind != Kind::Missing)
            DiscardStaging();
        return false;
    };
    if (dest.Get() < 0)
        return fail(errno);
    // Only the folder this build made and wrote takes the output's place.
    const Examined written = Examine(dest.Get(), WorkName(kStagingSuffix));
    if (!IsStagingOrNoneMade(written)) {
        DiscardStaging();
        if (written.kind != Kind::Missing && written.owner != geteuid()) {
            strFailure = OtherUsersEntry(staging, written.owner).Text();
            return false;
        }
        return fail(written.kind == Kind::Missing ? ENOENT : EBUSY);
    }
    if (fchmod(written.Fd(), 0777 & ~platform::CurrentUmask()) != 0)
        return fail(errno);
    // Written through to the disk before it takes the output's place: after
    // a power cut the output is then the old one or the whole new one, never
    // a new folder whose files the disk had not received yet.
    if (const int error = platform::FlushFileSystemOf(staging))
        return fail(error);
    const Examined old = Examine(dest.Get(), title);
    if (old.kind == Kind::Missing) {
        if (renameat(dest.Get(), WorkName(kStagingSuffix).c_str(), dest.Get(), title.c_str()) != 0)
            return fail(errno);
        fsync(dest.Get());
        m_bPlaced = true;
        Step("placed");
        return true;
    }
    if (old.kind != Kind::Own && old.kind != Kind::Unmarked)
        return fail(old.error != 0 ? old.error : EPERM);
    // Once moved away, the old output is known by its marker alone: an
    // empty folder or an earlier version's output gets one first.
    if (old.kind == Kind::Unmarked) {
        if (!WriteMarkerAt(old.Fd(), title, strFailure)) {
            DiscardStaging();
            return false;
        }
        Step("old output marked");
    }
    std::string oldName = WorkName(kStagingSuffix);
    const int error =
        m_exchange ? m_exchange(staging, m_strOutput) : platform::ExchangePaths(staging, m_strOutput);
    if (error == 0) {
        Step("exchanged");
    } else if (platform::IsExchangeUnsupported(error)) {
        oldName = WorkName(kSetAsideSuffix);
        if (renameat(dest.Get(), title.c_str(), dest.Get(), oldName.c_str()) != 0)
            return fail(errno);
        Step("old output set aside");
        if (renameat(dest.Get(), WorkName(kStagingSuffix).c_str(), dest.Get(), title.c_str()) != 0) {
            const int renameError = errno;
            renameat(dest.Get(), oldName.c_str(), dest.Get(), title.c_str());
            return fail(renameError);
        }
        Step("placed");
    } else {
        return fail(error);
    }
    fsync(dest.Get());
    m_bPlaced = true;
    const Removal removal = RemoveWorkFolder(dest.Get(), oldName);
    if (removal.gone)
        return true;
    const wxString oldPath = NameOf(oldName);
    strFailure = wxString::Format(LoadBuildString(IDS_BUILD_OLD_OUTPUT_NOT_REMOVED), m_strOutput, oldPath,
                                  removal.entry.empty()
                                      ? oldPath
                                      : platform::EntryPath(oldPath, platform::FromPathBytes(removal.entry)),
                                  RemovalReason(oldPath, removal));
    return false;
}
