// Where a build's output goes and how it gets there: the output folder
// <destination>/<title>, the working names beside it, the lock that keeps a
// second build of the same output out, the removal of what a killed build
// left, and the step that puts a finished staging folder in place of the
// old output.
//
// A build writes a staging folder beside the output folder and then puts it
// in place of the old output in one step, so that a build ended at any
// moment leaves the old output whole, the new one whole, or (between the two
// renames where the file system cannot swap folders) none; the next build
// removes what a killed one left. CProjectBuilder owns one for each build;
// the object reaches the user only through the texts it returns.
//
// The destination may be a folder that other users write in (/tmp, a team's
// share). So a folder is taken for the build's own, and deleted, only when it
// is a real folder of the user who builds with the marker as a regular file
// in its real Resource folder; and every deletion walks the folder by
// descriptors, never following a link at any level (platform/FolderRemoval).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <wx/string.h>

#include "build/BuildRefusal.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderPlacement.h"

class COutputPlacement
{
public:
    // Told after each step that changes the disk, named for a reader.
    using StepHook = std::function<void(const char* step)>;
    // Swaps two folders; an errno value on failure (see
    // platform::ExchangePaths).
    using ExchangeHook = std::function<int(const wxString& strFirst, const wxString& strSecond)>;

    COutputPlacement(const wxString& strDestination, const wxString& strTitle, StepHook onStep = StepHook(),
                     ExchangeHook exchange = ExchangeHook());

    // The marker file, relative to the output folder, that every build writes
    // first: a folder that carries it may be deleted by the next build.
    static const char* const kOutputMarker;
    // The folder inside the output that shares the output program's place.
    static const char* const kResourceFolder;
    // Beside the output folder: "<destination>/.<title><suffix>" for the
    // folder a build writes, the old output moved aside where folders cannot
    // be swapped, and the lock file.
    static const char* const kStagingSuffix;
    static const char* const kSetAsideSuffix;
    static const char* const kLockSuffix;
    // The longest of the three suffixes, with the leading ".": what a title
    // must leave room for in a file name.
    static size_t WorkNameExtraBytes();

    // <destination>/<title>, separators folded.
    const wxString& GetOutputFolder() const { return m_strOutput; }
    wxString GetWorkPath(const char* suffix) const;

    // Whether what stands at the output folder may be deleted and rewritten:
    // nothing, an empty folder, or an earlier build's output of this user.
    CBuildRefusal CheckOutputContent() const;

    // Takes the lock of the output, or says why the build cannot write it.
    CBuildRefusal Lock();
    // Removes the staging and set-aside folders a killed build left, or says
    // what stands in the way.
    CBuildRefusal RemoveLeftovers();

    // Makes the staging folder with its marker; false with the reason in
    // strFailure.
    bool MakeStaging(wxString& strFailure);
    // The path through which the build writes the staging folder it made:
    // that folder even when its name has been taken by something else since.
    wxString GetStagingWritePath() const;
    // Deletes the staging folder of a build that failed, as far as it can.
    void DiscardStaging();
    // After a failure while the staging folder was written: when an earlier
    // output stands and the disk lacks room for a second one beside it, the
    // text that says so; else empty.
    wxString RebuildRoomNote() const;

    // Puts the finished staging folder in place of the output and deletes
    // the old output; false with the reason in strFailure. A failure before
    // the new output is in place deletes the staging folder unless it had to
    // stay as the output; an old output that cannot be deleted whole stays
    // beside the new one, marked, for the next build to retry.
    bool Place(wxString& strFailure);
    // After Place: whether the new output took the output folder's place,
    // also when the old output could not be deleted afterwards.
    bool IsPlaced() const { return m_bPlaced; }

private:
    enum class Kind {
        Missing,    // nothing by that name
        Unreadable, // cannot be examined (error)
        NotFolder,  // a file, a link, a device...
        OtherUser,  // a real folder of another user (owner)
        Unmarked,   // a real folder of this user without the marker
        Own         // a real folder of this user with the marker
    };
    struct Examined;
    struct Removal;

    Examined Examine(int destFd, const std::string& name) const;
    // Deletes the folder name of the destination when it is this user's
    // work folder: marked (everything, the marker last), or empty but for an
    // empty Resource folder.
    Removal RemoveWorkFolder(int destFd, const std::string& name) const;
    // Writes the marker into the open folder that the destination knows as name.
    bool WriteMarkerAt(int folderFd, const std::string& name, wxString& strFailure) const;
    // Whether what stands at the staging name is the folder MakeStaging
    // made; also true when MakeStaging made none, as there is then no folder
    // of this build to tell it from.
    bool IsStagingOrNoneMade(const Examined& found) const;
    // Why an entry of the folder strFolder could not be deleted: the
    // system's reason, and the owner of another user's folder that stood in
    // the way.
    wxString RemovalReason(const wxString& strFolder, const Removal& removal) const;
    wxString NameOf(const std::string& name) const;
    std::string WorkName(const char* suffix) const;
    int OpenDestination() const;
    void Step(const char* step) const;

    wxString m_strDestination; // with its trailing separator
    wxString m_strOutput;
    wxString m_strTitle;
    StepHook m_onStep;
    ExchangeHook m_exchange;
    platform::FileLock m_lock;
    bool m_bPlaced = false;
    // The staging folder this build made, open from MakeStaging on.
    std::shared_ptr<platform::FileDescriptor> m_staging;
};
